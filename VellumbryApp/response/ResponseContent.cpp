/*
 * Builds the frame around one response once, in the constructor, and afterwards swaps only the
 * view at the bottom. A click on a tab goes through select to the model, whose responseTabChanged
 * signal leads to showCurrentTab, so the buttons and the view follow the model and not the click.
 * shownTab_ records which tab tabView_ was made for.
 */
#include "response/ResponseContent.h"

#include "response/BodyView.h"
#include "response/ErrorView.h"
#include "response/ResponseLists.h"
#include "response/ResponseTabs.h"
#include "response/StatusLine.h"
#include "response/TimingView.h"
#include "response/ViewParts.h"

#include "AppModel.h"
#include "widgets/Colors.h"
#include "widgets/PageTabs.h"
#include "widgets/PlainText.h"
#include "widgets/TabButton.h"
#include "widgets/ThemeTint.h"

#include "transport/HTTPResponse.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace vellumbry::app {

namespace {

// Padded 8 on every side.
QWidget* padded(QWidget* inner, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    // The layout moves the inner widget from its earlier parent into the box, so the box owns it
    // from here on.
    layout->addWidget(inner);
    return box;
}

} // namespace

ResponseContent::ResponseContent(
    AppModel& model, std::shared_ptr<const HTTPResponse> response, ResponseExtras extras, QWidget* parent, bool bodyRaw)
    : QWidget(parent)
    , model_(model)
    , response_(std::move(response))
    , extras_(std::move(extras))
    , bodyRaw_(bodyRaw)
{
    // Read from the members, since the parameters they were initialised from have been moved away
    // by now.
    const ResponseTabsInput input { *response_, extras_.tests, extras_.logs, extras_.scriptErrors,
        extras_.skippedScripts };
    tabs_ = offeredTabs(input);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    statusLine_ = new StatusLine(
        model_, response_, extras_.tests, extras_.stopped ? StreamEnd::stoppedByUser : StreamEnd::byServer, this);
    layout->addWidget(statusLine_);
    layout->addWidget(partDivider(this));

    auto* tabBar = new QWidget(this);
    auto* bar = new QHBoxLayout(tabBar);
    bar->setContentsMargins(8, 6, 8, 6);
    bar->setSpacing(2);
    auto* buttons = new PageTabList(QStringLiteral("Response tabs"));
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (const ResponseTab tab : tabs_) {
        auto* button = new TabButton(tabTitle(tab), tabCount(tab, input), false, buttons);
        connect(button, &TabButton::clicked, this, [this, tab] { select(tab); });
        buttons_[tab] = button;
        row->addWidget(button);
    }
    row->addStretch(1);
    bar->addWidget(new SidewaysStrip(buttons, tabBar), 1);
    bodyActions_ = new BodyActions(model_, tabBar);
    bodyActions_->setResponse(response_);
    bar->addWidget(bodyActions_);
    layout->addWidget(tabBar);
    layout->addWidget(partDivider(this));

    if (extras_.error) {
        errorLine_ = plainLabel(qString(*extras_.error), this);
        errorLine_->setWordWrap(true);
        errorLine_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        tintText(errorLine_, warningColor);
        layout->addWidget(padded(errorLine_, this));
    }
    if (!extras_.unresolved.empty()) {
        unresolvedNote_ = new UnresolvedNote(extras_.unresolved, this);
        layout->addWidget(padded(unresolvedNote_, this));
    }

    connect(&model_, &AppModel::responseTabChanged, this, &ResponseContent::showCurrentTab);
    // Called last because the first view is appended to the column and so lands under the status
    // line, tabs and notes.
    showCurrentTab();
}

ResponseTab ResponseContent::currentTab() const
{
    return shownTab(model_.responseTab(), tabs_, *response_);
}

void ResponseContent::select(ResponseTab tab)
{
    if (model_.responseTab() != tab)
        model_.setResponseTab(tab);
}

BodyView* ResponseContent::bodyView() const
{
    // The cast gives null when another tab's view is up, so callers must check the result.
    return qobject_cast<BodyView*>(tabView_);
}

TabButton* ResponseContent::tabButton(ResponseTab tab) const
{
    const auto found = buttons_.find(tab);
    // A tab that this response does not offer has no button and gives null.
    return found == buttons_.end() ? nullptr : found->second;
}

void ResponseContent::showCurrentTab()
{
    const ResponseTab current = currentTab();
    // Done before the early return below, so the buttons are marked even when the view stays.
    for (const auto& [tab, button] : buttons_)
        button->setSelected(tab == current);
    // Two different choices in the model can fall back to the same tab here; the view then stays
    // as it is, with its scroll position and other state.
    if (shownTab_ == current)
        return;
    shownTab_ = current;
    QWidget* next = makeTabView(current);
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (tabView_) {
        // The layout hands back the old item; it is ours to delete.
        delete column->replaceWidget(tabView_, next);
        // Hidden at once, since deleteLater keeps the old view alive until control is back in the
        // event loop.
        tabView_->hide();
        tabView_->deleteLater();
    } else {
        // The first view gets the stretch and with it the height left over; later views take over
        // its place in the column.
        column->addWidget(next, 1);
    }
    tabView_ = next;
}

QWidget* ResponseContent::makeTabView(ResponseTab tab)
{
    switch (tab) {
    case ResponseTab::body: {
        auto* view = new BodyView(model_, this);
        // Reading the flag also clears it: with bodyRaw_ true, the first Body view gets true and
        // the next one false. If another tab comes up first, the flag waits until Body is chosen.
        view->setRaw(std::exchange(bodyRaw_, false));
        view->setResponse(response_);
        return view;
    }
    case ResponseTab::events: {
        auto* view = new EventsList(model_, this);
        view->setEvents(response_->events);
        view->setDropped(response_->droppedEvents);
        return view;
    }
    case ResponseTab::headers:
        return new HeadersList(model_, response_->lines(), this);
    case ResponseTab::timing:
        return new TimingView(*response_, this);
    case ResponseTab::tests:
        return new TestsList(model_, extras_.tests, this);
    case ResponseTab::console:
        return new ConsoleList(model_, extras_.logs, extras_.scriptErrors, this);
    }
    // Reached only by a value that no case names; the caller still gets a widget it can lay out.
    return new QWidget(this);
}

} // namespace vellumbry::app
