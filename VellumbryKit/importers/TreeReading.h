#pragma once

#include "model/Tree.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

// How the importers read outside documents: a member of the wrong kind counts as absent and
// takes the reader's default, so nothing here fails.
namespace vellumbry::reading {

// The first member with this key; nothing for an absent value or one that is not an object.
inline const Tree* member(const Tree* value, std::string_view key)
{
    return value ? (*value)[key] : nullptr;
}

// A scalar's text (a bool as "true" or "false", a number as written); nothing otherwise.
inline std::optional<std::string> text(const Tree* value)
{
    return value ? value->scalarText() : std::nullopt;
}

inline std::string text(const Tree* value, std::string_view fallback)
{
    std::optional<std::string> found = text(value);
    return found ? std::move(*found) : std::string(fallback);
}

// Set only by true or by a string reading "true" in any letter case.
inline bool isSet(const Tree* value)
{
    return value && value->boolValue() == true;
}

// The elements of an array; none for anything else.
inline std::span<const Tree> elements(const Tree* value)
{
    const Tree::Array* array = value ? value->arrayValue() : nullptr;
    return array ? std::span<const Tree>(*array) : std::span<const Tree>();
}

// The members of an object; none for anything else.
inline std::span<const Tree::Pair> members(const Tree* value)
{
    const Tree::Object* pairs = value ? value->pairs() : nullptr;
    return pairs ? std::span<const Tree::Pair>(*pairs) : std::span<const Tree::Pair>();
}

inline bool isObject(const Tree* value)
{
    return value && value->kind() == Tree::Kind::object;
}

inline bool isArray(const Tree* value)
{
    return value && value->kind() == Tree::Kind::array;
}

} // namespace vellumbry::reading
