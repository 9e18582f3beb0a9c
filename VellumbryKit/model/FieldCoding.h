#pragma once

// Helpers shared by the model values' JSON forms, equality and hashing. The JSON forms are
// built as Tree values: one object per value, keys equal to the field names.

#include "base/UUID.h"
#include "base/UnicodeText.h"
#include "model/DecodeError.h"
#include "model/RawValue.h"
#include "model/Tree.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumbry::fieldcoding {

// --- Equality: texts compare as canonically equivalent Unicode. ---

bool sameText(std::string_view a, std::string_view b);
bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b);
bool sameTexts(const std::vector<std::string>& a, const std::vector<std::string>& b);

// --- Hashing, consistent with the equality above. ---

class Hasher {
public:
    Hasher& text(std::string_view text);
    Hasher& optionalText(const std::optional<std::string>& text);
    Hasher& texts(const std::vector<std::string>& texts);
    Hasher& flag(bool value);
    Hasher& optionalFlag(const std::optional<bool>& value);
    Hasher& number(double value);  // 0 and -0 alike
    Hasher& optionalNumber(const std::optional<double>& value);
    Hasher& integer(std::int64_t value);
    Hasher& tree(const std::optional<Tree>& tree);
    Hasher& mix(std::size_t value);
    template <typename Enum> Hasher& raw(Enum value) { return bytes(rawValue(value)); }
    template <typename Value> Hasher& list(const std::vector<Value>& values)
    {
        mix(values.size());
        for (const Value& value : values)
            mix(value.hash());
        return *this;
    }

    std::size_t result() const { return seed_; }

private:
    Hasher& bytes(std::string_view text);
    std::size_t seed_ = 0;
};

// --- Encoding. ---

Tree text(std::string_view text);
Tree flag(bool value);
Tree integer(std::int64_t value);
// Throws EncodeError naming `field` when the value is not finite: JSON has no text for it.
Tree number(double value, std::string_view field);
Tree texts(const std::vector<std::string>& texts);
// A tree is stored as one JSON string holding its one-line JSON text.
Tree embedded(const Tree& tree);
template <typename Enum> Tree raw(Enum value)
{
    return text(rawValue(value));
}
template <typename Value> Tree list(const std::vector<Value>& values)
{
    Tree::Array elements;
    elements.reserve(values.size());
    for (const Value& value : values)
        elements.push_back(value.toJSON());
    return Tree::array(std::move(elements));
}

// --- Decoding: reads the members of one JSON object by name; unknown members are ignored. ---

class FieldReader {
public:
    // Throws DecodeError unless `json` is an object.
    explicit FieldReader(const Tree& json);

    // Required members: missing or null throws DecodeError, and so does a wrong JSON type.
    const Tree& required(std::string_view key) const;
    std::string text(std::string_view key) const;
    bool flag(std::string_view key) const;
    double number(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    std::vector<std::string> texts(std::string_view key) const;
    UUID uuid(std::string_view key) const;
    Tree tree(std::string_view key) const;  // an embedded tree
    std::vector<Tree> trees(std::string_view key) const;
    template <typename Enum> Enum raw(std::string_view key) const
    {
        const std::string value = text(key);
        if (const std::optional<Enum> found = fromRawValue<Enum>(value))
            return *found;
        throw DecodeError(unknownRawValue(value), std::string(key));
    }
    template <typename Value> Value value(std::string_view key) const
    {
        const Tree& member = required(key);
        try {
            return Value::fromJSON(member);
        } catch (const DecodeError& error) {
            throw error.inside(key);
        }
    }
    template <typename Value> std::vector<Value> list(std::string_view key) const
    {
        const Tree::Array& elements = array(key);
        std::vector<Value> values;
        values.reserve(elements.size());
        for (std::size_t index = 0; index < elements.size(); ++index) {
            try {
                values.push_back(Value::fromJSON(elements[index]));
            } catch (const DecodeError& error) {
                throw error.inside("[" + std::to_string(index) + "]").inside(key);
            }
        }
        return values;
    }

    // Optional members: missing or null gives no value; a wrong JSON type still throws.
    const Tree* optional(std::string_view key) const;
    std::optional<std::string> optionalText(std::string_view key) const;
    std::optional<bool> optionalFlag(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    std::optional<Tree> optionalTree(std::string_view key) const;

private:
    const Tree::Array& array(std::string_view key) const;
    static std::string unknownRawValue(std::string_view value);
    const Tree& json_;
};

}  // namespace vellumbry::fieldcoding
