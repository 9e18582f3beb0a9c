/*
 * Turns annotated tool arguments into request headers and checks the annotations that name them.
 * annotationProblem walks the whole schema and stops at the first broken rule, while paramHeaders
 * follows nested "properties" only, in step with the arguments, and passes each value through
 * encodedValue. paramHeaders repeats none of the name checks, so names are known to be valid and
 * distinct only for a schema that annotationProblem passed.
 */
#include "mcp/MCPHeaders.h"

#include "base/Base64.h"
#include "building/TextRules.h"

#include <set>
#include <string_view>

namespace vellumbry {

namespace {

constexpr std::string_view encodedPrefix = "=?base64?";
constexpr std::string_view encodedSuffix = "?=";

// Takes an unsigned char so that the bytes of a multi-byte UTF-8 character compare as 128 and
// above and fail the test.
bool isVisibleASCIIOrTab(unsigned char c)
{
    return c == '\t' || (c >= 32 && c <= 126);
}

// The text of a "type" or argument scalar; none for arrays, objects and null.
std::optional<std::string> valueText(const Tree* value)
{
    return value ? value->scalarText() : std::nullopt;
}

// Serves one schema per instance, because `seen` is never cleared. `viaProperties` stays true only
// while every step from the root went through "properties": properties.a.properties.b may be
// annotated, but properties.list.items.properties.b may not, since "items" turned the flag off for
// everything below it.
struct AnnotationWalk {
    std::set<std::string> seen; // lower-cased header names met so far, across the whole schema

    std::optional<std::string> check(const Tree& node, const std::vector<std::string>& path, bool viaProperties)
    {
        const Tree::Object* members = node.pairs();
        if (!members)
            return std::nullopt;
        for (const Tree::Pair& member : *members) {
            std::optional<std::string> problem;
            // Keys are read as keywords here. The names inside "properties" go through
            // checkProperties instead, so a property that happens to be called "x-mcp-header"
            // isn't taken for an annotation.
            if (member.key == "x-mcp-header")
                problem = checkAnnotation(node, member.value, path, viaProperties);
            else if (member.key == "properties")
                problem = checkProperties(member.value, path, viaProperties);
            else
                problem = checkOther(member.value, path);
            if (problem)
                return problem;
        }
        return std::nullopt;
    }

    std::optional<std::string> checkAnnotation(
        const Tree& node, const Tree& value, const std::vector<std::string>& path, bool viaProperties)
    {
        // The walk starts at the root with the flag already true, so only the empty path tells
        // that an annotation sits on the root itself.
        if (!viaProperties || path.empty())
            return "x-mcp-header is only allowed on properties reached through \"properties\"";
        const std::string* name = value.stringValue();
        // A value that isn't a string ends in the same message as an empty one.
        if (!name || name->empty())
            return "an x-mcp-header value is empty";
        if (!MCPHeaders::isValidName(*name))
            return "x-mcp-header \"" + *name + "\" isn't a valid header name";
        // Header names ignore case, so "Region" and "region" would be the same header and count as
        // a duplicate.
        if (!seen.insert(text::lowercased(*name)).second)
            return "x-mcp-header \"" + *name + "\" is used twice";
        // A missing "type" or a list such as ["string", "null"] has no scalar text, so it is
        // reported as "untyped" and refused. "number" is refused as well.
        const std::string type = valueText(node["type"]).value_or("untyped");
        if (type == "string" || type == "integer" || type == "boolean")
            return std::nullopt;
        return "x-mcp-header \"" + *name + "\" is on a " + type + " property (only string, integer or boolean)";
    }

    std::optional<std::string> checkProperties(
        const Tree& value, const std::vector<std::string>& path, bool viaProperties)
    {
        if (const Tree::Object* properties = value.pairs()) {
            for (const Tree::Pair& property : *properties) {
                // Each property gets its own copy of the path, so that siblings don't pile up in
                // it.
                std::vector<std::string> deeper = path;
                deeper.push_back(property.key);
                if (auto problem = check(property.value, deeper, viaProperties))
                    return problem;
            }
            return std::nullopt;
        }
        // A "properties" that is no object can't name properties; if it is an array, its elements
        // are still searched, with the flag off.
        return checkElements(value, path);
    }

