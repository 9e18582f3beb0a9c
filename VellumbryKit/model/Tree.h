#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vellumbry {

// The error of the JSON and YAML readers; what() is the sentence shown to the user.
class ParseError : public std::runtime_error {
public:
    explicit ParseError(const std::string& message) : std::runtime_error(message) { }
    std::string message() const { return what(); }
    friend bool operator==(const ParseError& a, const ParseError& b) { return a.message() == b.message(); }
};

// The one in-memory form of a JSON or YAML document. Numbers keep the literal text they
// were read with; objects keep their members in document order, duplicate keys included.
class Tree {
public:
    struct Pair;
    using Array = std::vector<Tree>;
    using Object = std::vector<Pair>;
    struct Number {
        std::string text;
    };
    enum class Kind { null, boolean, number, string, array, object };

    Tree() = default;  // null
    static Tree null();
    static Tree boolean(bool value);
    static Tree number(std::string text);
    static Tree string(std::string text);
    static Tree array(Array elements);
    static Tree object(Object pairs);
    // An object of the pairs whose value is present, in the given order.
    static Tree objectCompacting(std::vector<std::pair<std::string, std::optional<Tree>>> pairs);
    explicit Tree(std::int64_t integer);  // a number holding the integer's decimal text

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // On an object, the value of the first pair with this key; nullptr otherwise.
    const Tree* operator[](std::string_view key) const;
    Tree* operator[](std::string_view key);
    // On an object: replaces the first pair's value (or removes it with nullopt), or appends
    // a new last pair. On any other case nothing changes.
    void setValue(std::optional<Tree> value, std::string_view key);

    std::optional<std::string> scalarText() const;
    const std::string* stringValue() const;
    std::optional<bool> boolValue() const;
    std::optional<double> doubleValue() const;
    std::optional<std::int64_t> intValue() const;
    const Array* arrayValue() const;
    Array* arrayValue();
    const Object* pairs() const;
    Object* pairs();
    // The literal text of a number; nullptr for every other case.
    const std::string* numberLiteral() const;

    // The text of a double: integral values below 1e15 without fraction, else the shortest
    // text that reads back as the same double.
    static std::string numberText(double value);
    // The JSON string literal of a text, as the JSON writer prints strings.
    static std::string quotedJSON(std::string_view text);

    // JSON text (our own reader and writer).
    static Tree parseJSON(std::string_view text);
    // Bytes from outside: decoded as UTF-8 with every ill-formed sequence replaced by U+FFFD
    // first, so error offsets count the bytes of that text.
    static Tree parseJSONData(std::string_view bytes);
    std::string jsonString(bool pretty = false) const;
    void writeJSON(std::string& out, int level, bool compact) const;

    // A Tree stored inside another JSON-coded record: one JSON string holding the one-line
    // JSON text, never a nested object.
    Tree encodedAsJSONString() const;
    // Reads such a field back. Nullopt when the field is not a string (the record's decoder
    // reports the type mismatch); ParseError when its content is not JSON.
    static std::optional<Tree> decodeFromJSONString(const Tree& field);

    // YAML text.
    static Tree parseYAML(std::string_view text);
    std::string yamlText() const;

    friend bool operator==(const Tree& a, const Tree& b);
    friend bool operator!=(const Tree& a, const Tree& b) { return !(a == b); }
    std::size_t hash() const;

private:
    // The alternatives follow Kind's order; null first, so a default Tree is null.
    std::variant<std::monostate, bool, Number, std::string, Array, Object> value_;
};

struct Tree::Pair {
    std::string key;
    Tree value;

    friend bool operator==(const Pair& a, const Pair& b);
    friend bool operator!=(const Pair& a, const Pair& b) { return !(a == b); }
    std::size_t hash() const;
};

inline Tree Tree::null()
{
    return {};
}

// The double-reading rule: not empty, no leading white space or NUL, and strtod in the
// C locale consumes the whole text.
std::optional<double> readDouble(std::string_view text);

}  // namespace vellumbry

template <> struct std::hash<vellumbry::Tree> {
    std::size_t operator()(const vellumbry::Tree& tree) const { return tree.hash(); }
};
