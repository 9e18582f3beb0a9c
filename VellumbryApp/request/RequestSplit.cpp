/*
 * Moves the same two panes between a side-by-side layout and a vertical splitter, both kept as
 * pages of a stacked layout. arrange() picks the page from the preference and the current width,
 * and runs at construction, on each resize and when the preference changes. A fraction the user
 * chose goes out through the callback and returns as a preference change.
 */
#include "request/RequestSplit.h"

#include "request/SideBySide.h"
#include "request/SplitGeometry.h"

#include "Preferences.h"

#include <QSplitter>
#include <QStackedLayout>

namespace vellumbry::app {

RequestSplit::RequestSplit(
    Preferences& prefs, std::function<void(double)> remember, QWidget* editor, QWidget* response, QWidget* parent)
    : QWidget(parent)
    , prefs_(prefs)
    , editor_(editor)
    , response_(response)
    , beside_(new SideBySide(prefs.requestSplitFraction(), this))
    , stacked_(new QSplitter(Qt::Vertical, this))
{
    setObjectName(QStringLiteral("requestSplit"));
    stacked_->setChildrenCollapsible(false);
    editor->setMinimumHeight(paneMinimumHeight);
    response->setMinimumHeight(paneMinimumHeight);
    auto* layout = new QStackedLayout(this);
    layout->addWidget(beside_);
    layout->addWidget(stacked_);

    connect(beside_, &SideBySide::fractionChosen, this,
        [remember = std::move(remember)](double fraction) { remember(fraction); });
    connect(&prefs, &Preferences::responseBelowChanged, this, &RequestSplit::arrange);
    connect(&prefs, &Preferences::requestSplitFractionChanged, this,
        [this] { beside_->setFraction(prefs_.requestSplitFraction()); });
    arrange();
}

void RequestSplit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void RequestSplit::arrange()
{
    // Announced even when the arrangement stays, as when the user wants the response below anyway.
    if (const bool fits = SplitGeometry::fits(width()); fits != besideFits_) {
        besideFits_ = fits;
        emit besideFitsChanged();
    }
    const bool sideBySide = !prefs_.responseBelow() && besideFits_;
    // Resizes come often, so panes move only on a real change. arranged_ forces the first run:
    // sideBySide_ starts false, and a first result of "below" would otherwise match it and leave
    // the panes unplaced.
    if (arranged_ && sideBySide == sideBySide_)
        return;
    arranged_ = true;
    sideBySide_ = sideBySide;
    auto* layout = static_cast<QStackedLayout*>(this->layout());
    if (sideBySide) {
        beside_->setPanes(editor_, response_);
        layout->setCurrentWidget(beside_);
        return;
    }
    stacked_->addWidget(editor_);
    stacked_->addWidget(response_);
    // Qt hides a widget that is moved to another parent, so both panes have to be shown again.
    editor_->show();
    response_->show();
    // Splitter sizes are shared out in proportion, so 1 and 1 give equal halves each time the
    // panes are stacked.
    stacked_->setSizes({ 1, 1 });
    layout->setCurrentWidget(stacked_);
}

} // namespace vellumbry::app
