#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbry::app {

// What the update feed says of a release's archive, and the key of the build that checks it.
namespace ArchiveCheck {

using Digest = std::array<std::uint8_t, 32>; // SHA-256
using Signature = std::array<std::uint8_t, 64>; // Ed25519
using PublicKey = std::array<std::uint8_t, 32>; // Ed25519

struct Expected {
    std::uint64_t length = 0;
    Digest sha256 {};
    Signature ed25519 {};
};

// Whether the downloaded archive is the one the feed describes and was signed with the build's
// key (Ed25519, RFC 8032, over the whole archive): its length, then its SHA-256, then the
// signature. Throws UpdateInstallError with the first that fails; without a key nothing passes.
void check(std::string_view archive, const Expected& expected, const std::optional<PublicKey>& key);

// The SHA-256 of the bytes.
Digest sha256(std::string_view bytes);

} // namespace ArchiveCheck

} // namespace vellumbry::app
