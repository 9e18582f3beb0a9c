#pragma once

#include <QString>

namespace vellumbry::app {

// The quick reference of the objects that scripts and tests can use: shown, never parsed.
QString scriptAPIReference();

} // namespace vellumbry::app
