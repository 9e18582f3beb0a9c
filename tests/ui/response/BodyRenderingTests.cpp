// What the Body tab makes of a response, off the main thread: pretty JSON below the limit, plain
// text at it, the cut at three million characters, images under a memory limit, binary data.
#include "response/BodyPresentation.h"
#include "response/TextSearch.h"

#include "transport/HTTPResponse.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

// Without a content type the header is left out altogether; an empty string still adds a header
// with an empty value. The tests below tell these two apart.
HTTPResponse typed(std::optional<std::string> contentType, std::string body)
{
    HTTPResponse response(200);
    if (contentType)
        response.headers.push_back({ "Content-Type", *contentType });
    response.body = std::move(body);
    return response;
}

// A JSON array of exactly `size` bytes.
std::string jsonOfSize(std::size_t size)
{
    std::string json = "[";
    // The first element adds one byte and later ones two, and the condition keeps a byte free for
    // the closing bracket. Spaces fill the rest: for size 6 the loop stops at "[1,1", one space
    // follows, and the result is "[1,1 ]". The size must be at least 2, the length of "[]", or the
    // padding's unsigned subtraction wraps round.
    while (json.size() + 3 <= size)
        json += json.size() == 1 ? "1" : ",1";
    json += std::string(size - 1 - json.size(), ' ');
    json += "]";
    return json;
}

