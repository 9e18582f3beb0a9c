#pragma once

#include "storage/FieldMerge.h"

#include <string>
#include <vector>

namespace vellumbry::app {

// The words of the questions asked when an edit meets its file changed outside the app: the same
// for a request's edit kept aside and for a sheet's save.
namespace MergeQuestion {

// What a question does not show: a literal under any name the app keeps secret.
FieldMerge::Hides hidesSecrets();

// "URL: yours https://api.test/profile/x, the file’s https://api.test/profile". A value of
// several lines shows its first, a long one its start, each followed by "…".
std::string line(const FieldConflict& conflict);
// The paragraph naming each field both changed, one per line; empty when there is none.
std::string bothChanged(const std::vector<FieldConflict>& conflicts);
// The paragraph naming each secret field only the user's edit changed (`editedAlone` of the
// merge), one per line as "Token: a secret value": giving the edit up gives up values no question
// shows. Empty when there is none; `also` when it follows the fields both changed.
std::string secretsEdited(const std::vector<FieldConflict>& editedAlone, bool also);
// What the two answers to a changed file do.
inline constexpr std::string_view choices
    = "Keep My Version saves your changes with the file\u2019s other changes; Keep the File\u2019s Version gives up "
      "your edit.";

// What a kept edit read back without its secrets says.
inline constexpr std::string_view secretsNotKept
    = "Secret values of your edit weren\u2019t kept: the keyring didn\u2019t give them back. Where your edit had one, "
      "the file\u2019s value stays, and Vellumbry saves none in its place.";

} // namespace MergeQuestion

} // namespace vellumbry::app
