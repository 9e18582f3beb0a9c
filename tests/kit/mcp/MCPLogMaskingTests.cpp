/*
 * Checks that known secret values are replaced by three bullets in log entries and plain text. A
 * masking is built from a list of values, extended with adding, or collected from a send context,
 * and then applied to whole entries or strings. Longer values are replaced before shorter ones,
 * and empty values are dropped.
 */
#include "mcp/MCPLogMasking.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(MCPLogMasking, HidesSecretsInToolArgumentsAndURLs)
{
    // The quote, space, umlaut and slash make the secret look different in each place: JSON
    // escapes the quote, and the URL below carries it percent-encoded. Masking only the raw
    // spelling would miss both.
    const std::string secret = "p\"ss w\u00F6rd/1";
    const MCPLogMasking masking({ secret, "tok-9" });
    const Tree call = Tree::parseJSON(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"login",
        "arguments":{"password":)"
        + Tree::quotedJSON(secret) + R"(,"key":"tok-9"}}})");
    const MCPLogEntry entry = masking.masked(MCPLogEntry(MCPLogEntry::Direction::sent, call));
    // Searches for a fragment, since the whole raw secret could never appear in JSON, where its
    // quote is escaped.
    EXPECT_EQ(entry.text.find("ss w"), std::string::npos) << entry.text;
    EXPECT_EQ(entry.text.find("tok-9"), std::string::npos) << entry.text;
    EXPECT_NE(entry.text.find("\"password\": \"\u2022\u2022\u2022\""), std::string::npos) << entry.text;
    EXPECT_EQ(entry.summary, "tools/call #3");

    EXPECT_EQ(masking.masked("GET http://127.0.0.1/sse?token=p%22ss%20w%C3%B6rd%2F1&x=1"),
        "GET http://127.0.0.1/sse?token=\u2022\u2022\u2022&x=1");
}

TEST(MCPLogMasking, LongerSecretMaskedWhole)
{
    // Replacing "abc" first would turn "abcdef" into bullets followed by "def" and show part of
    // the longer secret.
    const MCPLogMasking masking({ "abc", "abcdef" });
    EXPECT_EQ(masking.masked("x abcdef y abc"), "x \u2022\u2022\u2022 y \u2022\u2022\u2022");
}

TEST(MCPLogMasking, AddedValuesJoinTheLongestFirstOrder)
{
    const MCPLogMasking first({ "abc" });
    const MCPLogMasking both = first.adding({ "abcdef", "" });
    EXPECT_EQ(both.masked("x abcdef y abc"), "x \u2022\u2022\u2022 y \u2022\u2022\u2022");
    // adding returns a new masking and leaves the first one as it was, so "def" stays visible
    // here.
    EXPECT_EQ(first.masked("abcdef"), "\u2022\u2022\u2022def");
}

TEST(MCPLogMasking, SecretsOfTheContext)
{
    // All values in secrets are masked, but environment values only when their key is in the given
    // list. "host" isn't listed, so "example" stays readable, and the listed but missing "absent"
    // is ignored.
    SendContext context;
    context.secrets = { { "apiKey", "k-123" } };
    context.environment = { { "password", "hunter2" }, { "host", "example" } };
    const MCPLogMasking masking = MCPLogMasking::forContext(context, { "password", "absent" });
    EXPECT_EQ(masking.masked("k-123 hunter2 example"), "\u2022\u2022\u2022 \u2022\u2022\u2022 example");
    EXPECT_TRUE(MCPLogMasking().isEmpty());
    EXPECT_TRUE(MCPLogMasking({ "" }).isEmpty());
    EXPECT_EQ(MCPLogMasking().masked("as is"), "as is");
}

} // namespace
} // namespace vellumbry
