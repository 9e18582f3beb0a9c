#pragma once

#include "model/RawValue.h"
#include "model/RequestRows.h"
#include "model/Tree.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// The body of an HTTP request in all its forms at once: changing `mode` loses nothing, and
// only the part that `mode` names is sent.
struct Body {
    enum class Mode { none, json, text, xml, sparql, formURLEncoded, multipart, file };

    Mode mode = Mode::none;
    std::string raw;  // the text of the json, text, xml and sparql modes
    std::vector<KeyValue> form;
    std::vector<MultipartField> multipart;
    std::vector<FileVariant> files;

    // A body of mode json holding the given text.
    static Body json(std::string text);

    Tree toJSON() const;
    static Body fromJSON(const Tree& json);  // throws DecodeError

    friend bool operator==(const Body& a, const Body& b);
    std::size_t hash() const;
};

// "none", "json", "text", "xml", "sparql", "form-urlencoded", "multipart-form", "file"
std::string_view rawValue(Body::Mode mode);
// "No Body", "JSON", "Text", "XML", "SPARQL", "Form URL-Encoded", "Multipart Form", "File"
std::string_view label(Body::Mode mode);
// True for the modes that send `raw`: json, text, xml, sparql.
bool isRawText(Body::Mode mode);
template <> struct EnumCases<Body::Mode> {
    static constexpr std::array all { Body::Mode::none, Body::Mode::json, Body::Mode::text, Body::Mode::xml,
        Body::Mode::sparql, Body::Mode::formURLEncoded, Body::Mode::multipart, Body::Mode::file };
};

// The query and variables of a GraphQL request.
struct GraphQLBody {
    std::string query;
    std::string variables;  // JSON text

    Tree toJSON() const;
    static GraphQLBody fromJSON(const Tree& json);  // throws DecodeError

    friend bool operator==(const GraphQLBody& a, const GraphQLBody& b);
    std::size_t hash() const;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::Body> {
    std::size_t operator()(const vellumbry::Body& value) const { return value.hash(); }
};
template <> struct std::hash<vellumbry::GraphQLBody> {
    std::size_t operator()(const vellumbry::GraphQLBody& value) const { return value.hash(); }
};
