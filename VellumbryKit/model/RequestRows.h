#pragma once

#include "base/UUID.h"
#include "model/RawValue.h"
#include "model/Tree.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// The rows that make up the lists of a request, of defaults, of an environment and of a body.
// Each row carries a random `id` that identifies it while its list is edited; the id is not
// content: equality and hashing leave it out, and the collection files never store it. The
// JSON form (toJSON/fromJSON) does carry it.

// A name/value row with an enabled switch: headers, form fields, MCP server environment.
struct KeyValue {
    UUID id = UUID::random();
    std::string name;
    std::string value;
    bool enabled = true;
    std::optional<std::string> description;

    KeyValue() = default;
    KeyValue(std::string name, std::string value, bool enabled = true,
        std::optional<std::string> description = std::nullopt);

    Tree toJSON() const;
    static KeyValue fromJSON(const Tree& json);  // throws DecodeError

    friend bool operator==(const KeyValue& a, const KeyValue& b);
    std::size_t hash() const;  // name, value, enabled
};

// A URL parameter: a query item, or the value of a `:name` segment of the path.
struct Param {
    enum class Kind { query, path };

    UUID id = UUID::random();
    std::string name;
    std::string value;
    Kind kind = Kind::query;
    bool enabled = true;
    std::optional<std::string> description;

    Param() = default;
    Param(std::string name, std::string value, Kind kind = Kind::query, bool enabled = true,
        std::optional<std::string> description = std::nullopt);

    Tree toJSON() const;
    static Param fromJSON(const Tree& json);

    friend bool operator==(const Param& a, const Param& b);
    std::size_t hash() const;  // name, value, kind
};

std::string_view rawValue(Param::Kind kind);  // "query", "path"
template <> struct EnumCases<Param::Kind> {
    static constexpr std::array all { Param::Kind::query, Param::Kind::path };
};

// A variable of a request, folder, collection or environment, referenced as {{name}}.
struct Variable {
    UUID id = UUID::random();
    std::string name;
    std::string value;
    bool enabled = true;
    bool secret = false;
    // The entry exactly as read from a collection file, with the name and value read from it;
    // absent for a variable made in the app. They let a writer put an unchanged entry back as it
    // was, and take no part in equality or hashing.
    std::optional<Tree> raw;
    std::optional<std::string> rawName;
    std::optional<std::string> rawValue;

    Variable() = default;
    Variable(std::string name, std::string value, bool enabled = true, bool secret = false);

    Tree toJSON() const;
    static Variable fromJSON(const Tree& json);

    friend bool operator==(const Variable& a, const Variable& b);  // name, value, enabled, secret
    std::size_t hash() const;  // name, value
};

// One field of a multipart form body: a text value, or one part per listed file.
struct MultipartField {
    UUID id = UUID::random();
    std::string name;
    bool isFile = false;
    std::string value;
    std::vector<std::string> files;  // a relative path is taken from the collection folder
    std::optional<std::string> contentType;  // absent: chosen from the file name when built
    bool enabled = true;
    std::optional<std::string> fileName;  // announced instead of each file's own name
    std::optional<bool> asText;  // true: each file goes out as a part without a file name

    MultipartField() = default;
    // Note the argument order: value and files come before isFile.
    MultipartField(std::string name, std::string value, std::vector<std::string> files = {}, bool isFile = false,
        std::optional<std::string> contentType = std::nullopt, bool enabled = true,
        std::optional<std::string> fileName = std::nullopt, std::optional<bool> asText = std::nullopt);

    Tree toJSON() const;
    static MultipartField fromJSON(const Tree& json);

    friend bool operator==(const MultipartField& a, const MultipartField& b);
    std::size_t hash() const;  // name, value, files
};

// One candidate file of a file body.
struct FileVariant {
    UUID id = UUID::random();
    std::string path;  // a relative path is taken from the collection folder
    std::string contentType;
    bool selected = false;
    // Carriage returns and line feeds are left out of the file's bytes, as curl does for a
    // body read with -d @file.
    bool stripLineBreaks = false;

    FileVariant() = default;
    FileVariant(std::string path, std::string contentType, bool selected = false);

    Tree toJSON() const;
    static FileVariant fromJSON(const Tree& json);

    friend bool operator==(const FileVariant& a, const FileVariant& b);
    std::size_t hash() const;  // path
};

// The shape shared by headers, parameters and variables, so one row editor serves them all.
template <typename Row>
concept EditableRow = requires(Row row) {
    { row.id } -> std::convertible_to<UUID>;
    { row.name } -> std::convertible_to<std::string>;
    { row.value } -> std::convertible_to<std::string>;
    { row.enabled } -> std::convertible_to<bool>;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::KeyValue> {
    std::size_t operator()(const vellumbry::KeyValue& row) const { return row.hash(); }
};
template <> struct std::hash<vellumbry::Param> {
    std::size_t operator()(const vellumbry::Param& row) const { return row.hash(); }
};
template <> struct std::hash<vellumbry::Variable> {
    std::size_t operator()(const vellumbry::Variable& row) const { return row.hash(); }
};
template <> struct std::hash<vellumbry::MultipartField> {
    std::size_t operator()(const vellumbry::MultipartField& row) const { return row.hash(); }
};
template <> struct std::hash<vellumbry::FileVariant> {
    std::size_t operator()(const vellumbry::FileVariant& row) const { return row.hash(); }
};
