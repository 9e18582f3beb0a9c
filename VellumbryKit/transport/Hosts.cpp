/*
 * Classifies a host by its text alone. The loopback and private tests normalize it first, then try
 * it as IPv4, then as IPv6, and fall back on rules for names. A host that parses as an address is
 * judged by its bytes only. The widest test asks both narrower ones before it looks at suffixes.
 */
#include "transport/Hosts.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace vellumbry::Hosts {

namespace {

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Each suffix starts with a dot, so "nas.lan" matches and "wlan" doesn't. Keep the array's size
// equal to the list: a spare element would be an empty suffix, which every host ends with.
constexpr std::array<std::string_view, 4> localSuffixes { ".test", ".internal", ".lan", ".home.arpa" };

}  // namespace

std::string normalized(std::string_view host)
{
    std::string text(host);
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : static_cast<char>(c); });
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::optional<std::array<std::uint8_t, 4>> ipv4Bytes(std::string_view text)
{
    // inet_pton needs a terminated string, which a string_view doesn't promise.
    const std::string copy(text);
    std::array<std::uint8_t, 4> bytes {};
    if (inet_pton(AF_INET, copy.c_str(), bytes.data()) != 1)
        return std::nullopt;
    return bytes;
}

std::optional<std::array<std::uint8_t, 16>> ipv6Bytes(std::string_view text)
{
    // Keep the first non-empty piece before a zone separator, so "%eth0" alone keeps "eth0".
    std::string address;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a "%" the end is the text's size, so the next start lies past it and the loop
        // stops.
        const auto end = std::min(text.find('%', start), text.size());
        if (end > start) {
            address = std::string(text.substr(start, end - start));
            break;
        }
        start = end + 1;
    }
    std::array<std::uint8_t, 16> bytes {};
    if (inet_pton(AF_INET6, address.c_str(), bytes.data()) != 1)
        return std::nullopt;
    return bytes;
}

bool isLoopback(std::string_view host)
{
    const auto h = normalized(host);
    if (h == "localhost" || endsWith(h, ".localhost"))
        return true;
    if (const auto v4 = ipv4Bytes(h))
        return (*v4)[0] == 127;
    if (const auto v6 = ipv6Bytes(h)) {
        const bool leadingZeros = std::all_of(v6->begin(), v6->end() - 1, [](std::uint8_t b) { return b == 0; });
        return leadingZeros && v6->back() == 1;
    }
    return false;
}

bool isPrivate(std::string_view host)
{
    const auto h = normalized(host);
    // Loopback goes first, or "localhost", which has no dot, would pass the last test.
    if (h.empty() || isLoopback(h))
        return false;
    if (const auto v4 = ipv4Bytes(h)) {
        const auto [a, b, c, d] = *v4;
        (void)c;
        (void)d;
        // The mask accepts 172.16 to 172.31: 31 is 0x1F and gives 0x10, while 32 is 0x20 and
        // fails.
        return a == 10 || (a == 172 && (b & 0xF0) == 0x10) || (a == 192 && b == 168) || (a == 169 && b == 254);
    }
    if (const auto v6 = ipv6Bytes(h)) {
        const auto first = (*v6)[0];
        const auto second = (*v6)[1];
        // These are fe80::/10 and fc00::/7; the second mask lets both 0xFC and 0xFD through.
        return (first == 0xFE && second >= 0x80 && second <= 0xBF) || (first & 0xFE) == 0xFC;
    }
    if (endsWith(h, ".local"))
        return true;
    return h.find('.') == std::string::npos;
}

bool isLocal(std::string_view host)
{
    const auto h = normalized(host);
    if (isLoopback(h) || isPrivate(h))
        return true;
    return std::any_of(localSuffixes.begin(), localSuffixes.end(), [&](std::string_view s) { return endsWith(h, s); });
}

}  // namespace vellumbry::Hosts
