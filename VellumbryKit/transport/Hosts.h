#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbry {

// Classifies a host (the host part of a URL, with or without brackets) as this machine, the
// user's own network, or a name only a local network resolves. Pure functions of the text: no
// name resolution, no state, safe from any thread.
namespace Hosts {

bool isLoopback(std::string_view host);
// Private or link-local addresses and names only a local network resolves; never loopback.
bool isPrivate(std::string_view host);
// Loopback, private, or under one of the local name suffixes.
bool isLocal(std::string_view host);

// The form the tests compare: lower case, one pair of brackets and one trailing dot removed.
std::string normalized(std::string_view host);
std::optional<std::array<std::uint8_t, 4>> ipv4Bytes(std::string_view text);
// A zone ("%eth0") is dropped before parsing.
std::optional<std::array<std::uint8_t, 16>> ipv6Bytes(std::string_view text);

}  // namespace Hosts

}  // namespace vellumbry
