/*
 * Provides the shared steps by which model values are compared, hashed, written to JSON trees and
 * read back. Comparison and hashing form a pair: texts that compare as equal have to feed the
 * Hasher the same numbers. Decoding runs through FieldReader, whose getters fetch a member with
 * required or optional and then check its kind and convert it. A member that fails leaves as a
 * DecodeError naming its key, and enclosing readers extend the path.
 */
#include "model/FieldCoding.h"

#include <charconv>
#include <cmath>
#include <functional>

namespace vellumbry::fieldcoding {

bool sameText(std::string_view a, std::string_view b)
{
    return textEquals(a, b);
}

bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Presence is equal by now, so an absent `a` means both are absent.
    return !a || textEquals(*a, *b);
}

bool sameTexts(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t index = 0; index < a.size(); ++index) {
        if (!textEquals(a[index], b[index]))
            return false;
    }
    return true;
}

Hasher& Hasher::mix(std::size_t value)
{
    // The result depends on the order of calls, because the running seed is shifted into each
    // step. The added constant makes even a 0 count: from seed 0, mixing 0 gives the constant
    // instead of leaving 0.
    seed_ ^= value + 0x9e3779b97f4a7c15ULL + (seed_ << 6) + (seed_ >> 2);
    return *this;
}

Hasher& Hasher::bytes(std::string_view text)
{
    return mix(std::hash<std::string_view> {}(text));
}

Hasher& Hasher::text(std::string_view text)
{
    // textHash has to agree with textEquals: a hash of the bytes would separate the one-scalar and
    // two-scalar spellings of “é”, which compare as equal.
    return mix(textHash(text));
}

Hasher& Hasher::optionalText(const std::optional<std::string>& text)
{
    // Presence goes in first, so an absent text (0 alone) and an empty one (1, then its hash) take
    // different steps.
    mix(text.has_value());
    return text ? this->text(*text) : *this;
}

Hasher& Hasher::texts(const std::vector<std::string>& texts)
{
    // The length marks off this list from its neighbours; without it, {a} followed by {} would
    // hash the same as {} followed by {a}.
    mix(texts.size());
    for (const std::string& text : texts)
        this->text(text);
    return *this;
}

Hasher& Hasher::flag(bool value)
{
    return mix(value ? 1 : 0);
}

Hasher& Hasher::optionalFlag(const std::optional<bool>& value)
{
    mix(value.has_value());
    return value ? flag(*value) : *this;
}

Hasher& Hasher::number(double value)
{
    if (value == 0)
        value = 0;  // -0 equals 0, so it must hash alike
    return mix(std::hash<double> {}(value));
}

Hasher& Hasher::optionalNumber(const std::optional<double>& value)
{
    mix(value.has_value());
    return value ? number(*value) : *this;
}

Hasher& Hasher::integer(std::int64_t value)
{
    return mix(std::hash<std::int64_t> {}(value));
}

Hasher& Hasher::tree(const std::optional<Tree>& tree)
{
    mix(tree.has_value());
    return tree ? mix(tree->hash()) : *this;
}

Tree text(std::string_view text)
{
    return Tree::string(std::string(text));
}

Tree flag(bool value)
{
    return Tree::boolean(value);
}

Tree integer(std::int64_t value)
{
    return Tree(value);
}

Tree number(double value, std::string_view field)
{
    // Checked before numberText, so that an infinity or NaN never becomes a literal in the tree.
    if (!std::isfinite(value))
        throw EncodeError("The value of \u201C" + std::string(field) + "\u201D is not a finite number, so it cannot be stored.");
    return Tree::number(Tree::numberText(value));
}

Tree texts(const std::vector<std::string>& texts)
{
    Tree::Array elements;
    elements.reserve(texts.size());
    for (const std::string& element : texts)
        elements.push_back(Tree::string(element));
    return Tree::array(std::move(elements));
}

Tree embedded(const Tree& tree)
{
    return tree.encodedAsJSONString();
}

namespace {

std::string quoted(std::string_view text)
{
    return "\u201C" + std::string(text) + "\u201D";
}

const char* typeName(Tree::Kind kind)
{
    switch (kind) {
    case Tree::Kind::boolean:
        return "a Boolean";
    case Tree::Kind::number:
        return "a number";
    case Tree::Kind::string:
        return "a string";
    case Tree::Kind::array:
        return "an array";
    case Tree::Kind::object:
        return "an object";
    case Tree::Kind::null:
        return "null";
    }
    return "a value";
}

[[noreturn]] void mismatch(std::string_view key, const Tree& found, std::string_view expected)
{
    throw DecodeError("Expected " + std::string(expected) + " but found " + typeName(found.kind()) + ".", std::string(key));
}

std::string expectText(std::string_view key, const Tree& value)
{
    if (const std::string* text = value.stringValue())
        return *text;
    mismatch(key, value, "a string");
}

bool expectFlag(std::string_view key, const Tree& value)
{
    if (value.kind() == Tree::Kind::boolean)
        return *value.boolValue();
    mismatch(key, value, "true or false");
}

double expectNumber(std::string_view key, const Tree& value)
{
    if (value.kind() != Tree::Kind::number)
        mismatch(key, value, "a number");
    const std::optional<double> number = readDouble(*value.numberLiteral());
    if (!number)
        throw DecodeError(quoted(*value.numberLiteral()) + " is not a number.", std::string(key));
    // Beyond a double's range: it would read as infinity, which no JSON text can hold again.
    if (!std::isfinite(*number))
        throw DecodeError(quoted(*value.numberLiteral()) + " is out of range.", std::string(key));
    return *number;
}

Tree expectTree(std::string_view key, const Tree& value)
{
    try {
        // There are three outcomes: a decoded tree is returned, a ParseError is rethrown as a
        // DecodeError with the key, and an empty result falls through to the mismatch below.
        if (std::optional<Tree> tree = Tree::decodeFromJSONString(value))
            return std::move(*tree);
    } catch (const ParseError& error) {
        throw DecodeError(error.message(), std::string(key));
    }
    mismatch(key, value, "a string holding JSON text");
}

}  // namespace

