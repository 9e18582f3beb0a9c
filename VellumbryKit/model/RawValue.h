#pragma once

#include <optional>
#include <string_view>

namespace vellumbry {

// The cases of an enumeration in declaration order. Each enumeration of the model specialises
// this next to its `rawValue` overload.
template <typename Enum> struct EnumCases;

template <typename Enum> constexpr const auto& allCases()
{
    return EnumCases<Enum>::all;
}

// The case whose raw text equals `text` exactly (case-sensitive); no value for any other text.
template <typename Enum> std::optional<Enum> fromRawValue(std::string_view text)
{
    for (const Enum value : EnumCases<Enum>::all) {
        if (rawValue(value) == text)
            return value;
    }
    return std::nullopt;
}

}  // namespace vellumbry
