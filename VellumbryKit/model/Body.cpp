/*
 * Keeps the parts of a request body side by side, and turns them, and a GraphQL query, into JSON
 * objects and back. toJSON writes the raw text and all three lists whatever the mode, and fromJSON
 * demands each of them, so an empty list is stored as an empty array, not dropped. List elements
 * convert, compare and hash through their own functions. A decoding failure inside an element
 * surfaces with its position, such as form[1].
 */
#include "model/Body.h"

#include "model/FieldCoding.h"

namespace vellumbry {

using namespace fieldcoding;

// The stored texts are not always the enumerator names: formURLEncoded is "form-urlencoded" and
// multipart is "multipart-form". Renaming an enumerator leaves stored data readable; changing a
// text alters the stored form.
std::string_view rawValue(Body::Mode mode)
{
    switch (mode) {
    case Body::Mode::none:
        return "none";
    case Body::Mode::json:
        return "json";
    case Body::Mode::text:
        return "text";
    case Body::Mode::xml:
        return "xml";
    case Body::Mode::sparql:
        return "sparql";
    case Body::Mode::formURLEncoded:
        return "form-urlencoded";
    case Body::Mode::multipart:
        return "multipart-form";
    case Body::Mode::file:
        return "file";
    }
    return {};
}

std::string_view label(Body::Mode mode)
{
    switch (mode) {
    case Body::Mode::none:
        return "No Body";
    case Body::Mode::json:
        return "JSON";
    case Body::Mode::text:
        return "Text";
    case Body::Mode::xml:
        return "XML";
    case Body::Mode::sparql:
        return "SPARQL";
    case Body::Mode::formURLEncoded:
        return "Form URL-Encoded";
    case Body::Mode::multipart:
        return "Multipart Form";
    case Body::Mode::file:
        return "File";
    }
    return {};
}

// A new mode that sends `raw` has to be added here by hand, as there is no switch to let the
// compiler point out the gap.
bool isRawText(Body::Mode mode)
{
    return mode == Body::Mode::json || mode == Body::Mode::text || mode == Body::Mode::xml
        || mode == Body::Mode::sparql;
}

Body Body::json(std::string text)
{
    Body body;
    body.mode = Mode::json;
    body.raw = std::move(text);
    return body;
}

Tree Body::toJSON() const
{
    return Tree::object({
        { "mode", fieldcoding::raw(mode) },
        { "raw", text(raw) },
        { "form", list(form) },
        { "multipart", list(multipart) },
        { "files", list(files) },
    });
}

Body Body::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    Body body;
    body.mode = fields.raw<Mode>("mode");
    body.raw = fields.text("raw");
    body.form = fields.list<KeyValue>("form");
    body.multipart = fields.list<MultipartField>("multipart");
    body.files = fields.list<FileVariant>("files");
    return body;
}

bool operator==(const Body& a, const Body& b)
{
    return a.mode == b.mode && sameText(a.raw, b.raw) && a.form == b.form && a.multipart == b.multipart
        && a.files == b.files;
}

std::size_t Body::hash() const
{
    // The elements' own hash functions have to agree with their operator==, because the list
    // comparisons above rely on the latter.
    return Hasher().raw(mode).text(raw).list(form).list(multipart).list(files).result();
}

Tree GraphQLBody::toJSON() const
{
    return Tree::object({
        { "query", text(query) },
        { "variables", text(variables) },
    });
}

GraphQLBody GraphQLBody::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    GraphQLBody body;
    body.query = fields.text("query");
    body.variables = fields.text("variables");
    return body;
}

bool operator==(const GraphQLBody& a, const GraphQLBody& b)
{
    return sameText(a.query, b.query) && sameText(a.variables, b.variables);
}

std::size_t GraphQLBody::hash() const
{
    return Hasher().text(query).text(variables).result();
}

}  // namespace vellumbry
