/*
 * Runs single OpenAPI request body objects through OpenAPI::applyRequestBody and checks what they
 * leave in an APIRequest: the body mode, the raw text, form rows or files, and the headers. The
 * apply helper builds a fresh request with a starting form row, then hands over the parsed body
 * together with bodyRoot, the constant document that the $ref pointers in the tests lead into.
 * Tables of cases pair a piece of JSON with its expected result, and the other checks look at one
 * request in detail. No test changes shared state, so their order doesn't matter.
 */
#include "importers/OpenAPIRequestBody.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vellumbry {
namespace {

Tree json(std::string_view text)
{
    return Tree::parseJSON(text);
}

// Editing a schema here changes expected values in several tests. Pet has a readOnly id, which
// must stay out of generated bodies. Upload marks bytes in three ways: format binary,
// contentMediaType without a type, and a $ref to a base64 string. Its plain note comes last
// because FormBodies checks the fields by position.
const Tree bodyRoot = Tree::parseJSON(R"({"components": {"schemas": {
    "Pet": {"type": "object", "properties": {"id": {"type": "integer", "readOnly": true}, "name": {"type": "string"},
        "tags": {"type": "array", "items": {"type": "string"}}}},
    "Upload": {"type": "object", "properties": {"file": {"type": "string", "format": "binary"},
        "raw": {"contentMediaType": "image/png"}, "encoded": {"$ref": "#/components/schemas/Encoded"},
        "note": {"type": "string"}}},
    "Encoded": {"type": "string", "format": "base64"},
    "Bytes": {"type": "string", "format": "binary"}
}}})");

// The headers must be in place before applyRequestBody runs, since a Content-Type that is already
// there decides whether another one is added.
APIRequest apply(std::string_view requestBody, std::vector<KeyValue> headers = {})
{
    APIRequest request("", "R", RequestKind::http, "POST", "{{baseUrl}}/x");
    request.headers = std::move(headers);
    // This row shows what happens to an existing form: JSON, text and file bodies clear it, a
    // URL-encoded body replaces it, and a multipart body leaves it alone.
    request.body.form = { KeyValue("kept", "1") };
    OpenAPI::applyRequestBody(json(requestBody), request, bodyRoot);
    return request;
}

TEST(OpenAPIRequestBody, JSONBodies)
{
    struct Case {
        std::string_view requestBody;
        std::string_view raw;
        std::string_view contentType; // empty: no header added
    };
    // An example that is a string holding JSON is used as written, so the two spaces in {"a":  1}
    // survive, while "word" isn't JSON and gets quotes. An example object with a value member is
    // unwrapped to that value. With neither schema nor example the body is the text null. In the
    // last row the +json type wins over text/plain although it is listed second.
    const Case cases[] = {
        { R"({"content": {"application/json": {"schema": {"$ref": "#/components/schemas/Pet"}}}})",
            "{\n  \"name\": \"string\",\n  \"tags\": [\n    \"string\"\n  ]\n}", "" },
        { R"({"content": {"application/json": {}}})", "null", "" },
        { R"({"content": {"application/json": {"example": "{\"a\":  1}"}}})", "{\"a\":  1}", "" },
        { R"({"content": {"application/json": {"example": "word"}}})", "\"word\"", "" },
        { R"({"content": {"application/json": {"example": null}}})", "null", "" },
        { R"({"content": {"application/json": {"example": {"summary": "s", "value": [1, 2]}}}})", "[\n  1,\n  2\n]",
            "" },
        { R"({"content": {"Application/JSON; charset=UTF-8": {"example": {"a": true}}}})", "{\n  \"a\": true\n}",
            "Application/JSON; charset=UTF-8" },
        { R"({"content": {"text/plain": {"example": "t"}, "application/vnd.api+json": {"example": 1}}})", "1",
            "application/vnd.api+json" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.requestBody);
        const APIRequest request = apply(test.requestBody);
        EXPECT_EQ(request.body.mode, Body::Mode::json);
        EXPECT_EQ(request.body.raw, test.raw);
        EXPECT_TRUE(request.body.form.empty());
        if (test.contentType.empty()) {
            EXPECT_TRUE(request.headers.empty());
        } else {
            // The header keeps the document's own spelling, capitals and charset included, even
            // though the type was recognised without regard to case.
            EXPECT_EQ(
                request.headers, std::vector<KeyValue> { KeyValue("Content-Type", std::string(test.contentType)) });
        }
    }
}

