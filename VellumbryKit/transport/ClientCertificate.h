#pragma once

#include "base/UUID.h"
#include "model/Tree.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumbry {

// One client certificate the user imported for mutual TLS, and the hosts it answers. Only the
// description: the PKCS #12 bytes and passphrase live in the certificate vault under `id`.
struct ClientCertificate {
    using Clock = std::chrono::system_clock;

    UUID id = UUID::random();
    std::vector<std::string> hosts;  // normalised host patterns, user's order, no duplicates
    std::string name = "Certificate";
    std::optional<Clock::time_point> expires;  // shown only, never enforced
    std::string fileName;
    bool enabled = true;

    friend bool operator==(const ClientCertificate&, const ClientCertificate&) = default;
    std::size_t hash() const;

    struct HostList {
        std::vector<std::string> valid;    // normalised, first occurrence kept, input order
        std::vector<std::string> refused;  // exactly as typed, duplicates kept
    };
    // Splits the text the user typed at commas, spaces and line feeds. Never fails.
    static HostList hostPatterns(std::string_view text);

    // The stored list's form: keys "id" (upper-case UUID text), "hosts", "name", "expires"
    // (seconds since 2001-01-01 UTC, only when known), "fileName", "enabled". Throws DecodeError.
    Tree toTree() const;
    static ClientCertificate fromTree(const Tree& tree);
};

// The host-pattern language: "api.example.com", "*.example.com" (any name below, never the
// bare name), "[::1]", each optionally with ":port".
namespace HostPattern {

// The normalised pattern, or nothing when the entry is not a valid pattern. Accepts a pasted
// URL: scheme, user info, path, query and fragment are dropped.
std::optional<std::string> normalize(std::string_view entry);
// Host part (brackets kept) and port text when there is one.
std::pair<std::string, std::optional<std::string>> split(std::string_view pattern);
// Whether the pattern covers a server host and port. An absent port is 443 for a pattern
// with a port; a pattern without a port matches any port.
bool matches(std::string_view pattern, std::string_view host, std::optional<int> port);
// Higher is more specific: any exact host outranks any wildcard, a longer host a shorter one,
// and a port adds one.
int specificity(std::string_view pattern);
// The enabled certificate with the most specific matching pattern; on a tie the earlier one.
// Expiry plays no part.
std::optional<ClientCertificate> bestCertificate(
    std::string_view host, std::optional<int> port, const std::vector<ClientCertificate>& certificates);

}  // namespace HostPattern

}  // namespace vellumbry

template <> struct std::hash<vellumbry::ClientCertificate> {
    std::size_t operator()(const vellumbry::ClientCertificate& certificate) const { return certificate.hash(); }
};
