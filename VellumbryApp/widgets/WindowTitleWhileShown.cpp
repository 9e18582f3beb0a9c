/*
 * Swaps the window's title for the page's between show and hide; `titled_` marks that a saved
 * title is waiting to be put back.
 */
#include "WindowTitleWhileShown.h"

#include <QWidget>

namespace vellumbry::app {

void WindowTitleWhileShown::shown(const QString& title)
{
    // A repeated show must not save the page's title as the window's own.
    if (titled_ || page_.window() == &page_)
        return;
    titled_ = true;
    windowTitle_ = page_.window()->windowTitle();
    retitle(title);
}

void WindowTitleWhileShown::retitle(const QString& title)
{
    if (titled_ && page_.window() != &page_)
        page_.window()->setWindowTitle(title.isEmpty() ? windowTitle_ : title);
}

void WindowTitleWhileShown::hidden()
{
    if (!titled_ || page_.window() == &page_)
        return;
    titled_ = false;
    page_.window()->setWindowTitle(windowTitle_);
}

} // namespace vellumbry::app
