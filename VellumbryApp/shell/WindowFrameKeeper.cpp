/*
 * Restores a window's saved frame when it is shown and records it again later. An event filter
 * follows the window's moves and resizes and notes its last normal geometry; keep() stores that
 * together with the maximised flag, so a window closed while maximised still has a size to return
 * to. Both the window and the store are held by reference and must outlive the keeper's use of
 * them.
 */
#include "WindowFrameKeeper.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vellumbry::app {

WindowFrameKeeper::WindowFrameKeeper(QWidget& window, WindowFrames& frames, QString name, QSize defaultSize,
    QSize minimumSize, std::function<void(const std::string&)> failed)
    : QObject(&window)
    , window_(window)
    , frames_(frames)
    , name_(std::move(name))
    , defaultSize_(defaultSize)
    , minimumSize_(minimumSize)
    , failed_(std::move(failed))
{
    window_.installEventFilter(this);
}

std::vector<QRect> WindowFrameKeeper::screenAreas()
{
    std::vector<QRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.push_back(primary->availableGeometry());
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.push_back(screen->availableGeometry());
    }
    return areas;
}

void WindowFrameKeeper::show()
{
    const std::vector<QRect> areas = screenAreas();
    const std::optional<WindowFrame> saved = frames_.frame(name_);
    QRect frame;
    if (saved)
        frame = WindowPlacement::restoredFrame(saved->normal, areas, minimumSize_);
    else if (!areas.empty())
        frame = WindowPlacement::firstFrame(defaultSize_, areas.front());
    else
        frame = QRect(window_.pos(), defaultSize_);
    // The screen the window lands on sets how small it may go.
    QRect home = areas.empty() ? frame : areas.front();
    // The first area the frame touches wins: a frame across two screens takes the one listed
    // earlier, and one that touches none stays with the first area.
    for (const QRect& area : areas) {
        if (area.intersects(frame)) {
            home = area;
            break;
        }
    }
    window_.setMinimumSize(WindowPlacement::fittedMinimum(minimumSize_, home));
    window_.setGeometry(frame);
    // Noted before the window is shown, so keep() has a normal frame even when the window goes
    // straight to maximised.
    normal_ = frame;
    if (saved && saved->maximized)
        window_.showMaximized();
    else
        window_.show();
}

bool WindowFrameKeeper::keep(std::string* problem)
{
    noteNormal();
    // No valid frame was ever noted, so there is nothing to write, which counts as success.
    if (!normal_.isValid())
        return true;
    try {
        frames_.remember(name_, WindowFrame { normal_, window_.isMaximized() });
    } catch (const std::exception& error) {
        if (problem)
            *problem = error.what();
        return false;
    }
    return true;
}

void WindowFrameKeeper::noteNormal()
{
    constexpr Qt::WindowStates away = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;
    if (window_.isVisible() && !(window_.windowState() & away))
        normal_ = window_.geometry();
}

bool WindowFrameKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            noteNormal();
            break;
        case QEvent::Close: {
            std::string problem;
            // The frame is written before the window itself handles the close, so also when it
            // then refuses to close.
            if (!keep(&problem) && failed_)
                failed_(problem);
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vellumbry::app
