/*
 * Turns the content map of an OpenAPI 3 request body into the body of an APIRequest and, where
 * needed, its Content-Type header. applyRequestBody picks one entry, resolves its schema, looks up
 * its example, and hands them to a branch for JSON, forms, uploads, structured content under a
 * range, or other text. Example values are copied from the document or made from the schema, and
 * both draw on one ExampleBudget that a caller can share between bodies. addContentType runs last
 * and leaves a header that is already there alone; the upload branch returns before it, because a
 * file body carries its type itself.
 */
#include "importers/OpenAPIRequestBody.h"

#include "building/TextRules.h"
#include "importers/TreeReading.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbry::OpenAPI {

using reading::members;
using reading::text;

namespace {

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The media types that a body mode already says; others get their own Content-Type header.
constexpr std::array<std::string_view, 5> impliedMediaTypes { "application/json", "application/x-www-form-urlencoded",
    "multipart/form-data", "text/plain", "application/xml" };

// Needs at least one entry, since the last resort is front(); applyRequestBody returns early on
// empty content. The result refers into the document and keeps the key as written. With
// "text/plain" before "application/vnd.api+json", the second is chosen, because the rules are
// tried in turn over the whole list.
const Tree::Pair& chosenEntry(std::span<const Tree::Pair> content)
{
    // Same order as the content, so an index found here picks the original entry.
    std::vector<std::string> lowered;
    lowered.reserve(content.size());
    for (const Tree::Pair& entry : content)
        lowered.push_back(text::lowercased(entry.key));
    const auto first = [&](auto matches) -> const Tree::Pair* {
        for (std::size_t index = 0; index < content.size(); ++index) {
            if (matches(lowered[index]))
                return &content[index];
        }
        return nullptr;
    };
    // The exact type goes first, so "application/json" beats an "application/problem+json" listed
    // before it.
    if (const Tree::Pair* json = first([](const std::string& key) { return key == "application/json"; }))
        return *json;
    if (const Tree::Pair* json = first([](const std::string& key) { return contains(key, "json"); }))
        return *json;
    // The order of this list decides, not that of the document. Prefixes let a type with
    // parameters match, such as "text/plain; charset=utf-8".
    for (const std::string_view prefix :
        { "application/x-www-form-urlencoded", "multipart/form-data", "application/xml", "text/plain" }) {
        if (const Tree::Pair* entry = first([&](const std::string& key) { return key.starts_with(prefix); }))
            return *entry;
    }
    if (const Tree::Pair* concrete = first([](const std::string& key) { return !isMediaRange(key); }))
        return *concrete;
    return content.front();
}

// Media types whose content is never text; bytes in them need no "binary" format to say so, and
// OpenAPI 3.1 lets their schema be left out.
bool isBinaryMediaType(std::string_view mediaType)
{
    // "image/svg+xml" begins like an image but is text, so this test has to come before the
    // prefixes.
    if (contains(mediaType, "xml") || contains(mediaType, "json"))
        return false;
    return mediaType.starts_with("application/octet-stream") || mediaType.starts_with("image/")
        || mediaType.starts_with("audio/") || mediaType.starts_with("video/");
}

// Either the schema says the content is bytes, or the media type does and the schema doesn't
// contradict it: "image/png" with no type or with "string" is an upload, with type "object" it
// isn't.
bool isUpload(std::string_view mediaType, const Tree* schema, const Tree& root)
{
    if (isBinarySchema(schema, root))
        return true;
    const std::optional<std::string> type = text(reading::member(schema, "type"));
    return isBinaryMediaType(mediaType) && (!type || *type == "string");
}

std::string indentedJSON(const Tree& value)
{
    std::string out;
    value.writeJSON(out, 0, false);
    return out;
}

// A scalar goes in bare, so a string gets no quotes; an object or array becomes JSON text within
// the one field.
std::string formValueText(const Tree& value)
{
    if (std::optional<std::string> scalar = value.scalarText())
        return std::move(*scalar);
    std::string out;
    value.writeJSON(out, 0, true);
    return out;
}

// A file property, or an array of files (a field sent once per file).
bool isFileProperty(const Tree* schema, const Tree& root)
{
    // Both the property and its items may be references, so each is resolved. This test is wider
    // than isBinarySchema: "base64" and a contentMediaType with an encoding count as files too.
    const Tree* property = resolveRef(schema, root);
    if (const Tree* items = reading::member(property, "items"))
        property = resolveRef(items, root);
    const std::optional<std::string> format = text(reading::member(property, "format"));
    return format == "binary" || format == "base64" || reading::member(property, "contentMediaType");
}

// A string example that parses as JSON is the body itself, layout included: the string {"id":1} is
// sent as that object, while hello becomes "hello" in quotes.
std::string jsonBodyText(const Tree* example, const Tree* schema, const Tree& root, ExampleBudget& budget)
{
    if (!example)
        return indentedJSON(exampleTree(schema, root, 0, budget));
    // exampleTree at depth 0 starts its own allowance; takeText and copy don't, so it is started
    // here.
    budget.startExample();
    if (const std::string* string = example->stringValue()) {
        try {
            Tree::parseJSON(*string);
            // Past the allowance the body is null rather than empty, which keeps it valid JSON.
            return budget.takeText(*string) ? *string : std::string("null");
        } catch (const ParseError&) {
            // Not JSON text: the body is the string as a JSON string literal.
        }
    }
    return indentedJSON(budget.copy(*example));
}

// The JSON text of an object or array example, given or made from the schema; nothing for any
// other value. A body under a media range is JSON only when its content has that shape.
std::optional<std::string> structuredJSON(
    const Tree* example, const Tree* schema, const Tree& root, ExampleBudget& budget)
{
    const auto isStructured = [](const Tree& value) { return value.pairs() || value.arrayValue(); };
    // A given example decides alone: when it is a scalar, the schema isn't tried.
    if (example)
        return isStructured(*example) ? std::optional(jsonBodyText(example, schema, root, budget)) : std::nullopt;
    Tree made = exampleTree(schema, root, 0, budget);
    return isStructured(made) ? std::optional(indentedJSON(made)) : std::nullopt;
}

// The values come from the example when it is an object, else from the schema. The schema's
// properties then tell which multipart fields are files, which the values can't show.
void applyForm(const std::string& mediaType, const Tree* example, const Tree* schema, const Tree& root,
    APIRequest& request, ExampleBudget& budget)
{
    Tree values;
    if (example && example->pairs()) {
        budget.startExample();
        values = budget.copy(*example);
    } else if (Tree made = exampleTree(schema, root, 0, budget); made.pairs()) {
        values = std::move(made);
    }
    const Tree* properties = reading::member(schema, "properties");
    Body& body = request.body;
    if (mediaType.starts_with("multipart")) {
        body.mode = Body::Mode::multipart;
        body.multipart.clear();
        for (const Tree::Pair& pair : members(&values)) {
            MultipartField field;
            field.name = pair.key;
            field.isFile = isFileProperty(reading::member(properties, pair.key), root);
            if (!field.isFile)
                field.value = formValueText(pair.value);
            body.multipart.push_back(std::move(field));
        }
        return;
    }
    body.mode = Body::Mode::formURLEncoded;
    body.form.clear();
    for (const Tree::Pair& pair : members(&values))
        body.form.emplace_back(pair.key, formValueText(pair.value));
}

void applyJSON(std::string raw, Body& body)
{
    body.mode = Body::Mode::json;
    body.raw = std::move(raw);
    body.form.clear();
    body.multipart.clear();
    body.files.clear();
}

// Compares the lowercased type but writes the key as the document has it. The comparison is exact,
// so "application/json; charset=utf-8" gets a header although "application/json" doesn't.
void addContentType(const std::string& key, const std::string& mediaType, APIRequest& request)
{
    // A range such as */* is what a server accepts, not a type a body can be sent as.
    if (isMediaRange(mediaType))
        return;
    for (const std::string_view implied : impliedMediaTypes) {
        if (mediaType == implied)
            return;
    }
    // A header of that name in any letter case wins, even a disabled one.
    for (const KeyValue& header : request.headers) {
        if (text::lowercased(header.name) == "content-type")
            return;
    }
    request.headers.emplace_back("Content-Type", key);
}

} // namespace

