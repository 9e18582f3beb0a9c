#pragma once

#include "model/Tree.h"

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// How the Insomnia importer reads a document: the first member with a key, its text, its number.
// A member of the wrong kind counts as absent and the reader's fallback applies; nothing here fails.
namespace vellumbry::Insomnia::reading {

// The first member with this key; nothing when the value is absent or not an object.
inline const Tree* member(const Tree* value, std::string_view key)
{
    return value ? (*value)[key] : nullptr;
}

inline const Tree* member(const Tree& value, std::string_view key)
{
    return value[key];
}

// A scalar's text: a bool as "true" or "false", a number as written, a string as itself.
inline std::optional<std::string> text(const Tree* value)
{
    return value ? value->scalarText() : std::nullopt;
}

inline std::string text(const Tree* value, std::string_view fallback)
{
    std::optional<std::string> found = text(value);
    return found ? std::move(*found) : std::string(fallback);
}

// A string parsed whole as a C-locale floating-point number, or a number's literal with its "_"
// removed, parsed the same way. NaN is no number: it has no place in an order.
inline std::optional<double> number(const Tree* value)
{
    if (!value)
        return std::nullopt;
    const std::optional<double> parsed = value->doubleValue();
    if (parsed && std::isnan(*parsed))
        return std::nullopt;
    return parsed;
}

// A "disabled"-style flag: set only when it reads true (a bool, or "true" in any letter case).
inline bool readsTrue(const Tree* value)
{
    return value && value->boolValue() == true;
}

// An "enabled"-style flag: cleared only when it reads false.
inline bool readsFalse(const Tree* value)
{
    return value && value->boolValue() == false;
}

inline bool isObject(const Tree* value)
{
    return value && value->kind() == Tree::Kind::object;
}

// The elements of an array; none for anything else.
inline std::span<const Tree> elements(const Tree* value)
{
    const Tree::Array* array = value ? value->arrayValue() : nullptr;
    return array ? std::span<const Tree>(*array) : std::span<const Tree>();
}

// The text of a resource's first "_type" member, compared whole.
inline bool hasType(const Tree& resource, std::string_view type)
{
    return isObject(&resource) && text(member(resource, "_type")) == type;
}

}  // namespace vellumbry::Insomnia::reading
