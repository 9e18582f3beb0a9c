/*
 * Keeps the widget in the detail column in step with the model. Signals from the model and its
 * workspaces lead to follow(), which works out the page again and replaces the widget only if the
 * identity differs. page_, identity_ and shown_ describe the same page and have to change
 * together; a moved request changes the first two and leaves the widget alone. Listeners hear of
 * new pages and of changed room for the response through one signal.
 */
#include "DetailView.h"
#include "ProblemPage.h"

#include "AppModel.h"
#include "base/Overloaded.h"
#include "widgets/EmptyStatePanel.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumbry::app {

DetailView::DetailView(const ViewContext& context, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , layout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("detail"));
    layout_->setContentsMargins(0, 0, 0, 0);
    AppModel& model = context_.model;
    connect(&model, &AppModel::sidebarModeChanged, this, &DetailView::follow);
    connect(&model, &AppModel::historySelectionChanged, this, &DetailView::follow);
    connect(&model, &AppModel::historyChanged, this, &DetailView::follow);
    connect(&model, &AppModel::selectionChanged, this, &DetailView::follow);
    connect(&model, &AppModel::workspacesChanged, this, [this] {
        watchWorkspaces();
        follow();
    });
    // The request shown moved to another file: the same screen goes on showing it, keeping the
    // field being typed in.
    connect(&model, &AppModel::requestMoved, this,
        [this](const UUID& workspace, const std::string& fromID, const std::string& toID) {
            // Moves of requests that are not on show are ignored.
            const auto* shown = std::get_if<DetailPage::Request>(&page_.value);
            if (!shown || shown->workspace != workspace || shown->requestID != fromID)
                return;
            // With the identity already renamed from "request|W|a.yml" to "request|W|b.yml", a
            // later follow() finds it equal and keeps the screen. Without this it would build a
            // new one and lose the typing.
            page_ = DetailPage { DetailPage::Request { workspace, toID, shown->readOnly } };
            identity_ = page_.identity();
        });
    watchWorkspaces();
    follow();
}

// Runs again at each change of the workspaces, so the unique connection is what keeps a workspace
// already watched from calling follow() twice. Qt supports that check only for member functions,
// not for lambdas.
void DetailView::watchWorkspaces()
{
    // A reload or an edit can take the selected request away.
    for (const auto& workspace : context_.model.workspaces())
        connect(workspace.get(), &Workspace::collectionChanged, this, &DetailView::follow, Qt::UniqueConnection);
}

void DetailView::follow()
{
    DetailPage next = detailPage(context_.model);
    const std::string identity = next.identity();
    page_ = std::move(next);
    // shown_ is null before the first page, and also if the widget was destroyed elsewhere; then a
    // page is made even for an equal identity.
    if (shown_ && identity == identity_)
        return;
    identity_ = identity;
    if (shown_) {
        // Hidden at once so that it takes no room beside its successor, but deleted later, because
        // the signal that led here may come from code of the old page that is still running.
        shown_->hide();
        shown_->deleteLater();
    }
    shown_ = makePage(page_);
    layout_->addWidget(shown_);
    // The request area tells its arrangement through a property of its split, found by name.
    if (QObject* split = requestSplit()) {
        const QMetaObject* meta = split->metaObject();
        // The index is -1 for a split without the property. The notify signal is connected through
        // the meta-object, so this class needs no header of the split's type, and the connection
        // ends when the split is deleted.
        const int fits = meta->indexOfProperty("besideFits");
        if (fits >= 0 && meta->property(fits).hasNotifySignal())
            connect(split, meta->property(fits).notifySignal(), this,
                QMetaMethod::fromSignal(&DetailView::responseLayoutChanged));
    }
    // Sent for each new page, with or without a split, since the answer of responseBesideFits()
    // may differ from the last page's.
    emit responseLayoutChanged();
}

QObject* DetailView::requestSplit() const
{
    // Searches only the present page, so a split in an old page still waiting to be deleted is not
    // found.
    return shown_ ? shown_->findChild<QObject*>(QStringLiteral("requestSplit")) : nullptr;
}

bool DetailView::responseBesideFits() const
{
    const QObject* split = requestSplit();
    // A split that lacks the property gives an invalid value, which reads as false.
    return !split || split->property("besideFits").value<bool>();
}

// Expects a page that detailPage() has just worked out from the same model: the history entry and
// the workspaces are dereferenced without another check. Each widget gets this view as its parent.
QWidget* DetailView::makePage(const DetailPage& page)
{
    AppModel& model = context_.model;
    const ViewRegistry& views = context_.views;
    return std::visit(
        Overloaded {
            [&](const DetailPage::HistoryEntryPage& chosen) {
                const auto& entries = model.history().entries;
                const auto entry = std::find_if(entries.begin(), entries.end(),
                    [&](const HistoryEntry& candidate) { return candidate.id == chosen.entry; });
                return views.makeHistoryDetail(context_, *entry, this);
            },
            [&](const DetailPage::NoHistoryEntry&) {
                // The cast gives this branch the same return type as the others, which std::visit
                // requires.
                return static_cast<QWidget*>(new EmptyStatePanel(QStringLiteral("No Request Selected"), "clock",
                    QStringLiteral("Your recent requests are kept here, on this computer."), this));
            },
            [&](const DetailPage::Request& request) {
                return views.makeRequestScreen(context_, *model.workspace(request.workspace), request.requestID, this);
            },
            [&](const DetailPage::Folder& folder) {
                return views.makeFolderSummary(context_, *model.workspace(folder.workspace), folder.folderID, this);
            },
            [&](const DetailPage::Collection& collection) {
                return views.makeCollectionSummary(context_, *model.workspace(collection.workspace), this);
            },
            [&](const DetailPage::Welcome&) {
                return views.makeApp(views.welcome, QStringLiteral("Welcome"), context_, this);
            },
            [&](const DetailPage::Problem& page) {
                return static_cast<QWidget*>(
                    new ProblemPage(page.problem, model.workspace(page.workspace)->collection().name, this));
            },
        },
        page.value);
}

} // namespace vellumbry::app
