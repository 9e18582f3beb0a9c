/*
 * Turns Base64 text into a user and a password: characters become 6-bit values, the values are
 * packed into bytes, and the bytes are split at a colon once they prove to be UTF-8. A step that
 * fails gives no result, not a partial one.
 */
#include "base/UTF8.h"
#include "curl/BasicCredentials.h"

#include "building/TextRules.h"

namespace vellumbry::Curl {

namespace {

int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

std::optional<std::string> strictBase64Decoded(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // A third "=" stays among the digits, where sextet rejects it, so "A===" fails.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    const std::string_view digits = text.substr(0, text.size() - padding);
    std::string out;
    out.reserve(digits.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : digits) {
        const int value = sextet(c);
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        // "TQ==" gives 19 and 16: twelve bits, 1232, shifted right by 4 to 77, "M".
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

std::optional<UserPassword> basicCredentials(std::string_view base64)
{
    const auto decoded = strictBase64Decoded(base64);
    if (!decoded || !isValidUTF8(*decoded))
        return std::nullopt;
    const std::size_t colon = decoded->find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    // Later colons stay in the password: "a:b:c" gives "a" and "b:c".
    return UserPassword { decoded->substr(0, colon), decoded->substr(colon + 1) };
}

}  // namespace vellumbry::Curl
