/*
 * Checks how JSON from an MCP server becomes content blocks and results. Single blocks are read
 * first, one table row per shape, then prompt messages, which turn into a heading followed by
 * their blocks. The result tests build on both: they fix which member supplies the content and how
 * the error flag and the input requests are read. Malformed input is expected to give defaults, an
 * empty list or a block that keeps the raw JSON, not an exception.
 */
#include "mcp/MCPContent.h"
#include "mcp/MCPResult.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using C = MCPContent;

Tree json(const char* text)
{
    return Tree::parseJSON(text);
}

// The type is matched case-sensitively, so "Text" is kept as Other with its whole JSON. A block
// without a type counts as a resource when it has a uri and a text or blob member, even a null
// one; a uri alone is not enough.
TEST(MCPContent, ReadsEachBlockKind)
{
    const struct {
        const char* block;
        // Absent members get defaults: image/png for an image, audio/wav for audio, and the uri as
        // the name of a link. A resource leaves its missing or wrongly typed members unset
        // instead.
        MCPContent expected;
    } cases[] = {
        { R"({"type":"text","text":"hi"})", { C::Text { "hi" } } },
        { R"({"type":"text"})", { C::Text { "" } } },
        { R"({"type":"image","data":"iVBO"})", { C::Image { "image/png", "iVBO" } } },
        { R"({"type":"image","mimeType":"image/gif","data":"R0lG"})", { C::Image { "image/gif", "R0lG" } } },
        { R"({"type":"audio","data":"UklG"})", { C::Audio { "audio/wav", "UklG" } } },
        { R"({"type":"resource_link","uri":"test://1","name":"One"})", { C::Link { "test://1", "One" } } },
        { R"({"type":"resource_link","uri":"test://1"})", { C::Link { "test://1", "test://1" } } },
        { R"({"type":"resource","resource":{"uri":"u","mimeType":"text/plain","text":"t"}})",
            { C::Resource { "u", "text/plain", "t", std::nullopt } } },
        { R"({"type":"resource","resource":{"uri":"u","blob":"AAAA","text":[1]}})",
            { C::Resource { "u", std::nullopt, std::nullopt, "AAAA" } } },
        { R"({"type":"resource","resource":"u"})", { C::Resource {} } },
        { R"({"type":"resource"})", { C::Resource {} } },
        { R"({"uri":"u","text":"t"})", { C::Resource { "u", std::nullopt, "t", std::nullopt } } },
        { R"({"uri":"u","blob":null})", { C::Resource { "u", std::nullopt, std::nullopt, std::nullopt } } },
        { R"({"type":"Text","text":"hi"})", { C::Other { json(R"({"type":"Text","text":"hi"})") } } },
        { R"({"uri":"u"})", { C::Other { json(R"({"uri":"u"})") } } },
        { R"("plain")", { C::Other { Tree::string("plain") } } },
        { R"(null)", { C::Other { Tree::null() } } },
    };
    // Printing the block identifies the failing row, since the loop shares one check.
    for (const auto& c : cases)
        EXPECT_EQ(MCPContent::fromJSON(json(c.block)), c.expected) << c.block;
}

// A message becomes a text block with its role between dashes, followed by its content, which may
// be a single object or an array. Without a role the heading says "message".
TEST(MCPContent, MessageBlocksHeadedByRole)
{
    const auto blocks = MCPContent::messageBlocks(json(R"({"role":"user","content":{"type":"text","text":"Hi"}})"));
    EXPECT_EQ(blocks, (std::vector<MCPContent> { { C::Text { "\u2014 user \u2014" } }, { C::Text { "Hi" } } }));
    const auto noRole
        = MCPContent::messageBlocks(json(R"({"content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]})"));
    EXPECT_EQ(noRole,
        (std::vector<MCPContent> {
            { C::Text { "\u2014 message \u2014" } }, { C::Text { "a" } }, { C::Text { "b" } } }));
    // A message without content still yields its heading, hence one block.
    EXPECT_EQ(MCPContent::messageBlocks(json(R"({"role":"assistant"})")).size(), 1u);
}

TEST(MCPResult, ToolResultWithStructuredContentAndError)
{
    // The error flag arrives as the string "True" here and must still count as true.
    const Tree raw = json(R"({"content":[{"type":"text","text":"bad"}],"isError":"True",
        "structuredContent":{"temperature":21}})");
    const MCPResult result = MCPResult::fromJSON(raw);
    EXPECT_EQ(result.content, (std::vector<MCPContent> { { C::Text { "bad" } } }));
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(result.structured, json(R"({"temperature":21})"));
    EXPECT_EQ(result.inputRequests, std::nullopt);
    EXPECT_EQ(result.raw, raw);
    // The number 1 is not accepted as a true flag, unlike the string above.
    EXPECT_FALSE(MCPResult::fromJSON(json(R"({"isError":1})")).isError);
}

TEST(MCPResult, ContentRulesInOrder)
{
    // An array in content wins even when it is empty, so contents is not consulted.
    EXPECT_TRUE(MCPResult::fromJSON(json(R"({"content":[],"contents":[{"uri":"u","text":"t"}]})")).content.empty());
    // A content member that is no array is passed over, and contents is read in its place.
    EXPECT_EQ(MCPResult::fromJSON(json(R"({"content":"x","contents":[{"uri":"u","text":"t"}]})")).content,
        (std::vector<MCPContent> { { C::Resource { "u", std::nullopt, "t", std::nullopt } } }));
    // Messages are flattened into one list: two messages with one block each give four blocks, as
    // each brings its heading.
    const MCPResult prompt = MCPResult::fromJSON(json(R"({"messages":[
        {"role":"user","content":{"type":"text","text":"one"}},
        {"role":"assistant","content":[{"type":"text","text":"two"}]}]})"));
    EXPECT_EQ(prompt.content,
        (std::vector<MCPContent> { { C::Text { "\u2014 user \u2014" } }, { C::Text { "one" } },
            { C::Text { "\u2014 assistant \u2014" } }, { C::Text { "two" } } }));
    EXPECT_TRUE(MCPResult::fromJSON(json(R"({"messages":{}})")).content.empty());
    EXPECT_TRUE(MCPResult::fromJSON(json("[]")).content.empty());
}

TEST(MCPResult, InputRequestsOnlyForInputRequired)
{
    // An input_required result without requests gives an empty object, which callers can tell from
    // the missing value of an ordinary result.
    EXPECT_EQ(MCPResult::fromJSON(json(R"({"resultType":"input_required"})")).inputRequests, Tree::object({}));
    // The requests are handed on as received, even when they are not an object.
    EXPECT_EQ(
        MCPResult::fromJSON(json(R"({"resultType":"input_required","inputRequests":[1]})")).inputRequests, json("[1]"));
    // With another result type the member is ignored, although it is present.
    EXPECT_EQ(MCPResult::fromJSON(json(R"({"resultType":"complete","inputRequests":{}})")).inputRequests, std::nullopt);
}

} // namespace
} // namespace vellumbry
