/*
 * Checks the response model: its status text, header lookup, kind detection and tree coding,
 * together with the body-text and timing helpers that go with it. The tests are independent of
 * each other and need no network; each builds its values by hand. Kinds run as a table in which a
 * helper turns a content type and a body into a response, and one parameterized test asks all
 * three kind questions of it. The coding tests turn a value into a tree and back, then remove a
 * required key and expect a decoding error.
 */
#include "transport/HTTPResponse.h"

#include "model/DecodeError.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// With no content type the header is left out altogether rather than sent empty, so the kind
// checks have only the body to go by.
HTTPResponse responseWith(std::optional<std::string> contentType, std::string body)
{
    HTTPResponse response(200);
    if (contentType)
        response.headers.push_back({ "Content-Type", *contentType });
    response.body = std::move(body);
    return response;
}

TEST(HTTPResponse, StatusTextComesFromOurTable)
{
    // The constructor fills in the text from the code alone, here 200 to "OK".
    EXPECT_EQ(HTTPResponse(200).statusText, "OK");
    EXPECT_EQ(HTTPResponse::statusTextFor(413), "Content Too Large");
    EXPECT_EQ(HTTPResponse::statusTextFor(418), "I’m a Teapot");
    EXPECT_EQ(HTTPResponse::statusTextFor(422), "Unprocessable Content");
    EXPECT_EQ(HTTPResponse::statusTextFor(102), "Processing");
    EXPECT_EQ(HTTPResponse::statusTextFor(511), "Network Authentication Required");
    // Codes without a text of their own take one for their hundred: 599 gives "Server Error" and
    // 299 "Success". 42 belongs to no such class and gives "Unknown".
    EXPECT_EQ(HTTPResponse::statusTextFor(599), "Server Error");
    EXPECT_EQ(HTTPResponse::statusTextFor(299), "Success");
    EXPECT_EQ(HTTPResponse::statusTextFor(42), "Unknown");
}

TEST(HTTPResponse, HeaderLookupIgnoresCaseAndTakesTheFirst)
{
    HTTPResponse response(200);
    // Both names are the same header once case is ignored. The lookup must return the first value,
    // not the last and not the two joined.
    response.headers = { { "Content-Type", "text/plain" }, { "content-type", "text/html" } };
    EXPECT_EQ(response.value("content-type"), "text/plain");
    EXPECT_EQ(response.value("X-Missing"), std::nullopt);
}

struct KindCase {
    // No value stands for a response without the header, which is not the same as an empty header.
    std::optional<std::string> contentType;
    const char* body;
    bool json;
    bool eventStream;
    bool image;
};

class HTTPResponseKinds : public ::testing::TestWithParam<KindCase> { };

TEST_P(HTTPResponseKinds, FollowContentTypeAndBody)
{
    const auto& c = GetParam();
    const auto response = responseWith(c.contentType, c.body);
    // The content type and body are printed on failure because the rows have no names of their
    // own.
    EXPECT_EQ(response.isJSON(), c.json) << c.contentType.value_or("<none>") << " " << c.body;
    EXPECT_EQ(response.isEventStream(), c.eventStream);
    EXPECT_EQ(response.isImage(), c.image);
}

// A JSON type wins whatever the body holds: "application/problem+json" counts even with the body
// "oops". For text/plain or no type the body decides, so " \n[1]" is JSON, while text/html with
// "{}" is not. Types match in any case and with parameters after them, as in "Text/Event-Stream;
// charset=utf-8". A body of blanks without a type is none of the three kinds.
INSTANTIATE_TEST_SUITE_P(HTTPResponse, HTTPResponseKinds,
    ::testing::Values(KindCase { "Application/Vnd.API+JSON; charset=utf-8", "", true, false, false },
        KindCase { "application/problem+json", "oops", true, false, false },
        KindCase { "text/plain", " \n[1]", true, false, false }, KindCase { "text/html", "{}", false, false, false },
        KindCase { std::nullopt, "{}", true, false, false }, KindCase { std::nullopt, " \t", false, false, false },
        KindCase { "Text/Event-Stream; charset=utf-8", "data: x", false, true, false },
        KindCase { "IMAGE/png", "", false, false, true }));

TEST(BodyText, LooksLikeJSONNeedsABracketAfterBlanks)
{
    EXPECT_FALSE(BodyText::looksLikeJSON(""));
    EXPECT_FALSE(BodyText::looksLikeJSON(" \r\n\t"));
    EXPECT_TRUE(BodyText::looksLikeJSON("\n  {\"a\""));
    // A lone string is valid JSON, but only an opening brace or bracket counts here.
    EXPECT_FALSE(BodyText::looksLikeJSON("\"text\""));
}

