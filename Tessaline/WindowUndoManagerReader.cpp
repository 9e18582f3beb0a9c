/*
 * Follows the undo stack of the surrounding window by filtering that window's child events. Moves
 * between parents are checked at once and child changes from the event loop, and both end in
 * check(), which reports only a difference from the last report. The first show reports
 * unconditionally and opens the way for later checks.
 */
#include "WindowUndoManagerReader.h"

#include <QEvent>
#include <QTimer>
#include <QUndoStack>

namespace tessaline {

QUndoStack* windowUndoStack(const QWidget* window)
{
    return window ? window->findChild<QUndoStack*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

WindowUndoManagerReader::WindowUndoManagerReader(Found found, QWidget* parent)
    : QWidget(parent)
    , found_(std::move(found))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    watchWindow();
}

bool WindowUndoManagerReader::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        // Has to come before check(), which looks for the stack in `window_`.
        watchWindow();
        check();
    } else if (event->type() == QEvent::Show && !appeared_) {
        appeared_ = true;
        report(windowUndoStack(window_));
    }
    return QWidget::event(event);
}

bool WindowUndoManagerReader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved))
        checkLater();
    return QWidget::eventFilter(watched, event);
}

void WindowUndoManagerReader::watchWindow()
{
    // Without a parent the reader is its own window, and lies in none.
    QWidget* window = parentWidget() ? this->window() : nullptr;
    if (window == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_)
        window_->installEventFilter(this);
}

void WindowUndoManagerReader::checkLater()
{
    // Several child events may queue several checks; the later ones find nothing new. With `this`
    // as context, a pending check is dropped when the reader is destroyed.
    QTimer::singleShot(0, this, &WindowUndoManagerReader::check);
}

void WindowUndoManagerReader::check()
{
    if (!appeared_)
        return;
    QUndoStack* current = windowUndoStack(window_);
    // `reported_` turns null by itself when its stack is destroyed, so the flag is what tells a
    // lost stack from one never reported.
    const bool unchanged = current ? reportedStack_ && reported_ == current : !reportedStack_;
    if (!unchanged)
        report(current);
}

void WindowUndoManagerReader::report(QUndoStack* stack)
{
    reported_ = stack;
    reportedStack_ = stack != nullptr;
    if (found_)
        found_(stack);
}

} // namespace tessaline