    // Any keyword but "properties" leads here, so an annotation anywhere below it is found and
    // reported rather than silently ignored.
    std::optional<std::string> checkOther(const Tree& value, const std::vector<std::string>& path)
    {
        if (value.kind() == Tree::Kind::object)
            return check(value, path, false);
        return checkElements(value, path);
    }

    std::optional<std::string> checkElements(const Tree& value, const std::vector<std::string>& path)
    {
        const Tree::Array* elements = value.arrayValue();
        if (!elements)
            return std::nullopt;
        for (const Tree& element : *elements) {
            if (auto problem = check(element, path, false))
                return problem;
        }
        return std::nullopt;
    }
};

// The header text of one argument value; none when it gives no header.
std::optional<std::string> argumentText(const Tree* argument)
{
    if (!argument)
        return std::nullopt;
    switch (argument->kind()) {
    case Tree::Kind::boolean:
    case Tree::Kind::string:
        return argument->scalarText();
    // The digits are written anew from the integer, not copied from the number's literal. A number
    // without an integer value gives no header.
    case Tree::Kind::number: {
        const std::optional<std::int64_t> integer = argument->intValue();
        return integer ? std::optional<std::string>(std::to_string(*integer)) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Schema and arguments go down together: with "region" annotated "Region" inside "place", the
// arguments {"place": {"region": "eu"}} give "Mcp-Param-Region: eu". Where an argument is missing,
// the null pointer is passed down and the levels below add nothing.
void appendParamHeaders(const Tree& schema, const Tree* arguments, std::vector<Header>& headers)
{
    const Tree* properties = schema["properties"];
    const Tree::Object* members = properties ? properties->pairs() : nullptr;
    if (!members)
        return;
    for (const Tree::Pair& member : *members) {
        const Tree* argument = arguments ? (*arguments)[member.key] : nullptr;
        // JSON Schema also allows true or false as a property's schema; such a one holds neither
        // an annotation nor nested properties.
        if (member.value.kind() != Tree::Kind::object)
            continue;
        const Tree* annotation = member.value["x-mcp-header"];
        if (const std::string* name = annotation ? annotation->stringValue() : nullptr) {
            // An empty string argument still gives a header, with an empty value; only an argument
            // without header text is left out.
            if (const std::optional<std::string> text = argumentText(argument))
                headers.push_back({ "Mcp-Param-" + *name, MCPHeaders::encodedValue(*text) });
        }
        if (member.value["properties"])
            appendParamHeaders(member.value, argument, headers);
    }
}

} // namespace

// The Base64 form of MCP header values (the 2026-07-28 revision's Streamable HTTP headers).
std::string MCPHeaders::encodedValue(std::string_view value)
{
    // Must come first, because front() and back() below are undefined on an empty view.
    if (value.empty())
        return {};
    bool needsEncoding = false;
    for (const char c : value) {
        if (!isVisibleASCIIOrTab(static_cast<unsigned char>(c)))
            needsEncoding = true;
    }
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    // White space at the ends is encoded because HTTP recipients strip it: " eu" becomes
    // "=?base64?IGV1?=", while "eu west" stays as it is. Text that already looks encoded is
    // encoded again, so that decoding gives back exactly that text.
    needsEncoding = needsEncoding || isSpace(value.front()) || isSpace(value.back())
        || (value.starts_with(encodedPrefix) && value.ends_with(encodedSuffix));
    if (!needsEncoding)
        return std::string(value);
    return std::string(encodedPrefix) + base64Encode(value) + std::string(encodedSuffix);
}

// Looser than the test in encodedValue: bytes from 128 up and white space at the ends pass here.
bool MCPHeaders::isPlainValue(std::string_view value)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 32 && byte != '\t') || byte == 127)
            return false;
    }
    return true;
}

bool MCPHeaders::isValidName(std::string_view name)
{
    static constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
    if (name.empty())
        return false;
    for (const char c : name) {
        // Plain range comparisons keep the result independent of the locale, which isalnum would
        // not.
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && marks.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

std::optional<std::string> MCPHeaders::annotationProblem(const Tree& schema)
{
    // A new walk for each call, so that names from one schema never count as duplicates in
    // another.
    AnnotationWalk walk;
    return walk.check(schema, {}, true);
}

std::vector<Header> MCPHeaders::paramHeaders(const Tree& schema, const Tree* arguments)
{
    std::vector<Header> headers;
    appendParamHeaders(schema, arguments, headers);
    return headers;
}

} // namespace vellumbry
