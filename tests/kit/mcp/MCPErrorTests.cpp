/*
 * Checks how a JSON-RPC error object is read and worded. Codes are accepted in several forms,
 * missing or unusable members get defaults, and the description combines the message, the code
 * and, for an unsupported revision, the server's list. The same wording must come out of what(),
 * because callers may catch the error as a plain std::exception.
 */
#include "mcp/MCPError.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// Digits in a string count as a code, and fractions are rounded: 1.5 gives 2 and -1.5 gives -2.
// The value 1e30 does not fit 64 bits, so it gives no code.
TEST(MCPError, CodeReadLeniently)
{
    const struct {
        const char* code;
        std::optional<std::int64_t> expected;
    } cases[] = {
        { "-32601", -32601 },
        { "\"-32601\"", -32601 },
        { "1.5", 2 },
        { "-1.5", -2 },
        { "1e30", std::nullopt },
        { "true", std::nullopt },
        { "null", std::nullopt },
        { "\"x\"", std::nullopt },
        { "[1]", std::nullopt },
    };
    for (const auto& c : cases) {
        // The code is pasted in as raw JSON, so a row that means a string carries its own quotes.
        const MCPError error = MCPError::fromJSON(Tree::parseJSON(std::string(R"({"code":)") + c.code + "}"));
        EXPECT_EQ(error.code(), c.expected) << c.code;
    }
}

TEST(MCPError, DescriptionAndDefaults)
{
    const MCPError error = MCPError::fromJSON(Tree::parseJSON(R"({"code":-32601,"message":"Method not found"})"));
    EXPECT_EQ(error.errorDescription(), "Method not found (-32601)");
    EXPECT_STREQ(error.what(), "Method not found (-32601)");
    EXPECT_FALSE(error.isNegotiationError());

    // A payload that is no object gives the default message and no code, so the description has no
    // parentheses.
    const MCPError bare = MCPError::fromJSON(Tree::parseJSON("\"oops\""));
    EXPECT_EQ(bare, MCPError(std::nullopt, "Unknown error"));
    EXPECT_EQ(bare.errorDescription(), "Unknown error");
    EXPECT_FALSE(bare.isNegotiationError());

    // A message that is not text is replaced by the default, while a null data member is kept as a
    // null tree, distinct from absent data.
    EXPECT_EQ(MCPError::fromJSON(Tree::parseJSON(R"({"message":{"a":1},"data":null})")),
        MCPError(std::nullopt, "Unknown error", Tree::null()));
}

TEST(MCPError, UnsupportedRevisionListsServerRevisions)
{
    // Only strings and numbers from this list reach the description: the object is skipped and 20
    // is printed as text.
    const MCPError listed = MCPError::fromJSON(Tree::parseJSON(
        R"({"code":-32022,"message":"Unsupported protocol version","data":{"supported":["2025-06-18",{"x":1},20]}})"));
    EXPECT_TRUE(listed.isNegotiationError());
    EXPECT_EQ(listed.errorDescription(), "Unsupported protocol version (-32022). The server supports 2025-06-18, 20.");
    const MCPError empty
        = MCPError::fromJSON(Tree::parseJSON(R"({"code":-32022,"message":"No","data":{"supported":[]}})"));
    EXPECT_EQ(empty.errorDescription(), "No (-32022). The server supports .");
    // Without a supported list the extra sentence is left out.
    const MCPError noList = MCPError::fromJSON(Tree::parseJSON(R"({"code":-32022,"message":"No","data":{}})"));
    EXPECT_EQ(noList.errorDescription(), "No (-32022)");
}

TEST(MCPError, IsThrownAsAnError)
{
    try {
        throw MCPError(-32020, "Session expired");
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Session expired (-32020)");
    }
}

} // namespace
} // namespace vellumbry
