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

const Tree::Pair& chosenEntry(std::span<const Tree::Pair> content)
{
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
    if (const Tree::Pair* json = first([](const std::string& key) { return key == "application/json"; }))
        return *json;
    if (const Tree::Pair* json = first([](const std::string& key) { return contains(key, "json"); }))
        return *json;
    for (const std::string_view prefix :
        { "application/x-www-form-urlencoded", "multipart/form-data", "application/xml", "text/plain" }) {
        if (const Tree::Pair* entry = first([&](const std::string& key) { return key.starts_with(prefix); }))
            return *entry;
    }
    return content.front();
}

std::string indentedJSON(const Tree& value)
{
    std::string out;
    value.writeJSON(out, 0, false);
    return out;
}

std::string formValueText(const Tree& value)
{
    if (std::optional<std::string> scalar = value.scalarText())
        return std::move(*scalar);
    std::string out;
    value.writeJSON(out, 0, true);
    return out;
}

bool isFileProperty(const Tree* schema, const Tree& root)
{
    const Tree* property = resolveRef(schema, root);
    const std::optional<std::string> format = text(reading::member(property, "format"));
    return format == "binary" || format == "base64" || reading::member(property, "contentMediaType");
}

std::string jsonBodyText(const Tree* example, const Tree* schema, const Tree& root, ExampleBudget& budget)
{
    if (!example)
        return indentedJSON(exampleTree(schema, root, 0, budget));
    budget.startExample();
    if (const std::string* string = example->stringValue()) {
        try {
            Tree::parseJSON(*string);
            return budget.takeText(*string) ? *string : std::string("null");
        } catch (const ParseError&) {
            // Not JSON text: the body is the string as a JSON string literal.
        }
    }
    return indentedJSON(budget.copy(*example));
}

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

void addContentType(const std::string& key, const std::string& mediaType, APIRequest& request)
{
    for (const std::string_view implied : impliedMediaTypes) {
        if (mediaType == implied)
            return;
    }
    for (const KeyValue& header : request.headers) {
        if (text::lowercased(header.name) == "content-type")
            return;
    }
    request.headers.emplace_back("Content-Type", key);
}

} // namespace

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

    if (contains(mediaType, "json")) {
        body.mode = Body::Mode::json;
        body.raw = jsonBodyText(example, schema, root, budget);
        body.form.clear();
        body.multipart.clear();
        body.files.clear();
    } else if (mediaType.starts_with("application/x-www-form-urlencoded")
        || mediaType.starts_with("multipart/form-data")) {
        applyForm(mediaType, example, schema, root, request, budget);
    } else {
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
    ExampleBudget budget;
    applyRequestBody(requestBody, request, root, budget);
}

} // namespace vellumbry::OpenAPI
