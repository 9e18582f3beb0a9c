#pragma once

#include "mcp/MCPForm.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellumbry::app {

// One field's edit of a tool call's arguments text, made in place: only the text of that
// member's value changes (or the member is added after the last one, or removed with its
// comma), so every other member, its spacing and its line breaks stay byte for byte as the
// user wrote them. What the typed text becomes is the form's rule (MCPForm::setting).
struct MCPArgumentEdit {
    // The new arguments text; none when the typed text doesn't fit the field's kind or the
    // arguments are not a JSON object. Blank arguments become the form's own indented object.
    static std::optional<std::string> setting(
        const MCPField& field, std::string_view typed, std::string_view arguments);
};

} // namespace vellumbry::app
