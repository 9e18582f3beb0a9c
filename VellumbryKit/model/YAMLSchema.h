#pragma once

#include <string_view>

namespace vellumbry {

// The YAML 1.2 core schema: the tag a plain, untagged scalar resolves to. Yes, no, on, off,
// dates and underscored numbers are strings.
class YAMLSchema {
public:
    enum class Tag { boolean, integer, floating, null, string };

    static Tag resolvePlain(std::string_view text);
    // What an explicit tag stands for; any tag other than the four core ones is a string.
    static Tag resolveExplicit(std::string_view tag);

    static bool isBool(std::string_view text);
    static bool isInt(std::string_view text);
    static bool isFloat(std::string_view text);
    static bool isNull(std::string_view text);
};

}  // namespace vellumbry
