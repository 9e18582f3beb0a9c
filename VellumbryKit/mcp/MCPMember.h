#pragma once

#include "model/Tree.h"

#include <optional>
#include <string>
#include <string_view>

// The lenient member reading every MCP answer reader shares.
namespace vellumbry::mcpmember {

// The scalar text of the first member with this key; none when the value is not an object,
// the member is missing, or it is an array, an object or null.
inline std::optional<std::string> text(const Tree& json, std::string_view key)
{
    const Tree* member = json[key];
    return member ? member->scalarText() : std::nullopt;
}

inline std::string text(const Tree& json, std::string_view key, std::string_view fallback)
{
    return text(json, key).value_or(std::string(fallback));
}

// The first member with this key whatever its kind.
inline std::optional<Tree> any(const Tree& json, std::string_view key)
{
    const Tree* member = json[key];
    return member ? std::optional<Tree>(*member) : std::nullopt;
}

} // namespace vellumbry::mcpmember
