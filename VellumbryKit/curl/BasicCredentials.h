#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumbry::Curl {

// Standard Base64 (RFC 4648, section 4), strictly: padded to a multiple of four, no white
// space, nothing outside the alphabet. None for anything else.
std::optional<std::string> strictBase64Decoded(std::string_view text);

// The user and password of Basic credentials: the Base64 text decoded strictly, valid UTF-8,
// split at its first colon. None when any step fails.
struct UserPassword {
    std::string user;
    std::string password;

    friend bool operator==(const UserPassword&, const UserPassword&) = default;
};
std::optional<UserPassword> basicCredentials(std::string_view base64);

}  // namespace vellumbry::Curl
