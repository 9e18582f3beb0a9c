/*
 * Pins the parts of a request block one by one: params, bodies, WebSocket messages, MCP settings,
 * request settings and assertions. Readers accept several layouts for the same thing and replace
 * unusable entries with defaults, while writers settle on one layout, so some tests compare the
 * written tree with a different text than they read. Where the written form differs, as for
 * multipart files, reading it again must still give the same value.
 */
#include "storage/OpenCollectionRequestBlocks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vellumbry {
namespace {

using namespace OpenCollection;

Tree yaml(std::string_view text)
{
    return Tree::parseYAML(text);
}

TEST(OpenCollectionRequestBlocks, ParamsInBothFormsAreWrittenAsOneSequence)
{
    // The mapping form groups rows by kind. Query rows are read first even though path stands
    // first here, and the sequence written instead names the kind on each row.
    const Tree mapping = yaml("{path: [{name: id, value: '1'}], query: [{name: q, value: x, description: d}]}");
    const std::vector<Param> params = readParams(&mapping);
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0], Param("q", "x", Param::Kind::query));
    EXPECT_EQ(params[1], Param("id", "1", Param::Kind::path));
    EXPECT_EQ(*writeParams(params),
        yaml("[{name: q, value: x, type: query}, {name: id, value: '1', type: path}]"));
    // The kind is matched by exact case, so PATH falls back to query. The scalar 7 becomes a
    // default Param and is not skipped.
    const Tree rows = yaml("[{name: a, value: b, type: PATH, disabled: true, description: note}, 7]");
    EXPECT_EQ(readParams(&rows), (std::vector<Param> { Param("a", "b", Param::Kind::query, false, "note"), Param() }));
}

TEST(OpenCollectionRequestBlocks, BodiesOfEveryMode)
{
    struct Case {
        const char* text;
        Body::Mode mode;
        std::string raw;
    };
    // Data decides when the type is not a known one: none or true with data reads as text, and the
    // number 1 becomes "1". Without a type the body is none, even if data is there. In a list of
    // variants the selected one is used, or the first when none is marked, as in the last case.
    const std::vector<Case> cases {
        { "{type: json, data: '{}'}", Body::Mode::json, "{}" },
        { "{type: json}", Body::Mode::json, "" },
        { "{type: none, data: kept}", Body::Mode::text, "kept" },
        { "{type: true, data: 1}", Body::Mode::text, "1" },
        { "{data: x}", Body::Mode::none, "" },
        { "[{selected: false, body: {type: xml, data: a}}, {selected: true, body: {type: sparql, data: b}}]",
            Body::Mode::sparql, "b" },
        { "[{body: {type: text, data: first}}]", Body::Mode::text, "first" },
    };
    for (const Case& c : cases) {
        const Tree tree = yaml(c.text);
        const Body body = readBody(&tree);
        EXPECT_EQ(body.mode, c.mode) << c.text;
        EXPECT_EQ(body.raw, c.raw) << c.text;
    }
    // The scalar x is kept as an empty, unselected variant, and the write then spells out its
    // empty fields.
    const Tree files = yaml("{type: file, data: [{filePath: a.pdf, contentType: application/pdf, selected: true}, x]}");
    EXPECT_EQ(readBody(&files).files,
        (std::vector<FileVariant> { FileVariant("a.pdf", "application/pdf", true), FileVariant("", "", false) }));
    EXPECT_EQ(*writeBody(readBody(&files)),
        yaml("{type: file, data: [{filePath: a.pdf, contentType: application/pdf, selected: true},"
             " {filePath: '', contentType: '', selected: false}]}"));
    EXPECT_FALSE(writeBody(Body {}));

    const Tree stripped
        = yaml("{type: file, data: [{filePath: f.txt, contentType: x, selected: true, stripLineBreaks: true}]}");
    // The flag appears in the output when set; the variants above, read without it, are written
    // without it.
    EXPECT_TRUE(readBody(&stripped).files.at(0).stripLineBreaks);
    EXPECT_EQ(*writeBody(readBody(&stripped)), stripped);
}

TEST(OpenCollectionRequestBlocks, FormDescriptionsAndMultipartChoicesSurviveAWrite)
{
    const Tree form = yaml("{type: form-urlencoded, data: [{name: a, value: b, description: why}]}");
    EXPECT_EQ(*writeBody(readBody(&form)), form);

    // A file value may be one string or a list. "one.png" is read as a list of one and written as
    // [one.png], so the output tree differs from the input here.
    const Tree multipart = yaml(R"({type: multipart-form, data: [
        {name: photo, type: file, value: one.png},
        {name: doc, type: file, value: [a.txt, b.txt], fileName: upload.txt, asText: true, disabled: true},
        {name: note, type: text, value: hi, contentType: text/plain}]})");
    const Body body = readBody(&multipart);
    ASSERT_EQ(body.multipart.size(), 3u);
    EXPECT_EQ(body.multipart[0].files, std::vector<std::string> { "one.png" });
    EXPECT_EQ(body.multipart[1].fileName, "upload.txt");
    EXPECT_EQ(body.multipart[1].asText, true);
    EXPECT_EQ(body.multipart[2].contentType, "text/plain");
    EXPECT_EQ(*writeBody(body), yaml(R"({type: multipart-form, data: [
        {name: photo, type: file, value: [one.png]},
        {name: doc, type: file, value: [a.txt, b.txt], fileName: upload.txt, asText: true, disabled: true},
        {name: note, type: text, value: hi, contentType: text/plain}]})"));
    // Compares values, not trees, because the single file name has changed its layout on the way.
    const Tree written = *writeBody(body);
    EXPECT_EQ(readBody(&multipart), readBody(&written));
}

