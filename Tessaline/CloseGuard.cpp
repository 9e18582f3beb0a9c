/*
 * Vetoes a window's close by passing its close events through one predicate. The menu path asks
 * first, then closes with the window recorded in `allowed_`, so the filter lets that one event
 * through without asking again.
 */
#include "CloseGuard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QWidget>

namespace tessaline {

CloseGuard::CloseGuard(QObject* parent)
    : QObject(parent)
{
}

void CloseGuard::attach(QWidget* window)
{
    main_ = window;
    if (window->property("tessalineGuarded").toBool())
        return;
    window->setProperty("tessalineGuarded", true);
    window->installEventFilter(this);
}

bool CloseGuard::closeIfAllowed(QWidget* window)
{
    if (!shouldClose_())
        return false;
    allowed_ = window;
    window->close();
    allowed_ = nullptr;
    return true;
}

QWidget* CloseGuard::mainWindow() const
{
    if (main_ && main_->isVisible())
        return main_;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && qobject_cast<QMainWindow*>(window))
            return window;
    }
    return nullptr;
}

void CloseGuard::closeFromMenu()
{
    QWidget* target = QApplication::activeWindow();
    if (!target)
        target = mainWindow();
    if (!target)
        return;
    if (target == main_) {
        closeIfAllowed(target);
        return;
    }
    // A window attached earlier still carries the filter, so the predicate is asked there.
    target->close();
}

bool CloseGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    if (watched == allowed_ || shouldClose_())
        return false;
    // Returning true only keeps the event from the window; close() reads the accepted flag, so
    // without ignore() the window would still be hidden.
    event->ignore();
    return true;
}

} // namespace tessaline
