/*
 * Puts the platform together in one expression: the window getter moves into the dialogs, and the
 * clock lambda reads the time at each call.
 */
#include "QtPlatform.h"

#include "QtDesktop.h"
#include "QtDialogs.h"
#include "QtTimers.h"

namespace vellumbry::app {

Platform makeQtPlatform(std::function<QWidget*()> window)
{
    return Platform { std::make_shared<QtTimers>(), std::make_shared<QtDialogs>(std::move(window)),
        std::make_shared<QtDesktop>(), Trash::home(), [] { return std::chrono::system_clock::now(); } };
}

} // namespace vellumbry::app