TEST(OpenCollectionRequestBlocks, WebSocketMessages)
{
    // A lone mapping stands for one untitled message that counts as selected, and such a message
    // is written back as a mapping, without a list around it.
    const Tree single = yaml("{type: json, data: '{}'}");
    const std::vector<WSMessage> one = readMessages(&single);
    EXPECT_EQ(one, (std::vector<WSMessage> { WSMessage("", WSMessage::Kind::json, "{}", true) }));
    EXPECT_EQ(*writeMessages(one), yaml("{type: json, data: '{}'}"));

    // In a list a message without selected is not selected, unlike the lone mapping above. The
    // unknown kind nope falls back to text, and the scalar 3 gives an empty text message.
    const Tree list = yaml("[{title: a, message: {type: binary, data: x}}, {selected: true, message: {type: nope}}, 3]");
    const std::vector<WSMessage> many = readMessages(&list);
    EXPECT_EQ(many,
        (std::vector<WSMessage> { WSMessage("a", WSMessage::Kind::binary, "x", false),
            WSMessage("", WSMessage::Kind::text, "", true), WSMessage("", WSMessage::Kind::text, "", false) }));
    // The second argument is a zero-based index used when the title is empty: index 1 gives
    // "message 2".
    EXPECT_EQ(writeMessage(many[1], 1),
        yaml("{title: message 2, selected: true, message: {type: text, data: ''}}"));
}

TEST(OpenCollectionRequestBlocks, MCPBlock)
{
    // No transport is given, so the command implies stdio, and the url further down implies http.
    // In args the mapping {x: 1} is dropped and the number 2 becomes text. The arguments mapping
    // turns into JSON text indented by two spaces.
    const Tree block = yaml(R"({command: node, args: [a, {x: 1}, 2], env: [{name: K, value: V}],
        call: {tool: echo, arguments: {text: hi}}})");
    const MCPSettings settings = readMCP(&block);
    EXPECT_EQ(settings.transport, MCPTransport::stdio);
    EXPECT_EQ(settings.args, (std::vector<std::string> { "a", "2" }));
    EXPECT_EQ(settings.arguments, "{\n  \"text\": \"hi\"\n}");
    // Relies on call being the last pair. Built from the settings alone, arguments come out as the
    // JSON text; a request with its source can keep the mapping. The backslashes are doubled
    // because C++ and then YAML each unescape once.
    const Tree call = *mcpPairs(settings).back().second;
    EXPECT_EQ(call, yaml("{tool: echo, arguments: \"{\\n  \\\"text\\\": \\\"hi\\\"\\n}\"}"));
    const Tree none = yaml("{url: x}");
    EXPECT_EQ(readMCP(&none).transport, MCPTransport::http);
    EXPECT_TRUE(mcpKeys().contains("protocolVersion"));
}

TEST(OpenCollectionRequestBlocks, SettingsReadNumbersStrictly)
{
    struct Case {
        const char* text;
        double timeout;
        std::int64_t maxRedirects;
        bool encodeURL;
    };
    // Quoted numbers count, but a leading space or an underscore makes the text no number, so the
    // default applies: 0 for the time-out, 5 for redirects. The fraction 2.5 is rounded to 3, and
    // the negative -2 passes through unchanged. The text 'FALSE' switches encoding off whatever
    // its case.
    const std::vector<Case> cases {
        { "{timeout: '30', maxRedirects: 2.5, encodeUrl: 1}", 30, 3, true },
        { "{timeout: 1_000, maxRedirects: many}", 0, 5, true },
        { "{timeout: ' 30', maxRedirects: -2, encodeUrl: 'FALSE'}", 0, -2, false },
        // Not a finite number: a time-out of infinity would never fire, so it counts as absent.
        { "{timeout: 1e999, maxRedirects: 1e999}", 0, 5, true },
        { "{timeout: '.inf'}", 0, 5, true },
    };
    for (const Case& c : cases) {
        const Tree tree = yaml(c.text);
        const RequestSettings settings = readSettings(&tree);
        EXPECT_EQ(settings.timeout, c.timeout) << c.text;
        EXPECT_EQ(settings.maxRedirects, c.maxRedirects) << c.text;
        EXPECT_EQ(settings.encodeURL, c.encodeURL) << c.text;
    }
    // Defaults are written out in full and not left to be implied.
    EXPECT_EQ(writeSettings(RequestSettings {}),
        yaml("{encodeUrl: true, timeout: 0, followRedirects: true, maxRedirects: 5}"));
}

TEST(OpenCollectionRequestBlocks, Assertions)
{
    // A missing operator reads as eq and is then written explicitly, while the empty value is left
    // out.
    const Tree row = yaml("{expression: res.status, value: ''}");
    const Assertion assertion = readAssertion(&row);
    EXPECT_EQ(assertion, Assertion("res.status", "eq", "", true));
    EXPECT_EQ(writeAssertion(assertion), yaml("{expression: res.status, operator: eq}"));
}

}  // namespace
}  // namespace vellumbry