// Encodes a plain red picture in memory, so the tests need no image files and can choose the pixel
// size.
std::string pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST(BodyRendering, jsonBelowTheLimitIsPrettyAndAtTheLimitPlainAndUncut)
{
    const HTTPResponse small = typed("application/json; charset=utf-8", R"({"a":[1,2]})");
    BodyRendering rendering = renderBody(small, false);
    EXPECT_EQ(rendering.shape, BodyShape::text);
    EXPECT_TRUE(rendering.pretty);
    EXPECT_EQ(rendering.text.text(), "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
    // The run starts at byte 4, after the brace, the line feed and two spaces, and is 3 bytes
    // long: the key's quotes are coloured with it.
    EXPECT_EQ(rendering.text.runs(4, 7), (std::vector<ShownRun> { { 4, 3, CodeRole::key } }));

    // The second argument asks for the raw text, which turns pretty printing off even for valid
    // JSON.
    rendering = renderBody(small, true);
    EXPECT_FALSE(rendering.pretty);
    EXPECT_EQ(rendering.text.text(), small.body);

    // The two limits meet here. Pretty printing needs fewer than 3,000,000 bytes, while the cut
    // begins beyond 3,000,000 characters, so a JSON body of exactly that size is plain and still
    // whole.
    const HTTPResponse below = typed("application/json", jsonOfSize(renderingLimit - 1));
    ASSERT_EQ(below.body.size(), 2'999'999u);
    EXPECT_TRUE(renderBody(below, false).pretty);

    const HTTPResponse at = typed("application/json", jsonOfSize(renderingLimit));
    ASSERT_EQ(at.body.size(), 3'000'000u);
    rendering = renderBody(at, false);
    EXPECT_FALSE(rendering.pretty);
    EXPECT_EQ(rendering.text.text(), at.body);

    // Not JSON after all, whatever the type says: the text as it is.
    rendering = renderBody(typed("application/json", "{not json"), false);
    EXPECT_FALSE(rendering.pretty);
    EXPECT_EQ(rendering.text.text(), "{not json");
    // No type, but it starts like JSON.
    EXPECT_TRUE(renderBody(typed(std::nullopt, " [true]"), false).pretty);
    // A stated type other than JSON wins over what the body looks like; the guess from the first
    // characters is for a missing type.
    EXPECT_FALSE(renderBody(typed("text/html", "[true]"), false).pretty);
}

TEST(BodyRendering, textIsCutAtThreeMillionCharactersNotBytes)
{
    const std::string ascii(renderingLimit + 1, 'a');
    const ShownPart cut = cutForShowing(ascii);
    EXPECT_EQ(cut.text, std::string(renderingLimit, 'a'));
    EXPECT_TRUE(cut.cut);
    const ShownPart whole = cutForShowing(std::string(renderingLimit, 'a'));
    EXPECT_EQ(whole.text.size(), renderingLimit);
    EXPECT_FALSE(whole.cut);

    // Two bytes a character: more bytes than the limit, fewer characters.
    std::string accented;
    for (std::size_t count = 0; count < renderingLimit - 10; ++count)
        accented += "\xC3\xA9";
    // 2,999,990 characters make 5,999,980 bytes. A cut that counted bytes would drop about half of
    // this text.
    EXPECT_EQ(cutForShowing(accented).text, accented);
    EXPECT_FALSE(cutForShowing(accented).cut);

    // An e and a combining accent are one character of three bytes.
    std::string combined;
    for (std::size_t count = 0; count < renderingLimit + 1; ++count)
        combined += "e\xCC\x81";
    // The text has 3,000,001 characters of three bytes, and the cut keeps 9,000,000 bytes.
    // Counting code points instead would stop after 1,500,000 accented letters, half as far.
    const ShownPart combinedCut = cutForShowing(combined);
    EXPECT_EQ(combinedCut.text, combined.substr(0, renderingLimit * 3));
    EXPECT_TRUE(combinedCut.cut);

    // renderBody() has to pass on both the shortened text and the flag that says so, since the
    // note above the text depends on the flag.
    const BodyRendering rendering = renderBody(typed("text/plain", ascii), false);
    EXPECT_EQ(rendering.text.text(), cut.text);
    EXPECT_TRUE(rendering.cut);
    EXPECT_EQ(cutNote(), "Only the first 3,000,000 characters are shown. Save Body keeps all of it.");
}

TEST(BodyRendering, shapesImagesEmptyTextAndBinary)
{
    // The type is given in capitals because media types are compared without regard to case.
    const std::string png = pngBytes(64, 48);
    BodyRendering rendering = renderBody(typed("IMAGE/PNG", png), false);
    ASSERT_EQ(rendering.shape, BodyShape::image);
    EXPECT_EQ(rendering.image.size(), QSize(64, 48));
    EXPECT_EQ(imageAccessibleName(rendering.image.size()), "Image response, 64 by 48");

    // Claims to be an image: bytes that are text read as text, others as binary.
    EXPECT_EQ(renderBody(typed("image/png", "not a picture"), false).shape, BodyShape::text);
    // The length is given explicitly because the data holds NUL bytes, at which a string made from
    // the bare literal would end.
    EXPECT_EQ(
        renderBody(typed("image/png", std::string("\x89PNG\r\n\x1a\n\0\0\xff", 12)), false).shape, BodyShape::binary);
    // A PNG that is an image only without the type is not shown as one.
    EXPECT_EQ(renderBody(typed("application/octet-stream", png), false).shape, BodyShape::binary);

    // Emptiness is decided before the type counts: an empty body typed as JSON is neither broken
    // JSON nor empty text.
    for (const auto& type : { std::optional<std::string>(), std::optional<std::string>("application/json") })
        EXPECT_EQ(renderBody(typed(type, ""), false).shape, BodyShape::empty);

    EXPECT_EQ(binaryDescription(5120, "application/octet-stream"),
        "5120 bytes of application/octet-stream. Use Save Body to keep it.");
    EXPECT_EQ(binaryDescription(7, std::nullopt), "7 bytes of unknown type. Use Save Body to keep it.");
}

TEST(BodyRendering, anImageWhosePixelsPassTheMemoryLimitIsNotDecoded)
{
    const std::string png = pngBytes(200, 100);
    // The limit is inclusive and counts four bytes a pixel: 200 by 100 pixels need 80,000 bytes,
    // which pass at 80,000 and fail at 79,999.
    EXPECT_TRUE(decodeImage(png, 200 * 100 * 4).has_value());
    EXPECT_FALSE(decodeImage(png, 200 * 100 * 4 - 1).has_value());

    // A header claiming 60,000 × 60,000 pixels (14 GB) over a few bytes: refused from the header.
    std::string bomb = pngBytes(1, 1);
    // In a PNG the width and height are big-endian four-byte numbers at bytes 16 and 20, after the
    // signature and the header chunk's length and name. 0xEA60 is 60,000. The casts are there
    // because 0xEA does not fit a signed char and braces refuse narrowing.
    const char size[] = { 0, 0, static_cast<char>(0xEA), 0x60, 0, 0, static_cast<char>(0xEA), 0x60 };
    bomb.replace(16, 8, size, 8);
    EXPECT_FALSE(decodeImage(bomb).has_value());
    EXPECT_EQ(renderBody(typed("image/png", bomb), false).shape, BodyShape::binary);
}

TEST(BodyRendering, saveBodySuggestsTheExtensionOfTheContentType)
{
    struct Case {
        std::optional<std::string> contentType;
        const char* name;
    };
    // Parameters after the semicolon do not affect the extension. A missing, empty or unknown type
    // falls back to response.txt, so a name is suggested in these cases too.
    for (const Case& expected : std::vector<Case> {
             { "application/json; charset=utf-8", "response.json" },
             { "image/png", "response.png" },
             { "text/html;charset=UTF-8", "response.html" },
             { "text/plain", "response.txt" },
             { std::nullopt, "response.txt" },
             { "application/x-not-a-known-type", "response.txt" },
             { "", "response.txt" },
         })
        EXPECT_EQ(suggestedBodyFileName(expected.contentType), expected.name) << expected.contentType.value_or("none");
}

TEST(TextSearch, findsIgnoringCaseForwardAndBackwardAroundTheEnd)
{
    // Offsets are bytes and a match's end is exclusive. The word "alpha" stands at 0, 11 and 29,
    // and "café" at 17 and 23, five bytes long because of its last letter.
    const std::string text = "Alpha beta\nALPHA caf\xC3\xA9 CAF\xC3\x89 alpha";
    EXPECT_EQ(findText(text, "alpha", 0, SearchDirection::forward), (TextMatch { 0, 5 }));
    EXPECT_EQ(findText(text, "alpha", 1, SearchDirection::forward), (TextMatch { 11, 16 }));
    // No match starts at or after 33, so the search goes on from the beginning.
    EXPECT_EQ(findText(text, "ALPHA", 33, SearchDirection::forward), (TextMatch { 0, 5 }));
    // Backward looks strictly before the start, so the match at 11 itself is passed over; forward
    // from 17 does accept the match at 17. Backward from 0 wraps to the last match, at 29.
    EXPECT_EQ(findText(text, "alpha", 11, SearchDirection::backward), (TextMatch { 0, 5 }));
    EXPECT_EQ(findText(text, "alpha", 0, SearchDirection::backward), (TextMatch { 29, 34 }));
    EXPECT_EQ(findText(text, "caf\u00e9", 0, SearchDirection::forward), (TextMatch { 17, 22 }));
    EXPECT_EQ(findText(text, "caf\u00e9", 18, SearchDirection::forward), (TextMatch { 23, 28 }));
    EXPECT_EQ(findText(text, "caf\u00e9", 17, SearchDirection::backward), (TextMatch { 23, 28 }));
    EXPECT_EQ(findText(text, "gamma", 0, SearchDirection::forward), std::nullopt);
    EXPECT_EQ(findText(text, "", 0, SearchDirection::forward), std::nullopt);
}

} // namespace
} // namespace vellumbry::app
