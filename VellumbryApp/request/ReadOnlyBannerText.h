#pragma once

#include "model/APICollection.h"

#include <QString>

namespace vellumbry::app {

// Why a collection cannot be edited here, by its format; empty for a writable collection.
QString readOnlyMessage(CollectionFormat format);

} // namespace vellumbry::app
