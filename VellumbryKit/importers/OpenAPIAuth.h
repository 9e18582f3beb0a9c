#pragma once

#include "model/Auth.h"
#include "model/Tree.h"

#include <optional>
#include <string>
#include <vector>

namespace vellumbry::OpenAPI {

// The auth for a `security` requirement list, from its first requirement's first scheme in the
// given container (components.securitySchemes, or Swagger's securityDefinitions). Credentials
// are never taken from the document: the auth holds {{token}}, {{username}}, {{password}},
// {{apiKey}} or {{accessToken}}. Nothing when `security` is not a list; No Auth for an empty
// requirement or a scheme the container lacks; No Auth and a note for a scheme type we can't send.
// Further schemes of that requirement, needed at the same time, are named in one note.
std::optional<Auth> auth(const Tree* security, const Tree* schemes, const Tree& root, std::vector<std::string>& notes);

} // namespace vellumbry::OpenAPI
