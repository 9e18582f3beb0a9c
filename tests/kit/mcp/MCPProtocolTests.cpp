/*
 * Pins the protocol constants and small predicates that version negotiation rests on: the revision
 * list, exact matching of the latest revision, the error codes and the client's identity.
 */
#include "mcp/MCPProtocol.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(MCPProtocol, KnownRevisionsNewestFirst)
{
    const std::vector<std::string_view> known(MCPProtocol::knownRevisions.begin(), MCPProtocol::knownRevisions.end());
    EXPECT_EQ(known,
        (std::vector<std::string_view> { "2026-07-28", "2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05" }));
    EXPECT_TRUE(MCPProtocol::isKnown("2024-11-05"));
    EXPECT_FALSE(MCPProtocol::isKnown("2024-10-07"));
}

TEST(MCPProtocol, LatestIsExactText)
{
    EXPECT_TRUE(MCPProtocol::isLatest("2026-07-28"));
    // No trimming takes place: a single trailing space makes the text a different revision.
    EXPECT_FALSE(MCPProtocol::isLatest("2026-07-28 "));
    EXPECT_FALSE(MCPProtocol::isLatest("2025-11-25"));
}

TEST(MCPProtocol, NegotiationCodes)
{
    EXPECT_FALSE(MCPProtocol::isNegotiationCode(std::nullopt));
    for (const std::int64_t code : { -32020, -32021, -32022 })
        EXPECT_TRUE(MCPProtocol::isNegotiationCode(code)) << code;
    // -32019 and -32023 sit just outside the accepted range, so widening it at either end fails
    // here.
    for (const std::int64_t code : { -32601, -32019, -32023, 0 })
        EXPECT_FALSE(MCPProtocol::isNegotiationCode(code)) << code;
}

TEST(MCPProtocol, ClientIdentity)
{
    EXPECT_EQ(MCPProtocol::clientName, "Vellumbry");
    // Only presence is checked, so a version bump doesn't break the test.
    EXPECT_FALSE(MCPProtocol::clientVersion().empty());
}

} // namespace
} // namespace vellumbry
