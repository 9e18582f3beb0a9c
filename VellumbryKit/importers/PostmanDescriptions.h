#pragma once

#include "model/APIRequest.h"
#include "model/RequestRows.h"
#include "model/Tree.h"

#include <optional>
#include <string>

// The descriptions Postman gives rows. Headers, parameters and form rows keep theirs in the
// model; a variable and a form-data row have no field for one, but their entries in the
// collection's files do: there the description waits in the form the files give it, and the
// writer puts it back for as long as the row is unchanged.
namespace vellumbry::Postman {

// A `description` value's text: a string, or an object's `content`; none when empty.
std::optional<std::string> rowDescription(const Tree* description);

// Keeps the description with the variable, in the entry that its file will hold.
void keepDescription(Variable& variable, const Tree* description);

// Keeps the descriptions of a multipart body's `formdata` rows in the request's source, which
// it makes from the finished request: call it once nothing else changes the request.
void keepFormDataDescriptions(APIRequest& request, const Tree* formdata);

} // namespace vellumbry::Postman
