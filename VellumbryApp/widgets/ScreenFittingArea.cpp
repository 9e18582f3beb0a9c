#include "widgets/ScreenFittingArea.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace vellumbry::app {

ScreenFittingArea::ScreenFittingArea(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("screenFit"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(content);
    content->installEventFilter(this);
}

QSize ScreenFittingArea::room(const QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return (screen->availableSize() - frameRoom).expandedTo(QSize(1, 1));
}

namespace {

constexpr const char* scrollsItselfProperty = "vellumbryScrollsItself";

} // namespace

void ScreenFittingArea::markScrollsItself(QWidget& content)
{
    content.setProperty(scrollsItselfProperty, true);
}

bool ScreenFittingArea::scrollsItself(const QWidget& content)
{
    return content.property(scrollsItselfProperty).toBool();
}

QSize ScreenFittingArea::wanted() const
{
    const QWidget* content = widget();
    if (!content)
        return {};
    QSize size = content->sizeHint().expandedTo(content->minimumSize()).expandedTo(content->minimumSizeHint());
    size = size.boundedTo(content->maximumSize());
    if (content->hasHeightForWidth())
        size.setHeight(std::max(size.height(), content->heightForWidth(size.width())));
    return size.boundedTo(content->maximumSize());
}

QSize ScreenFittingArea::sizeHint() const
{
    QSize size = wanted();
    const QSize most = room(screen());
    // Too tall: the bar that scrolls it takes its width beside the content.
    if (size.height() > most.height())
        size.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int frame = 2 * frameWidth();
    return (size + QSize(frame, frame)).boundedTo(most);
}

QSize ScreenFittingArea::minimumSizeHint() const
{
    // As wide as it wants, so nothing is cut at the side; shorter than it wants, scrolling.
    const QSize size = sizeHint();
    return { size.width(), std::min(size.height(), shortest) };
}

bool ScreenFittingArea::event(QEvent* event)
{
    // The content's layout changed (rows came or went): ask the window for the new size.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        growWindow();
    }
    return QScrollArea::event(event);
}

bool ScreenFittingArea::eventFilter(QObject* watched, QEvent* event)
{
    // The content's rows changed: once its layout has taken them in, the window follows.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &ScreenFittingArea::growWindow, Qt::QueuedConnection);
    return QScrollArea::eventFilter(watched, event);
}

void ScreenFittingArea::growWindow()
{
    QWidget* top = window();
    if (top == this || !top->isVisible() || top->isMaximized() || top->isFullScreen())
        return;
    // What the window holds around the area stays as it is.
    const QSize around = top->size() - size();
    const QSize grown = top->size().expandedTo(sizeHint() + around);
    if (grown != top->size())
        top->resize(grown);
}

} // namespace vellumbry::app
