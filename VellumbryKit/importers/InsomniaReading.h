#pragma once

#include "importers/TreeReading.h"
#include "model/Tree.h"

#include <cmath>
#include <optional>
#include <string_view>

// How the Insomnia importer reads a document: the importers' shared readings (the first member
// with a key, its text) and the few of its own: a member's number, its flags, a resource's type.
namespace vellumbry::Insomnia::reading {

using vellumbry::reading::elements;
using vellumbry::reading::isObject;
using vellumbry::reading::member;
using vellumbry::reading::text;

inline const Tree* member(const Tree& value, std::string_view key)
{
    return value[key];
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
    return vellumbry::reading::isSet(value);
}

// An "enabled"-style flag: cleared only when it reads false.
inline bool readsFalse(const Tree* value)
{
    return value && value->boolValue() == false;
}

// The text of a resource's first "_type" member, compared whole.
inline bool hasType(const Tree& resource, std::string_view type)
{
    return isObject(&resource) && text(member(resource, "_type")) == type;
}

} // namespace vellumbry::Insomnia::reading
