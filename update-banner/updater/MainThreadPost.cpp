/*
 * Queues each action as a call on the application object, whichever thread posts it. Copies share
 * one flag, so closing one of them also drops what was posted through the others.
 */
#include "MainThreadPost.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vellumbry::app {

MainThreadPost::MainThreadPost()
    : open_(std::make_shared<bool>(true))
{
}

bool MainThreadPost::post(std::function<void()> action) const
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    return QMetaObject::invokeMethod(
        application,
        [open = open_, action = std::move(action)] {
            if (*open)
                action();
        },
        Qt::QueuedConnection);
}

void MainThreadPost::close() const
{
    *open_ = false;
}

} // namespace vellumbry::app
