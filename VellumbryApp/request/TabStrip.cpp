#include "request/TabStrip.h"

#include "widgets/PageTabs.h"
#include "widgets/TabButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <utility>
#include <vector>

namespace vellumbry::app {

namespace {

constexpr int arrowStep = 120;

QToolButton* arrow(Qt::ArrowType type, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(type);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setAutoRepeat(true);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return button;
}

} // namespace

TabStrip::TabStrip(QWidget* parent)
    : QWidget(parent)
    , back_(arrow(Qt::LeftArrow, QStringLiteral("Earlier tabs"), this))
    , scroll_(new QScrollArea(this))
    , row_(new PageTabList(QStringLiteral("Request tabs")))
    , rowLayout_(new QHBoxLayout(row_))
    , forward_(arrow(Qt::RightArrow, QStringLiteral("Later tabs"), this))
{
    setObjectName(QStringLiteral("tabStrip"));
    rowLayout_->setContentsMargins(8, 6, 8, 6);
    rowLayout_->setSpacing(roomySpacing);
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The tabs take the keyboard focus, not the area that holds them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->installEventFilter(this);
    // A tab that changes its size (a count that comes or goes) may change whether they all fit.
    row_->installEventFilter(this);
    // However narrow the pane, the arrows keep their room; the row gives way.
    scroll_->setMinimumWidth(24);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Both arrows at the far end, so that the row starts where every other row of the pane does.
    layout->addWidget(scroll_, 1);
    layout->addWidget(back_);
    layout->addWidget(forward_);
    layout->addSpacing(trailingSpace);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(back_, &QToolButton::clicked, this, [this] { scrollBy(-arrowStep); });
    connect(forward_, &QToolButton::clicked, this, [this] { scrollBy(arrowStep); });
    connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TabStrip::updateArrows);
    // After the layout pass that changed the range: showing the arrows then lays the strip out again.
    connect(
        scroll_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &TabStrip::updateArrows, Qt::QueuedConnection);
    updateArrows();
}

void TabStrip::addTab(QWidget* tab)
{
    tab->setParent(row_);
    rowLayout_->insertWidget(rowLayout_->count() - 1, tab);
    scroll_->setFixedHeight(row_->sizeHint().height());
    fit();
    updateArrows();
}

void TabStrip::fit()
{
    // The tabs with their full room side by side; where the strip is narrower, with less room.
    const QMargins margins = rowLayout_->contentsMargins();
    int natural = margins.left() + margins.right();
    int tight = natural + trailingSpace;
    std::vector<TabButton*> tabs;
    for (int index = 0; index < rowLayout_->count(); ++index) {
        if (auto* tab = qobject_cast<TabButton*>(rowLayout_->itemAt(index)->widget()); tab && !tab->isHidden()) {
            natural += tab->sizeFor(false).width() + (tabs.empty() ? 0 : roomySpacing);
            tight += tab->sizeFor(true).width();
            tabs.push_back(tab);
        }
    }
    const bool compact = natural > width() - trailingSpace;
    rowLayout_->setSpacing(compact ? 0 : roomySpacing);
    for (TabButton* tab : tabs)
        tab->setCompact(compact);
    if (std::exchange(neededWidth_, tight) != tight)
        emit neededWidthChanged(tight);
}

void TabStrip::setCurrent(QWidget* tab)
{
    current_ = tab;
    if (tab)
        scroll_->ensureWidgetVisible(tab, 8, 0);
}

bool TabStrip::overflows() const
{
    return scroll_->horizontalScrollBar()->maximum() > 0;
}

void TabStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fit();
    // After the row has its new width.
    QMetaObject::invokeMethod(
        this, [this] { setCurrent(current_); }, Qt::QueuedConnection);
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == row_ && event->type() == QEvent::LayoutRequest)
        fit();
    // The wheel, up and down alike, moves the row sideways.
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        scrollBy(-(std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y()) / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TabStrip::scrollBy(int pixels)
{
    QScrollBar* bar = scroll_->horizontalScrollBar();
    bar->setValue(bar->value() + pixels);
}

void TabStrip::updateArrows()
{
    const QScrollBar* bar = scroll_->horizontalScrollBar();
    // A row that does not fit beside the arrows may fit without them: while they show, they take
    // room of their own, and a row that needs that room would keep them for good once shown.
    const int rowWidth = bar->maximum() + scroll_->viewport()->width();
    const bool overflowing = bar->maximum() > 0 && rowWidth > width() - trailingSpace;
    back_->setVisible(overflowing);
    forward_->setVisible(overflowing);
    back_->setEnabled(bar->value() > bar->minimum());
    forward_->setEnabled(bar->value() < bar->maximum());
}

} // namespace vellumbry::app