TEST(BodyText, IsTextLooksAtTheFirst4096Bytes)
{
    EXPECT_TRUE(BodyText::isText(""));
    std::string withZero = "0123456789abc";
    // The zero is written by index because a zero inside a literal would end the string early.
    withZero[10] = '\0';
    EXPECT_FALSE(BodyText::isText(withZero));

    // A two-byte character straddles the 4096-byte cut: the whole body still decodes.
    std::string straddling(4095, 'a');
    // The 4095 letters fill indexes 0 to 4094, so 0xC3 is the last byte inside the first 4096 and
    // 0xA9 the first one outside. Cutting there without care would leave half a character and make
    // good text look binary.
    straddling += "\xC3\xA9";
    straddling += std::string(5000 - straddling.size(), 'b');
    EXPECT_TRUE(BodyText::isText(straddling));

    std::string lateZero(5000, 'a');
    // Index 4500 lies past the 4096 bytes looked at, so this zero doesn't count, unlike the one at
    // index 10 above.
    lateZero[4500] = '\0';
    EXPECT_TRUE(BodyText::isText(lateZero));

    // 0xFF can't occur anywhere in UTF-8, so the text fails even without a zero byte.
    EXPECT_FALSE(BodyText::isText("\xFF\xFE binary"));
}

TEST(BodyText, DecodesInTheNamedCharsetOrFallsBack)
{
    // 0xE9 is é in Latin 1. On its own at the end of a string it isn't valid UTF-8, which is what
    // lets the fallback tell the two apart.
    const std::string latin1 = "caf\xE9";
    EXPECT_EQ(BodyText::text(latin1, "text/html; charset=ISO-8859-1"), "caf\xC3\xA9");
    // Windows-1252 has the euro sign at 0x80, where Latin 1 has a control character, so this shows
    // that the named charset is really used.
    EXPECT_EQ(BodyText::text("\x80", "text/plain; charset=windows-1252"), "\xE2\x82\xAC");
    EXPECT_EQ(BodyText::text("caf\xC3\xA9", "text/plain; charset=no-such-set"), "caf\xC3\xA9");
    // Decoded as Latin 1 these bytes would come out as C3 83 C2 A9. Getting them back unchanged
    // means the quoted name was not applied and the UTF-8 fallback was.
    EXPECT_EQ(BodyText::text("caf\xC3\xA9", "text/plain; charset=\"iso-8859-1\""), "caf\xC3\xA9");
    EXPECT_EQ(BodyText::text(latin1, std::nullopt), "caf\xC3\xA9");
    // Bytes the named charset cannot decode fall back too.
    EXPECT_EQ(BodyText::text("caf\xC3\xA9", "text/plain; charset=us-ascii"), "caf\xC3\xA9");
    // A single byte is only half a UTF-16 unit, so the text can't come from decoding it as
    // utf-16le.
    EXPECT_EQ(BodyText::text("a", "text/plain; charset=;;utf-16le ; x=y"), std::string("a"));
    // UTF-8 under its names is taken as it stands, a byte-order mark too; bytes that are not
    // UTF-8 fall back to Latin 1.
    const std::string smiley = "\xEF\xBB\xBF{\"a\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\"}";
    for (const char* type : { "application/json; charset=utf-8", "application/json; charset=UTF8",
             "application/json;charset=\"utf-8\"", "text/plain; charset=unicode-1-1-utf-8" })
        EXPECT_EQ(BodyText::text(smiley, type), smiley) << type;
    EXPECT_EQ(BodyText::text(latin1, "application/json; charset=utf-8"), "caf\xC3\xA9");
}

