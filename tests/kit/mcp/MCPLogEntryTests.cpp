/*
 * Checks what the MCP log shows for a message or a note, and the fixed texts for directions and
 * transports. An entry built from a JSON message derives its summary and its indented text from
 * that message, while a note is given both directly. Identity matters as well: each construction
 * gets a new id, and only a copy keeps it.
 */
#include "mcp/MCPLogEntry.h"
#include "mcp/MCPTransportText.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(MCPLogEntry, SummaryNamesMethodOrAnswerKindAndId)
{
    // A non-empty string method wins, even next to an error. Otherwise the mere presence of
    // "error" decides, so a null error still reads "error", and everything else, even an array,
    // reads "result". The id is added when it has text: 0 and true count, while null, an array and
    // an empty string leave the "#" part out.
    const struct {
        const char* message;
        const char* summary;
    } cases[] = {
        { R"({"jsonrpc":"2.0","id":7,"method":"tools/call"})", "tools/call #7" },
        { R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "notifications/initialized" },
        { R"({"id":7,"result":{}})", "result #7" },
        { R"({"id":7,"error":{"code":-1}})", "error #7" },
        { R"({"id":"a1","method":"tools/list"})", "tools/list #a1" },
        { R"({"id":0,"result":{}})", "result #0" },
        { R"({"id":0,"error":null})", "error #0" },
        { R"({"id":null,"result":{}})", "result" },
        { R"({"id":[1],"error":{}})", "error" },
        { R"({"id":"","result":{}})", "result" },
        { R"({"method":"ping","error":{},"id":3})", "ping #3" },
        { R"({"method":"","error":{}})", "error" },
        { R"({"method":{"a":1},"id":true})", "result #true" },
        { R"({})", "result" },
        { R"([1,2])", "result" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MCPLogEntry::summarize(Tree::parseJSON(c.message)), c.summary) << c.message;
}

TEST(MCPLogEntry, MessageEntryHoldsIndentedJSONInStoredOrder)
{
    const Tree message = Tree::parseJSON(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}})");
    const MCPLogEntry entry(MCPLogEntry::Direction::sent, message);
    EXPECT_EQ(entry.direction, MCPLogEntry::Direction::sent);
    EXPECT_EQ(entry.text, message.jsonString(true));
    // The newline and two spaces match only an indented top-level member, so compact JSON would
    // fail here.
    EXPECT_NE(entry.text.find("\n  \"jsonrpc\": \"2.0\""), std::string::npos);
    EXPECT_LT(entry.text.find("jsonrpc"), entry.text.find("method"));
    EXPECT_EQ(entry.summary, "tools/list #1");
}

TEST(MCPLogEntry, EveryEntryIsNewAndEqualityCoversAllFields)
{
    // Both entries have the same content, so only the id can make them differ. The copy then shows
    // the reverse: with the id unchanged, a different summary is enough to make it unequal.
    const MCPLogEntry first(MCPLogEntry::Direction::note, "Trying 2026-07-28.", "version");
    const MCPLogEntry second(MCPLogEntry::Direction::note, "Trying 2026-07-28.", "version");
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first, second);
    MCPLogEntry copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_EQ(copy.hash(), first.hash());
    copy.summary = "other";
    EXPECT_NE(copy, first);
}

TEST(MCPLogEntry, DirectionRawValues)
{
    // The views are read after the loop, so rawValue must return text that outlives the call.
    std::vector<std::string_view> texts;
    for (const auto direction : allCases<MCPLogEntry::Direction>())
        texts.push_back(rawValue(direction));
    EXPECT_EQ(texts, (std::vector<std::string_view> { "sent", "received", "note", "stderr" }));
    // The raw text differs from the enumerator's name here, and lookup is case-sensitive, so
    // "Sent" finds nothing.
    EXPECT_EQ(fromRawValue<MCPLogEntry::Direction>("stderr"), MCPLogEntry::Direction::standardError);
    EXPECT_EQ(fromRawValue<MCPLogEntry::Direction>("Sent"), std::nullopt);
}

TEST(MCPTransportText, LabelsAndURLUseInMenuOrder)
{
    std::vector<std::pair<std::string_view, bool>> rows;
    for (const MCPTransport transport : allCases<MCPTransport>())
        rows.emplace_back(label(transport), usesURL(transport));
    EXPECT_EQ(rows,
        (std::vector<std::pair<std::string_view, bool>> {
            { "Streamable HTTP", true }, { "Local Command", false }, { "HTTP+SSE (2024)", true } }));
}

} // namespace
} // namespace vellumbry
