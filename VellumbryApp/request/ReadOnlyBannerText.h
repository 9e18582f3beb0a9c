#pragma once

#include "model/APICollection.h"

#include <QString>

#include <optional>
#include <string>

namespace vellumbry::app {

// Why a collection cannot be edited here, by its format or its root file's problem (the problem
// line of an opencollection.yml that does not read); empty for a writable collection.
QString readOnlyMessage(CollectionFormat format, const std::optional<std::string>& rootProblem = std::nullopt);

} // namespace vellumbry::app
