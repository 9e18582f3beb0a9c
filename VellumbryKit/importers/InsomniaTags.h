#pragma once

#include "importers/InsomniaTally.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellumbry::Insomnia {

// Rewrites Insomnia's template syntax into ours: {{ _.name }} and {{ _['name'] }} become {{name}},
// and the uuid and now tags become dynamic values. Every other tag, and every reference that has
// no variable path, stays in the text as written and is counted. An opener without its closer
// leaves the rest of the text as it is, uncounted.
std::string convertTemplates(std::string_view text, Tally& tally);

// The variable path of the trimmed inner text of a {{ … }} reference ("_.a['b c'].d" gives
// "a.b c.d"); nothing when it isn't one.
std::optional<std::string> variablePath(std::string_view inner);

// Our text for the trimmed inner text of a {% … %} tag; nothing when the tag has no counterpart.
std::optional<std::string> convertTag(std::string_view inner);

} // namespace vellumbry::Insomnia
