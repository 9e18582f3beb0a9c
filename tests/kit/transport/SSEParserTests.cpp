/*
 * Checks the parser that turns chunks of a server-sent event stream into events, and the event
 * type itself. Chunks go in one after another and each call returns the events it completed, while
 * unfinished lines, the current block and the last ID stay in the parser between calls. The stream
 * tests therefore use one parser per stream and gather the results of all its calls. Events are
 * compared through a reduced form that can also be printed.
 */
#include "transport/SSEParser.h"

#include "model/DecodeError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumbry {
namespace {

// The parts of an event that the stream determines. Identity and arrival time differ on every run
// and are left out.
struct Seen {
    std::string event;
    std::string data;
    std::optional<std::string> lastEventID;
    std::optional<std::int64_t> retry;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// GoogleTest prints values through this operator, so a failed comparison shows readable events
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << "{" << seen.event << ", \"" << seen.data << "\", " << seen.lastEventID.value_or("<none>") << ", "
               << (seen.retry ? std::to_string(*seen.retry) : "<none>") << "}";
}

std::vector<Seen> seen(const std::vector<SSEEvent>& events)
{
    std::vector<Seen> result;
    for (const auto& e : events)
        result.push_back({ e.event, e.data, e.lastEventID, e.retry });
    return result;
}

struct StreamCase {
    const char* name;
    // One entry per call to the parser, so the places where the stream is cut are part of the
    // case.
    std::vector<std::string_view> chunks;
    std::vector<Seen> expected;
};

class SSEStreams : public ::testing::TestWithParam<StreamCase> { };

TEST_P(SSEStreams, YieldTheEventsTheStandardDescribes)
{
    const auto& c = GetParam();
    SSEParser parser;
    // Collected over all chunks: a case fixes what comes out in total, not which chunk gave it.
    std::vector<SSEEvent> all;
    for (const auto chunk : c.chunks) {
        auto events = parser.feed(chunk);
        all.insert(all.end(), events.begin(), events.end());
    }
    EXPECT_EQ(seen(all), c.expected);
}

// The length is needed to keep the zero byte and what follows; without it the view would end after
// "id: a". The eight bytes include the line feed.
const std::string_view nulID("id: a\0b\n", 8);

// A missing ID ({}) and an empty one ("") are different results: a bare "id" line sets the empty
// one. The retry value 12345678901234567890 is all digits but doesn't fit 64 signed bits, so it is
// ignored like "+5" and "5s". A later byte-order mark becomes part of the field name, and that
// line is then an unknown field. Literals such as "\xBF" "data" are split because the letters d
// and a would otherwise be read as further hex digits.
INSTANTIATE_TEST_SUITE_P(SSEParser, SSEStreams,
    ::testing::Values(
        StreamCase { "CRLFSplitAcrossChunks", { "data: a\r", "\nevent: x\n\n" }, { { "x", "a", {}, {} } } },
        StreamCase { "CRCRIsTwoLineBreaks", { "data: a\r\rdata: b\n\n" },
            { { "message", "a", {}, {} }, { "message", "b", {}, {} } } },
        StreamCase { "OnlyOneLeadingSpaceIsRemoved", { "data:  x\n\n" }, { { "message", " x", {}, {} } } },
        StreamCase { "FieldWithoutColonHasEmptyValue", { "data\n\n" }, { { "message", "", {}, {} } } },
        StreamCase { "BlockWithoutDataMakesNoEventAndForgetsItsType", { "event: ping\n\ndata: y\n\n" },
            { { "message", "y", {}, {} } } },
        StreamCase { "DataLinesJoinWithLF", { "data: a\ndata: b\n\n" }, { { "message", "a\nb", {}, {} } } },
        StreamCase { "LastIDCarriesOver", { "data: w\n\nid: 7\ndata: x\n\ndata: y\n\n" },
            { { "message", "w", {}, {} }, { "message", "x", "7", {} }, { "message", "y", "7", {} } } },
        StreamCase { "BareIDSetsEmptyAndNULIsIgnored", { "id: 1\nid\ndata: x\n\n", nulID, "data: y\n\n" },
            { { "message", "x", "", {} }, { "message", "y", "", {} } } },
        StreamCase { "RetryTakesDigitsOnlyAndOnlyForItsBlock",
            { "retry: 3000\ndata: a\n\n", "retry: +5\nretry: -5\nretry: 5s\nretry:\nretry: 12345678901234567890\n",
                "data: b\n\n" },
            { { "message", "a", {}, 3000 }, { "message", "b", {}, {} } } },
        StreamCase { "ByteOrderMarkOnlyOnTheFirstLine", { "\xEF\xBB\xBF" "data: a\n\n\xEF\xBB\xBF" "data: b\n\n" },
            { { "message", "a", {}, {} } } },
        StreamCase { "FieldNamesAreCaseSensitiveAndCommentsIgnored", { "Data: a\n: comment\ndata: b\n\n" },
            { { "message", "b", {}, {} } } },
        StreamCase { "MultiByteCharacterCutBetweenChunks", { "data: \xC3", "\xA9\n\n" },
            { { "message", "\xC3\xA9", {}, {} } } },
        StreamCase { "InvalidUTF8BecomesReplacementCharacter", { "data: \xFF!\n\n" },
            { { "message", "\xEF\xBF\xBD!", {}, {} } } },
        StreamCase { "ByteOrderMarkCutBetweenChunks", { "\xEF\xBB", "\xBF" "data: a\n\n" },
            { { "message", "a", {}, {} } } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SSEParser, ReturnsEventsFromTheChunkThatHoldsTheirBlankLine)
{
    SSEParser parser;
    EXPECT_TRUE(parser.feed("data: one\n").empty());
    // The carriage return alone already makes the blank line, so the event comes at once instead
    // of waiting to see whether a line feed follows.
    EXPECT_EQ(seen(parser.feed("\r")), (std::vector<Seen> { { "message", "one", {}, {} } }));
    // The leading line feed belongs to the carriage return of the previous chunk and must not
    // count as another line break.
    const auto both = parser.feed("\ndata: two\n\ndata: three\n\n");
    EXPECT_EQ(seen(both), (std::vector<Seen> { { "message", "two", {}, {} }, { "message", "three", {}, {} } }));
}

TEST(SSEParser, FinishDropsAnEventWithoutItsBlankLineButKeepsTheLastID)
{
    SSEParser parser;
    EXPECT_TRUE(parser.feed("id: 9\ndata: partial\n").empty());
    // The block has data but no blank line, so finishing discards it instead of returning it.
    EXPECT_TRUE(parser.finish().empty());
    // The ID 9 was read in the discarded block and still applies to the next event. Nothing of
    // "partial" may turn up in its data.
    EXPECT_EQ(seen(parser.feed("\ndata: next\n\n")), (std::vector<Seen> { { "message", "next", "9", {} } }));
}

TEST(SSEParser, EventsFedByteByByteMatchTheWholeStream)
{
    // Mixes all three line endings with a three-byte character, a comment and a field without a
    // colon, so that feeding single bytes cuts at every awkward place. It holds three events: "1"
    // of type a, the euro sign with ID x, and an empty one that keeps that ID.
    const std::string stream = "event: a\r\ndata: 1\r\n\r\nid: x\rdata: \xE2\x82\xAC\r\r:c\ndata\n\n";
    SSEParser whole;
    const auto expected = seen(whole.feed(stream));
    SSEParser bytewise;
    std::vector<SSEEvent> all;
    for (const char c : stream) {
        auto events = bytewise.feed(std::string_view(&c, 1));
        all.insert(all.end(), events.begin(), events.end());
    }
    EXPECT_EQ(seen(all), expected);
    // Guards against both parsers agreeing on too few events.
    EXPECT_EQ(expected.size(), 3u);
}

TEST(SSEEvent, EqualityIgnoresIdentityAndTimeAndCodingKeepsContent)
{
    const SSEEvent a("update", "{}", std::string("4"), 1500, SSEEvent::Clock::now());
    const SSEEvent b("update", "{}", std::string("4"), 1500, SSEEvent::Clock::now() - std::chrono::hours(1));
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a, b);
    // Equal events must have equal hashes, so the hash has to leave out identity and time as well.
    EXPECT_EQ(a.hash(), b.hash());

    const auto decoded = SSEEvent::fromTree(a.toTree());
    EXPECT_EQ(decoded, a);
    // The identity isn't part of the coding; a decoded event gets a new one.
    EXPECT_NE(decoded.id, a.id);
    // The time is compared with a margin because the coded form may not keep the clock's full
    // precision.
    EXPECT_LT(std::chrono::abs(decoded.received - a.received), std::chrono::milliseconds(1));

    const auto minimal = SSEEvent::fromTree(Tree::object({ { "event", Tree::string("message") }, { "data", Tree::string("x") }, { "received", Tree(0) } }));
    EXPECT_FALSE(minimal.lastEventID.has_value());
    EXPECT_FALSE(minimal.retry.has_value());
    // Without its data an event can't be decoded, whereas the ID and the retry value may be
    // absent.
    EXPECT_THROW(SSEEvent::fromTree(Tree::object({ { "event", Tree::string("message") }, { "received", Tree(0) } })), DecodeError);
}

}  // namespace
}  // namespace vellumbry
