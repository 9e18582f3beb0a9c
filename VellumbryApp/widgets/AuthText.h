#pragma once

#include "model/Auth.h"

#include <QString>

#include <optional>
#include <vector>

namespace vellumbry::app {

// What the auth editor decides: which modes its picker offers, their titles, and the sentences
// it shows for an inherited auth and for one it cannot send.
namespace AuthText {

// Inherit (when allowed), No Auth, Bearer Token, Basic Auth, API Key, Digest Auth, and the
// unsupported kind only while the auth is of that kind: it can be kept but not chosen.
std::vector<Auth::Mode> modes(Auth::Mode current, bool allowsInherit);
// The picker's title of a mode; the unsupported kind goes by the type written in its file.
QString modeTitle(Auth::Mode mode, const Auth& auth);

// The inherited auth in a few words. A literal bearer token is never shown; a {{name}} is.
QString summary(const std::optional<Auth>& inherited);
// "Uses the folder’s or collection’s auth: Basic, alice."
QString inheritSentence(const std::optional<Auth>& inherited);
QString unsupportedSentence(const Auth& auth);

} // namespace AuthText

} // namespace vellumbry::app
