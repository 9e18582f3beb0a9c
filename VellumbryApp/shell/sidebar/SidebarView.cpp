/*
 * Builds the switch and the page stack of the sidebar and keeps both in step with the mode held by
 * the model. A click only sets the mode there; the model's signal then runs follow, which checks
 * the segment and changes the page. A mode set from elsewhere takes the same path.
 */
#include "SidebarView.h"

#include "CollectionsList.h"
#include "HistoryList.h"

#include "AppModel.h"
#include "widgets/PageTabs.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumbry::app {

// Members are initialised in the order the class declares them, so `pages_` has to stay declared
// before `collections_`, which takes it as its parent.
SidebarView::SidebarView(AppModel& model, HistoryRowDelegate::Clock now, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , now_(std::move(now))
    , segments_(new QButtonGroup(this))
    , pages_(new QStackedWidget(this))
    , collections_(new CollectionsList(model, pages_))
{
    setObjectName(QStringLiteral("sidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* control = new PageTabList(QStringLiteral("Show"), this);
    control->setObjectName(QStringLiteral("sidebarMode"));
    auto* row = new QHBoxLayout(control);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(0);
    const std::pair<SidebarMode, QString> modes[] = { { SidebarMode::collections, QStringLiteral("Collections") },
        { SidebarMode::history, QStringLiteral("History") } };
    for (const auto& [mode, title] : modes) {
        auto* button = new QToolButton(control);
        button->setText(title);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The mode's number serves as the button's id: idClicked reports it, and follow and
        // segment look the button up by it.
        segments_->addButton(button, static_cast<int>(mode));
        row->addWidget(button);
    }
    segments_->setExclusive(true);
    layout->addWidget(control);

    pages_->addWidget(collections_);
    layout->addWidget(pages_, 1);

    // The idClicked signal comes from clicks, not from setChecked, so follow can check a segment
    // without setting the mode again.
    connect(segments_, &QButtonGroup::idClicked, this,
        [this](int mode) { model_.setSidebarMode(static_cast<SidebarMode>(mode)); });
    connect(&model_, &AppModel::sidebarModeChanged, this, &SidebarView::follow);
    // The signal reports later changes only, so the starting mode is applied by hand.
    follow();
}

// Null when no segment has this id.
QAbstractButton* SidebarView::segment(int mode) const
{
    return segments_->button(mode);
}

HistoryList& SidebarView::history()
{
    if (!history_) {
        history_ = new HistoryList(model_, now_, pages_);
        pages_->addWidget(history_);
    }
    return *history_;
}

void SidebarView::follow()
{
    const SidebarMode mode = model_.sidebarMode();
    segments_->button(static_cast<int>(mode))->setChecked(true);
    if (mode != SidebarMode::history) {
        pages_->setCurrentWidget(collections_);
        return;
    }
    // The history starts again with no search each time it is shown.
    HistoryList& shown = history();
    // Reset only on arriving from the other page: a repeated call while the history is already
    // showing leaves its search alone.
    if (pages_->currentWidget() != &shown)
        shown.reset();
    pages_->setCurrentWidget(&shown);
}

} // namespace vellumbry::app