TEST(OpenAPIRequestBody, ChoosingTheMediaType)
{
    struct Case {
        std::string_view content;
        Body::Mode mode;
    };
    const Case cases[] = {
        { R"({"text/plain": {"example": "t"}, "application/xml": {"example": "<a/>"}})", Body::Mode::xml },
        { R"({"text/csv": {"example": "a,b"}, "text/plain": {"example": "t"}})", Body::Mode::text },
        { R"({"application/xml": {}, "application/x-www-form-urlencoded": {}})", Body::Mode::formURLEncoded },
        { R"({"multipart/form-data": {}, "application/x-www-form-urlencoded": {}})", Body::Mode::formURLEncoded },
        { R"({"image/png": {}, "multipart/form-data; boundary=x": {}})", Body::Mode::multipart },
        { R"({"*/*": {"schema": {"type": "object"}}, "text/csv": {}})", Body::Mode::text },
        { R"({"application/x-custom": {"example": "x"}})", Body::Mode::text },
    };
    for (const Case& test : cases) {
        const APIRequest request = apply(R"({"content": )" + std::string(test.content) + "}");
        EXPECT_EQ(request.body.mode, test.mode) << test.content;
    }
    // Missing content, empty content and content of the wrong type are treated alike: the request
    // gets no body and no header, and nothing is thrown.
    for (const std::string_view nothing : { "{}", R"({"content": {}})", R"({"content": []})" }) {
        const APIRequest request = apply(nothing);
        EXPECT_EQ(request.body.mode, Body::Mode::none) << nothing;
        EXPECT_TRUE(request.headers.empty());
    }
}

TEST(OpenAPIRequestBody, TextBodiesAndTheirContentType)
{
    // The example beside the schema wins over the one inside it, so "no" must not appear in the
    // body.
    const APIRequest csv = apply(R"({"content": {"text/csv": {"example": "a,b\n1,2", "schema": {"example": "no"}}}})");
    EXPECT_EQ(csv.body.mode, Body::Mode::text);
    EXPECT_EQ(csv.body.raw, "a,b\n1,2");
    EXPECT_TRUE(csv.body.form.empty());
    EXPECT_EQ(csv.headers, std::vector<KeyValue> { KeyValue("Content-Type", "text/csv") });

    // An object example isn't turned into XML. The mode is still xml, but the text stays empty,
    // and application/xml needs no header row.
    const APIRequest xml = apply(R"({"content": {"application/xml": {"example": {"a": 1}}}})");
    EXPECT_EQ(xml.body.mode, Body::Mode::xml);
    EXPECT_EQ(xml.body.raw, "");
    EXPECT_TRUE(xml.headers.empty());

    // A header parameter already says the type: no second Content-Type.
    const APIRequest given = apply(R"({"content": {"text/csv": {}}})", { KeyValue("content-type", "text/csv", false) });
    // The existing row is found although its name is in lower case and it was built with false as
    // its last argument.
    EXPECT_EQ(given.headers.size(), 1u);
}

// A media range says what a server accepts (documents converted from Swagger 2 carry */* on
// many operations); it is never sent as a Content-Type.
TEST(OpenAPIRequestBody, MediaRangesAreNoContentType)
{
    struct Case {
        std::string_view content;
        Body::Mode mode;
        std::string_view raw;
    };
    // With no concrete type to go by, the example decides first and the schema second. An object
    // example gives JSON even under a string schema, and a string example gives text. Without an
    // example, an object or array schema gives JSON, while an integer schema or none gives text
    // with nothing filled in. A range ending in +json is JSON by its name.
    const Case cases[] = {
        { R"({"*/*": {"schema": {"$ref": "#/components/schemas/Pet"}}})", Body::Mode::json,
            "{\n  \"name\": \"string\",\n  \"tags\": [\n    \"string\"\n  ]\n}" },
        { R"({"application/*": {"schema": {"type": "array", "items": {"type": "integer"}}}})", Body::Mode::json,
            "[\n  0\n]" },
        { R"({"*/*": {"schema": {"type": "string"}, "example": {"a": 1}}})", Body::Mode::json, "{\n  \"a\": 1\n}" },
        { R"({"*/*; q=0.8": {"schema": {"type": "string"}, "example": "plain"}})", Body::Mode::text, "plain" },
        { R"({"*/*": {"schema": {"type": "integer"}}})", Body::Mode::text, "" },
        { R"({"*/*": {}})", Body::Mode::text, "" },
        { R"({"application/*+json": {"example": {"a": true}}})", Body::Mode::json, "{\n  \"a\": true\n}" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.content);
        const APIRequest request = apply(R"({"content": )" + std::string(test.content) + "}");
        EXPECT_EQ(request.body.mode, test.mode);
        EXPECT_EQ(request.body.raw, test.raw);
        EXPECT_TRUE(request.headers.empty());
    }
}

// Uploads are file fields and file bodies whose file the user chooses; an example of an upload
// (a file name at best) is never sent as its content.
TEST(OpenAPIRequestBody, UploadsAreFilesYetToChoose)
{
    struct Case {
        std::string_view content;
        std::string_view contentType; // of the file body
    };
    const Case files[] = {
        { R"({"image/png": {"schema": {"type": "string", "format": "binary"}, "example": "@example.zip"}})",
            "image/png" },
        { R"({"application/octet-stream": {"schema": {"$ref": "#/components/schemas/Bytes"}}})",
            "application/octet-stream" },
        { R"({"application/octet-stream": {}})", "application/octet-stream" },
        { R"({"video/mp4": {"schema": {"type": "string"}}})", "video/mp4" },
        { R"({"image/jpeg": {"example": "x"}})", "image/jpeg" },
        { R"({"application/pdf": {"schema": {"type": "string", "contentMediaType": "application/pdf"}}})",
            "application/pdf" },
        { R"({"*/*": {"schema": {"type": "string", "format": "binary"}}})", "" },
    };
    for (const Case& test : files) {
        SCOPED_TRACE(test.content);
        const APIRequest request = apply(R"({"content": )" + std::string(test.content) + "}");
        EXPECT_EQ(request.body.mode, Body::Mode::file);
        EXPECT_EQ(
            request.body.files, std::vector<FileVariant> { FileVariant("", std::string(test.contentType), true) });
        // Read directly as well, so the check doesn't depend on which members operator== compares.
        EXPECT_TRUE(request.body.files[0].selected);
        EXPECT_EQ(request.body.raw, "");
        EXPECT_TRUE(request.body.form.empty());
        EXPECT_TRUE(request.headers.empty());
    }

    // Bytes written out as text stay a text body.
    for (const std::string_view text :
        { R"({"application/pdf": {"schema": {"contentMediaType": "application/pdf", "contentEncoding": "base64"}}})",
            R"({"image/svg+xml": {"example": "<svg/>"}})", R"({"text/csv": {"schema": {"type": "string"}}})",
            R"({"application/octet-stream": {"schema": {"type": "object"}}})" }) {
        // Four things keep a body out of file mode here: a base64 contentEncoding, the +xml ending
        // of an image type, a text type and an object schema. The exact mode is left open.
        EXPECT_NE(apply(R"({"content": )" + std::string(text) + "}").body.mode, Body::Mode::file) << text;
    }

    const APIRequest multipart = apply(R"({"content": {"multipart/form-data": {"schema": {"type": "object",
        "properties": {"photos": {"type": "array", "items": {"type": "string", "format": "binary"}},
                       "files": {"type": "array", "items": {"$ref": "#/components/schemas/Bytes"}},
                       "tags": {"type": "array", "items": {"type": "string"}}}}}}})");
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(multipart.body.multipart.size(), 3u);
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_TRUE(multipart.body.multipart[index].isFile) << index;
        EXPECT_EQ(multipart.body.multipart[index].value, "") << index;
        // An array of binary items is one file field with no files in it yet, not one field for
        // each item.
        EXPECT_TRUE(multipart.body.multipart[index].files.empty()) << index;
    }
    EXPECT_FALSE(multipart.body.multipart[2].isFile);
    // Array values in form fields are compact JSON on one line, unlike the indented text of JSON
    // bodies.
    EXPECT_EQ(multipart.body.multipart[2].value, R"(["string"])");
}

