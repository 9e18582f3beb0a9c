/*
 * Assembles the page of one request around a single binding that its parts share. The binding is
 * created first and must be destroyed last among the children, which the destructor sees to. Each
 * change it reports recomputes the title, while show and hide events tell the title helper when
 * the page is on screen.
 */
#include "request/RequestScreen.h"

#include "request/ReadOnlyBanner.h"
#include "request/RequestBinding.h"
#include "request/RequestEditor.h"
#include "request/RequestSplit.h"
#include "request/SideBySide.h"
#include "request/TabStrip.h"
#include "request/URLBar.h"
#include "widgets/EditorParts.h"
#include "widgets/PlainText.h"
#include "widgets/ViewRegistry.h"

#include "AppModel.h"

#include <QVBoxLayout>

namespace vellumbry::app {

// The members are initialised in the order of their declaration, so binding_ exists before the URL
// bar, the editor and the response side use it. The split waits for the body, as it takes the
// finished editor and response.
RequestScreen::RequestScreen(const ViewContext& context, Workspace& workspace, const std::string& requestID,
    std::shared_ptr<URLFocus> focus, QWidget* parent)
    : QWidget(parent)
    , binding_(new RequestBinding(context.model, workspace, requestID, this))
    , banner_(new ReadOnlyBanner(context.model, workspace, this))
    , urlBar_(new URLBar(context, *binding_, std::move(focus), this))
    , editor_(new RequestEditor(context, *binding_, this))
    , response_(context.views.makeResponseSide(context, binding_->read().kind, workspace, requestID, this))
    , split_(nullptr)
{
    setObjectName(QStringLiteral("requestScreen"));
    AppModel& model = context.model;
    split_ = new RequestSplit(
        model.prefs(),
        [&model](double fraction) {
            // The split expects its callback to deal with its own failures, so an exception from
            // storing the fraction ends here as a notice.
            try {
                model.prefs().setRequestSplitFraction(fraction);
            } catch (const std::exception& error) {
                model.showNotice(std::string("Couldn\u2019t remember the layout: ") + error.what());
            }
        },
        editor_, response_, this);
    // Beside the response, the request keeps the width its row of tabs needs (the time-out lives
    // in its last tab), as far as the response keeps room.
    SideBySide* beside = split_->sideBySideLayout();
    // Set once by hand, since the signal connected next reports only later changes.
    beside->setLeastLeftWidth(editor_->tabStrip()->neededWidth());
    connect(editor_->tabStrip(), &TabStrip::neededWidthChanged, beside, &SideBySide::setLeastLeftWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(banner_);
    layout->addWidget(urlBar_);
    layout->addWidget(dividerLine(this));
    layout->addWidget(split_, 1);

    connect(binding_, &RequestBinding::changed, this, &RequestScreen::showTitle);
    showTitle();
}

// Left to itself, Qt would delete the children in the order they were added, the binding first.
// The binding is no QWidget, so this search passes over it and it goes with the base class. Only
// direct children are taken: each deletes its own descendants, and a nested widget in the list
// would be deleted twice.
RequestScreen::~RequestScreen()
{
    // The views first: they hold the binding until they are gone.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QString RequestScreen::title() const
{
    const Workspace* workspace = binding_->workspace();
    const APIRequest request = binding_->read();
    // An empty name also gives an empty title, so a blank read never shows a lone dash with the
    // collection's name.
    if (!workspace || request.name.empty())
        return {};
    return qString(request.name) + QStringLiteral(" \u2014 ") + qString(workspace->collection().name);
}

void RequestScreen::showTitle()
{
    setWindowTitle(title());
    titleWhileShown_.retitle(title());
}

void RequestScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    titleWhileShown_.shown(title());
}

void RequestScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    titleWhileShown_.hidden();
}

} // namespace vellumbry::app
