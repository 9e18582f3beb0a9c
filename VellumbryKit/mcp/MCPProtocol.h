#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbry {

// The protocol revisions the client knows, the name it gives itself and the error codes of
// the newest revision's version negotiation.
struct MCPProtocol {
    // The revision without a handshake: "server/discover", then identity in every request.
    static constexpr std::string_view latestRevision = "2026-07-28";
    // The handshake revisions ("initialize"), newest first.
    static constexpr std::array<std::string_view, 4> olderRevisions { "2025-11-25", "2025-06-18", "2025-03-26",
        "2024-11-05" };
    // The latest followed by the older ones.
    static constexpr std::array<std::string_view, 5> knownRevisions { latestRevision, olderRevisions[0],
        olderRevisions[1], olderRevisions[2], olderRevisions[3] };

    static constexpr std::string_view clientName = "Vellumbry";
    // The version the app is built as: the build's VELLUMBRY_APP_VERSION, which the update banner
    // reports too.
    static std::string clientVersion();

    // The server names the revisions it supports in the error's data under "supported".
    static constexpr std::int64_t unsupportedRevisionCode = -32022;
    static constexpr std::array<std::int64_t, 3> negotiationCodes { -32020, -32021, unsupportedRevisionCode };

    // Exactly the latest revision's text: no trimming, case-sensitive.
    static bool isLatest(std::string_view revision);
    static bool isKnown(std::string_view revision);
    // False for an absent code.
    static bool isNegotiationCode(std::optional<std::int64_t> code);
};

} // namespace vellumbry
