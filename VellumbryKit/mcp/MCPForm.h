#pragma once

#include "model/RawValue.h"
#include "model/Tree.h"

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// One field of the tool-argument form, made from one property of the tool's input schema.
// Identified in lists by its name.
struct MCPField {
    // How the field's text becomes JSON.
    enum class Kind { string, number, integer, boolean, json };

    std::string name;
    Kind kind = Kind::json;
    std::optional<std::string> description;
    bool required = false;
    // The property's allowed string values, in order; empty when free.
    std::vector<std::string> options;

    MCPField() = default;
    MCPField(std::string name, Kind kind, std::optional<std::string> description, bool required,
        std::vector<std::string> options);
    // From a property's schema; a schema that is not an object gives a json field.
    MCPField(std::string name, const Tree& schema, const std::set<std::string>& requiredNames);

    friend bool operator==(const MCPField&, const MCPField&) = default;
    std::size_t hash() const;
};

std::string_view rawValue(MCPField::Kind kind); // "string", "number", "integer", "boolean", "json"
template <> struct EnumCases<MCPField::Kind> {
    static constexpr std::array all { MCPField::Kind::string, MCPField::Kind::number, MCPField::Kind::integer,
        MCPField::Kind::boolean, MCPField::Kind::json };
};

// The form over a tool call's arguments text. The text stays the one source of truth: each
// function reads it or returns a new one, and nothing is kept between calls.
struct MCPForm {
    // Required fields first, each group in property order.
    static std::vector<MCPField> fields(const Tree& inputSchema);
    // An empty object for blank text. Throws ParseError for text that is not JSON, or not an object.
    static Tree parseArguments(std::string_view text);
    // The text a field shows; empty when the member is absent or the arguments don't parse.
    static std::string value(const MCPField& field, std::string_view arguments);
    // The arguments text after one field's edit, as indented JSON; none when the edit can't be
    // applied (a text the field's kind can't read, or arguments that don't parse).
    static std::optional<std::string> setting(const MCPField& field, std::string_view text, std::string_view arguments);
    // An object with a placeholder for each required argument, as indented JSON.
    static std::string requiredSkeleton(const Tree& inputSchema);
};

} // namespace vellumbry