TEST(Timing, PhasesFromMoments)
{
    using M = Timing::Moments;
    // Connect 0.30 s with 0.20 s of TLS inside it.
    const auto tlsInside = Timing::fromMoments(
        M { .connectStart = 1.0, .connectEnd = 1.3, .tlsStart = 1.1, .tlsEnd = 1.3 }, 2.0, false);
    // TLS time is taken out of the connect time, so the two phases don't count it twice: 0.30 -
    // 0.20 leaves 0.10. The comparison allows for rounding in the subtraction.
    EXPECT_NEAR(*tlsInside.connect, 0.10, 1e-9);
    EXPECT_NEAR(*tlsInside.tls, 0.20, 1e-9);

    const auto tlsLonger = Timing::fromMoments(
        M { .connectStart = 1.0, .connectEnd = 1.3, .tlsStart = 0.9, .tlsEnd = 1.3 }, 2.0, false);
    // TLS lasts 0.4 s here and the whole connect 0.3 s. The difference of -0.1 is raised to zero,
    // since a phase can't be negative.
    EXPECT_EQ(*tlsLonger.connect, 0.0);

    const auto plain = Timing::fromMoments(M { .connectStart = 1.0, .connectEnd = 1.3 }, 2.0, false);
    EXPECT_FALSE(plain.tls.has_value());
    EXPECT_NEAR(*plain.connect, 0.30, 1e-9);

    // The response starts at 1.5, before the request ends at 2.0, as when a server answers early.
    // The wait would be -0.5 and is reported as zero. The total is the value passed in, not a sum
    // of phases.
    const auto early = Timing::fromMoments(M { .requestStart = 1.0, .requestEnd = 2.0, .responseStart = 1.5 }, 3, true);
    EXPECT_EQ(*early.wait, 0.0);
    EXPECT_EQ(early.total, 3.0);
    EXPECT_TRUE(early.reusedConnection);
}

TEST(Timing, PhasesOfAReusedConnectionListOnlyWhatIsPresent)
{
    const auto timing = Timing::fromMoments(
        { .requestStart = 0, .requestEnd = 0.1, .responseStart = 0.3, .responseEnd = 0.6 }, 0.6, true);
    const auto phases = timing.phases();
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(phases.size(), 3u);
    EXPECT_EQ(phases[0].first, "Send");
    EXPECT_EQ(phases[1].first, "Wait");
    EXPECT_EQ(phases[2].first, "Download");
    EXPECT_NEAR(phases[2].second, 0.3, 1e-9);
}

TEST(Timing, CodingWritesOnlyPresentPhasesAndRequiresTotal)
{
    Timing timing;
    timing.wait = 0.25;
    timing.total = 1.5;
    const Tree tree = timing.toTree();
    // A phase without a value leaves no key behind, and reading the tree back must then give an
    // empty phase again, not zero.
    EXPECT_EQ(tree["dns"], nullptr);
    EXPECT_EQ(Timing::fromTree(tree), timing);

    Tree noTotal = tree;
    // Setting no value removes the key. The phases may be missing, but the total may not.
    noTotal.setValue(std::nullopt, "total");
    EXPECT_THROW(Timing::fromTree(noTotal), DecodeError);
}

TEST(HTTPResponse, CodingRoundTripsEveryField)
{
    HTTPResponse full(201);
    full.headers = { { "Content-Type", "text/event-stream" } };
    // The length is given because the body holds a zero byte, at which a plain literal would end:
    // six characters of "data: ", then 00, FF and two line feeds make 10.
    full.body = std::string("data: \x00\xFF\n\n", 10);
    full.url = "http://127.0.0.1/x";
    full.httpVersion = "http/1.1";
    full.timing.total = 0.5;
    full.transferredBytes = 10;
    full.headerBytes = 80;
    full.remoteAddress = "127.0.0.1";
    // The event gets a new identity when it is decoded. The comparison below still holds because
    // event equality looks at neither identity nor time.
    full.events = { SSEEvent("message", "x", std::nullopt, std::nullopt, SSEEvent::Clock::now()) };
    full.droppedEvents = 3;
    full.redirects = 2;
    EXPECT_EQ(HTTPResponse::fromTree(full.toTree()), full);

    HTTPResponse bare(204);
    const Tree tree = bare.toTree();
    for (const char* key :
        { "url", "httpVersion", "transferredBytes", "headerBytes", "remoteAddress", "droppedEvents" })
        EXPECT_EQ(tree[key], nullptr) << key;
    // The missing keys must read back as the same defaults a new response has.
    EXPECT_EQ(HTTPResponse::fromTree(tree), bare);
    Tree noEvents = tree;
    // The events key has to be there even for a response that has none, unlike the optional keys
    // above.
    noEvents.setValue(std::nullopt, "events");
    EXPECT_THROW(HTTPResponse::fromTree(noEvents), DecodeError);
}

TEST(SendError, SaysTheServerDidNotAnswerWithHTTP)
{
    EXPECT_STREQ(SendError::notHTTP().what(), "The server didn’t answer with HTTP.");
}

}  // namespace
}  // namespace vellumbry
