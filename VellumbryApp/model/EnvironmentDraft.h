#pragma once

#include "model/APIEnvironment.h"

#include "base/UUID.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellumbry::app {

// What the app decides about an environment being edited in its sheet, apart from the widgets
// and the keyring: which values become secret, and which values the keyring should then hold.
namespace EnvironmentDraft {

// The values of the draft's secret rows by row id; a secret row's own value stays empty.
using SecretValues = std::map<UUID, std::string>;
// Secret values by variable name, as the keyring holds them for one environment.
using Stored = std::map<std::string, std::string>;

// The secret values of a loaded environment: each secret row's stored value by its name (empty
// when none is stored); the first row of an id keeps its value.
SecretValues load(const APIEnvironment& environment, const Stored& stored);

// Turns every plain row whose name looks secret and whose value is a literal into a secret row,
// its value moving into `values`. The names of the rows that moved, in row order.
std::vector<std::string> makeSecretLookingSecret(APIEnvironment& draft, SecretValues& values);

// What the keyring should hold for the draft: for each secret row with a name, the first of that
// name to have a non-empty value.
Stored wanted(const APIEnvironment& draft, const SecretValues& values);

// A row turned secret keeps its value in `values`; turned plain it takes it back.
void setSecret(APIEnvironment& draft, SecretValues& values, const UUID& row, bool secret);

// A new row for "Add Variable" or "Add Secret".
Variable newRow(bool secret);

} // namespace EnvironmentDraft

} // namespace vellumbry::app
