/*
 * Checks how single curl arguments are turned into the model's values: header lines into rows,
 * --data-urlencode arguments into DataPart values and form arguments into MultipartField values.
 * Each test is a table of argument and expected result, passed through one Curl function per
 * table. The tables concentrate on the spots where one character changes the meaning, such as a
 * colon, a semicolon, an equals sign, an at sign or a quote.
 */
#include "curl/CurlArguments.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using Curl::DataPart;

TEST(CurlArguments, HeaderLinesInCurlsForms)
{
    struct Case {
        std::string line;
        std::optional<std::pair<std::string, std::string>> row;
    };
    // A row of nullopt means the line adds nothing. The first colon splits name from value, so the
    // later ones in a URL stay in the value. A trailing semicolon asks for an empty header only
    // when there is no colon: "X-Empty;" has an empty value, while "X-T: a;" keeps "a;".
    const std::vector<Case> cases = {
        { "Accept: application/json", std::pair { "Accept", "application/json" } },
        { "  X-A :  b  ", std::pair { "X-A", "b" } },
        { "X-Empty;", std::pair { "X-Empty", "" } },
        { "X-T: a;", std::pair { "X-T", "a;" } },
        { "X-Url: http://h:1/p", std::pair { "X-Url", "http://h:1/p" } },
        { "X-Gone:", std::nullopt },
        { ": value", std::nullopt },
        { "NoColon", std::nullopt },
        { " ;", std::nullopt },
    };
    for (const auto& c : cases) {
        // Starts with one row in place to show that appendHeader adds after existing rows and, for
        // a line it rejects, leaves them alone.
        std::vector<KeyValue> rows { KeyValue("First", "1") };
        Curl::appendHeader(c.line, rows);
        if (!c.row) {
            EXPECT_EQ(rows.size(), 1u) << c.line;
            continue;
        }
        ASSERT_EQ(rows.size(), 2u) << c.line;
        EXPECT_EQ(rows[1], KeyValue(c.row->first, c.row->second)) << c.line;
    }
}

TEST(CurlArguments, UrlencodedArgumentsInTheirFourForms)
{
    struct Case {
        std::string argument;
        DataPart part;
        std::string literal;
    };
    // Only the content is encoded, never the name before the equals sign. An equals sign takes
    // precedence over an at sign, so "a=b@c" is text with %40, while "msg@notes" names a file. A
    // leading equals sign is dropped, which lets content hold one of its own.
    const std::vector<Case> cases = {
        { "name=a b&c", DataPart::plain("name=a+b%26c"), "name=a+b%26c" },
        { "a b", DataPart::plain("a+b"), "a+b" },
        { "=a b", DataPart::plain("a+b"), "a+b" },
        { "\xC3\xA9", DataPart::plain("%C3%A9"), "%C3%A9" },
        { "x=~-._*", DataPart::plain("x=~-._%2A"), "x=~-._%2A" },
        { "@notes", DataPart::encodedFile(std::nullopt, "notes"), "@notes" },
        { "msg@notes", DataPart::encodedFile("msg", "notes"), "msg@notes" },
        { "a=b@c", DataPart::plain("a=b%40c"), "a=b%40c" },
    };
    for (const auto& c : cases) {
        const DataPart part = Curl::urlencodedPart(c.argument);
        EXPECT_EQ(part, c.part) << c.argument;
        EXPECT_EQ(part.literalText(), c.literal) << c.argument;
    }
    EXPECT_EQ(DataPart::file("body.json").literalText(), "@body.json");
}

TEST(CurlArguments, FormFieldsWithFilesQuotesAndAttributes)
{
    struct Case {
        std::string argument;
        bool isString;
        MultipartField field;
    };
    const auto text = [](std::string name, std::string value, std::optional<std::string> type = std::nullopt) {
        return MultipartField(std::move(name), std::move(value), {}, false, std::move(type));
    };
    // A file field has an empty value and carries its path in the list instead. The last argument
    // is set for the "<" form, which sends a file's content as text rather than as an upload.
    const auto file = [](std::string name, std::string path, std::optional<std::string> type,
                          std::optional<std::string> fileName, std::optional<bool> asText = std::nullopt) {
        return MultipartField(std::move(name), "", { std::move(path) }, true, std::move(type), true,
            std::move(fileName), asText);
    };
    // Quotes protect a semicolon, and a backslash escapes a quote inside them. An unknown
    // attribute goes back into a text value without the space before it ("x; foo=bar" gives
    // "x;foo=bar") but is dropped after a file. A quote that is never closed takes in the rest of
    // the argument, attributes included.
    const std::vector<Case> cases = {
        { "name=value", false, text("name", "value") },
        { "file=@photo.png;type=image/png;filename=p.png", false, file("file", "photo.png", "image/png", "p.png") },
        { "doc=<notes.txt", false, file("doc", "notes.txt", std::nullopt, std::nullopt, true) },
        { "a=\"x;y\";type=text/plain", false, text("a", "x;y", "text/plain") },
        { "a=\"say \\\"hi\\\"\"", false, text("a", "say \"hi\"") },
        { "a=x; foo=bar", false, text("a", "x;foo=bar") },
        { "a=@f; foo=bar", false, file("a", "f", std::nullopt, std::nullopt) },
        { "a=x;TYPE=t;headers=\"X: 1\";encoder=b64", false, text("a", "x", "t") },
        { "a=v;filename=dropped", false, text("a", "v") },
        { "justname", false, text("justname", "") },
        { "a=\"unclosed;type=t", false, text("a", "unclosed;type=t") },
        { "a=@x;type=y", true, text("a", "@x;type=y") },
    };
    for (const auto& c : cases) {
        // With isString true the value is taken literally: "@x;type=y" names no file and sets no
        // type.
        const MultipartField field = Curl::formField(c.argument, c.isString);
        EXPECT_EQ(field, c.field) << c.argument;
        // Checked one by one as well, so that a failure points at the member that differs.
        EXPECT_EQ(field.isFile, c.field.isFile) << c.argument;
        EXPECT_EQ(field.contentType, c.field.contentType) << c.argument;
        EXPECT_EQ(field.fileName, c.field.fileName) << c.argument;
        EXPECT_EQ(field.asText, c.field.asText) << c.argument;
    }
}

}  // namespace
}  // namespace vellumbry