bool isMediaRange(std::string_view mediaType)
{
    return mediaType.substr(0, mediaType.find(';')).find('*') != std::string_view::npos;
}

bool isBinarySchema(const Tree* schema, const Tree& root)
{
    const Tree* resolved = resolveRef(schema, root);
    if (text(reading::member(resolved, "format")) == "binary")
        return true;
    // OpenAPI 3.1 names the bytes' own type instead; with an encoding they travel as text.
    return reading::member(resolved, "contentMediaType") && !reading::member(resolved, "contentEncoding");
}

void applyFileBody(std::string contentType, APIRequest& request)
{
    Body& body = request.body;
    body.mode = Body::Mode::file;
    body.raw.clear();
    body.form.clear();
    body.multipart.clear();
    body.files = { FileVariant("", std::move(contentType), true) };
}

void applyRequestBody(const Tree& requestBody, APIRequest& request, const Tree& root, ExampleBudget& budget)
{
    const std::span<const Tree::Pair> content = members(requestBody["content"]);
    if (content.empty())
        return;
    const Tree::Pair& entry = chosenEntry(content);
    const std::string mediaType = text::lowercased(entry.key);
    const Tree* schema = resolveRef(entry.value["schema"], root);
    const Tree* example = mediaExample(entry.value, root);
    Body& body = request.body;

    // This catches suffixed types such as "application/vnd.api+json" as well.
    if (contains(mediaType, "json")) {
        applyJSON(jsonBodyText(example, schema, root, budget), body);
    } else if (mediaType.starts_with("application/x-www-form-urlencoded")
        || mediaType.starts_with("multipart/form-data")) {
        applyForm(mediaType, example, schema, root, request, budget);
    } else if (isUpload(mediaType, schema, root)) {
        // An example of an upload is at best a file name; it is never the bytes to send.
        applyFileBody(isMediaRange(mediaType) ? std::string() : entry.key, request);
        return;
    } else if (std::optional<std::string> structured
        = isMediaRange(mediaType) ? structuredJSON(example, schema, root, budget) : std::nullopt) {
        applyJSON(std::move(*structured), body);
    } else {
        // Only a scalar example gives text here; nothing is made from the schema, so an XML body
        // without one starts empty. A text past the allowance is left out whole, not shortened.
        body.mode = contains(mediaType, "xml") ? Body::Mode::xml : Body::Mode::text;
        std::string raw = text(example).value_or("");
        budget.startExample();
        body.raw = budget.takeText(raw) ? std::move(raw) : std::string();
        body.form.clear();
        body.multipart.clear();
        body.files.clear();
    }
    addContentType(entry.key, mediaType, request);
}

void applyRequestBody(const Tree& requestBody, APIRequest& request, const Tree& root)
{
    // This budget ends with the call, so a caller that wants to report a cut, or to limit several
    // bodies together, passes its own.
    ExampleBudget budget;
    applyRequestBody(requestBody, request, root, budget);
}

} // namespace vellumbry::OpenAPI