TEST(OpenAPIRequestBody, FormBodies)
{
    const APIRequest multipart
        = apply(R"({"content": {"multipart/form-data": {"schema": {"$ref": "#/components/schemas/Upload"}}}})");
    EXPECT_EQ(multipart.body.mode, Body::Mode::multipart);
    ASSERT_EQ(multipart.body.multipart.size(), 4u);
    // The first three fields are file, raw and encoded. A base64 format counts as a file for a
    // form field, whether written in place or reached by $ref.
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_TRUE(multipart.body.multipart[index].isFile) << index;
        EXPECT_EQ(multipart.body.multipart[index].value, "");
    }
    EXPECT_FALSE(multipart.body.multipart[3].isFile);
    EXPECT_EQ(multipart.body.multipart[3].value, "string");
    EXPECT_EQ(multipart.body.multipart[3].contentType, std::nullopt);
    EXPECT_EQ(multipart.body.form, std::vector<KeyValue> { KeyValue("kept", "1") });
    EXPECT_TRUE(multipart.headers.empty());

    // The example replaces the schema's fields altogether: age and owner aren't in Pet, yet they
    // become rows. Strings go in without quotes, and other values as compact JSON, so null becomes
    // the text "null".
    const APIRequest form = apply(R"({"content": {"application/x-www-form-urlencoded": {
        "schema": {"$ref": "#/components/schemas/Pet"},
        "example": {"name": "Rex", "tags": ["a", "b"], "age": 3, "owner": null}}}})");
    EXPECT_EQ(form.body.mode, Body::Mode::formURLEncoded);
    const std::vector<KeyValue> expected { KeyValue("name", "Rex"), KeyValue("tags", R"(["a","b"])"),
        KeyValue("age", "3"), KeyValue("owner", "null") };
    EXPECT_EQ(form.body.form, expected);

    // A string schema has no properties to make rows from. The mode is still set, and the starting
    // form row is gone.
    const APIRequest noValues
        = apply(R"({"content": {"application/x-www-form-urlencoded": {"schema": {"type": "string"}}}})");
    EXPECT_EQ(noValues.body.mode, Body::Mode::formURLEncoded);
    EXPECT_TRUE(noValues.body.form.empty());
}

} // namespace
} // namespace vellumbry