// Keeps a reference, not a copy: the tree must outlive the reader, and also the pointers from
// optional and the references from required, which point into it.
FieldReader::FieldReader(const Tree& json) : json_(json)
{
    if (json.kind() != Tree::Kind::object)
        mismatch({}, json, "an object");
}

const Tree* FieldReader::optional(std::string_view key) const
{
    const Tree* member = json_[key];
    if (!member || member->isNull())
        return nullptr;
    return member;
}

const Tree& FieldReader::required(std::string_view key) const
{
    const Tree* member = json_[key];
    // Thrown without a path, since the message already names the key. For a row at headers[2] that
    // lacks "enabled", list adds "[2]" and then "headers", so the path stops at the row.
    if (!member)
        throw DecodeError("The key " + quoted(key) + " is missing.");
    if (member->isNull())
        throw DecodeError("The key " + quoted(key) + " is null.");
    return *member;
}

std::string FieldReader::text(std::string_view key) const
{
    return expectText(key, required(key));
}

bool FieldReader::flag(std::string_view key) const
{
    return expectFlag(key, required(key));
}

double FieldReader::number(std::string_view key) const
{
    return expectNumber(key, required(key));
}

std::int64_t FieldReader::integer(std::string_view key) const
{
    const Tree& member = required(key);
    if (member.kind() != Tree::Kind::number)
        mismatch(key, member, "an integer");
    const std::string& literal = *member.numberLiteral();
    std::int64_t value = 0;
    // Reading the digits directly keeps all 64 bits: 9007199254740993 would come back as
    // 9007199254740992 through a double. The whole literal must be used up, so "5.0" stops at the
    // point and goes on to the route below.
    const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    if (error == std::errc() && end == literal.data() + literal.size())
        return value;
    // 5.0 or 5e0 still name an integer; a fraction or a value out of range does not.
    const double number = expectNumber(key, member);
    // The upper bound is exclusive because 2^63 is exactly a double but one more than the largest
    // std::int64_t, and casting it would be undefined behaviour. The lower bound, -2^63, does fit.
    if (std::isfinite(number) && number == std::trunc(number) && number >= -9223372036854775808.0
        && number < 9223372036854775808.0)
        return static_cast<std::int64_t>(number);
    throw DecodeError(quoted(literal) + " is not an integer in range.", std::string(key));
}

std::vector<std::string> FieldReader::texts(std::string_view key) const
{
    const Tree::Array& elements = array(key);
    std::vector<std::string> values;
    values.reserve(elements.size());
    // Each element gets its own path, such as “tags[1]” for the second; one wrong element, a null
    // included, fails the whole list.
    for (std::size_t index = 0; index < elements.size(); ++index)
        values.push_back(expectText(std::string(key) + "[" + std::to_string(index) + "]", elements[index]));
    return values;
}

UUID FieldReader::uuid(std::string_view key) const
{
    const std::string value = text(key);
    if (const std::optional<UUID> uuid = UUID::parse(value))
        return *uuid;
    throw DecodeError(quoted(value) + " is not a valid UUID.", std::string(key));
}

Tree FieldReader::tree(std::string_view key) const
{
    return expectTree(key, required(key));
}

std::vector<Tree> FieldReader::trees(std::string_view key) const
{
    const Tree::Array& elements = array(key);
    std::vector<Tree> values;
    values.reserve(elements.size());
    for (std::size_t index = 0; index < elements.size(); ++index)
        values.push_back(expectTree(std::string(key) + "[" + std::to_string(index) + "]", elements[index]));
    return values;
}

const Tree::Array& FieldReader::array(std::string_view key) const
{
    const Tree& member = required(key);
    if (const Tree::Array* elements = member.arrayValue())
        return *elements;
    mismatch(key, member, "an array");
}

// Being defined here, it can use the file-local quoted, which the raw template in the header
// cannot reach.
std::string FieldReader::unknownRawValue(std::string_view value)
{
    return quoted(value) + " is not one of the known values.";
}

std::optional<std::string> FieldReader::optionalText(std::string_view key) const
{
    // nullopt stands for missing and null alike; an empty string counts as present.
    const Tree* member = optional(key);
    if (!member)
        return std::nullopt;
    return expectText(key, *member);
}

std::optional<bool> FieldReader::optionalFlag(std::string_view key) const
{
    const Tree* member = optional(key);
    if (!member)
        return std::nullopt;
    return expectFlag(key, *member);
}

std::optional<double> FieldReader::optionalNumber(std::string_view key) const
{
    const Tree* member = optional(key);
    if (!member)
        return std::nullopt;
    return expectNumber(key, *member);
}

std::optional<Tree> FieldReader::optionalTree(std::string_view key) const
{
    const Tree* member = optional(key);
    if (!member)
        return std::nullopt;
    return expectTree(key, *member);
}

}  // namespace vellumbry::fieldcoding
