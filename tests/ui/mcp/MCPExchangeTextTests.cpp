/*
 * Checks the texts made from the MCP log: the copy of all entries as JSON lines, the entry whose
 * detail is shown, and an entry's label in the list. Messages are built from parsed JSON, notes
 * and standard error from plain text. The copy is split and parsed again, so the test also shows
 * that the original content can be recovered from it.
 */
#include "mcp/MCPExchangeText.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using Direction = MCPLogEntry::Direction;

MCPLogEntry message(Direction direction, const std::string& json)
{
    return MCPLogEntry(direction, Tree::parseJSON(json));
}

// Empty pieces are kept: "a\n" gives "a" and "", so a newline at the end of the copy would raise
// the line count.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

} // namespace

TEST(MCPExchangeText, CopyGivesOneJSONValuePerLine)
{
    const std::vector<MCPLogEntry> log {
        message(Direction::sent, R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"text": "a\nb"}})"),
        message(Direction::received, R"({"jsonrpc": "2.0", "id": 1, "result": {"content": []}})"),
        MCPLogEntry(Direction::note, "Trying 2026-07-28\nthen the handshake.", "revision"),
        MCPLogEntry(Direction::standardError, "warning:\tslow\r", ""),
    };
    const std::string copied = MCPExchangeText::jsonLines(log);
    const std::vector<std::string> lines = splitLines(copied);
    // The note contains a real line break. Four entries give four lines only if that break is
    // escaped in the copy.
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_NE(copied.back(), '\n');

    // These follow the order of the log entries above, one for each line.
    const char* directions[] = { "sent", "received", "note", "stderr" };
    for (std::size_t index = 0; index < lines.size(); ++index) {
        SCOPED_TRACE(lines[index]);
        const Tree line = Tree::parseJSON(lines[index]);
        EXPECT_EQ(line["direction"]->scalarText(), directions[index]);
        ASSERT_TRUE(line["date"]);
    }
    // Messages come back as the messages themselves; notes and standard error as their texts.
    EXPECT_EQ(*Tree::parseJSON(lines[0])["message"], Tree::parseJSON(log[0].text));
    EXPECT_EQ(Tree::parseJSON(lines[2])["text"]->scalarText(), "Trying 2026-07-28\nthen the handshake.");
    EXPECT_EQ(Tree::parseJSON(lines[3])["text"]->scalarText(), "warning:\tslow\r");
    EXPECT_EQ(MCPExchangeText::jsonLines({}), "");
}

TEST(MCPExchangeText, TheDetailFollowsTheNewestEntryUntilOneIsChosen)
{
    std::vector<MCPLogEntry> log { MCPLogEntry(Direction::note, "one", ""), MCPLogEntry(Direction::note, "two", "") };
    // Addresses are compared: the result points into the log passed in, so it must not be kept
    // once that log changes.
    EXPECT_EQ(MCPExchangeText::shownEntry(log, std::nullopt), &log[1]);
    EXPECT_EQ(MCPExchangeText::shownEntry(log, log[0].id), &log[0]);
    // The chosen entry left the log: the newest again.
    EXPECT_EQ(MCPExchangeText::shownEntry(log, UUID::random()), &log[1]);
    EXPECT_EQ(MCPExchangeText::shownEntry({}, std::nullopt), nullptr);
}

TEST(MCPExchangeText, EntriesAreListedByTheirSummaryOrTheirDirection)
{
    // With an empty summary the label is the direction's word, not the entry's text "x".
    EXPECT_EQ(MCPExchangeText::listedText(MCPLogEntry(Direction::standardError, "x", "")), "stderr");
    EXPECT_EQ(
        MCPExchangeText::listedText(message(Direction::sent, R"({"id": 7, "method": "tools/list"})")), "tools/list #7");
}

} // namespace vellumbry::app
