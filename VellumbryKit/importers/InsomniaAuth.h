#pragma once

#include "importers/InsomniaTally.h"
#include "model/Auth.h"
#include "model/Tree.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellumbry::Insomnia {

// An "authentication" member as our auth, its fields passed through the template conversion.
// Nothing when the member is not an object with a non-empty "type": the caller's default applies
// (inherit for a request, none for a folder). Types without a counterpart become No Auth with a
// note naming the owner; an API key sent as a cookie becomes a Cookie header, also with a note.
std::optional<Auth> auth(const Tree* authentication, std::string_view owner, Tally& tally);

// The converted text of the first member with this key; empty when it is missing or not a scalar.
std::string authField(std::string_view key, const Tree& authentication, Tally& tally);

// The label of an Insomnia auth type in notes: "OAuth 2.0" for "oauth2" and so on; the type
// text itself for types without a label.
std::string authTypeName(std::string_view type);

} // namespace vellumbry::Insomnia
