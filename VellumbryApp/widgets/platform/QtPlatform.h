#pragma once

#include "Platform.h"

#include <functional>

class QWidget;

namespace vellumbry::app {

// The desktop the app model runs on: Qt timers, dialogs and desktop services, the user's trash
// and the system clock. `window` gives the window that panels belong to.
Platform makeQtPlatform(std::function<QWidget*()> window);

} // namespace vellumbry::app
