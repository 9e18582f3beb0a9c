#pragma once

#include "building/DraftRequest.h"
#include "pipeline/ScriptState.h"

namespace vellumbry {

// Writes what the before-request scripts left in the state's request back into the draft that
// is then interpolated and built: method (upper-cased), URL, headers (entries that are not
// [name, value] pairs dropped) and, when the scripts changed it, the body in the form the
// draft's body part takes. Nothing here fails: text that does not parse as the JSON a form or
// GraphQL body needs leaves the body as it was. The view is made by
// `ScriptRequest(const DraftRequest&)`.
void applyScriptRequest(const ScriptState& state, DraftRequest& draft);

} // namespace vellumbry
