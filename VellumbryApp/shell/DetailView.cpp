#include "DetailView.h"

#include "AppModel.h"
#include "widgets/Icons.h"

#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumbry::app {

namespace {

template <class... Cases> struct Overloaded : Cases... {
    using Cases::operator()...;
};
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

// TODO: the shared empty-state panel of widgets/ once it lands on main.
QWidget* emptyState(const QString& title, std::string_view symbol, const QString& description, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("emptyState"));
    auto* layout = new QVBoxLayout(panel);
    layout->addStretch(1);
    auto* image = new QLabel(panel);
    image->setPixmap(symbolIcon(symbol).pixmap(48, 48));
    image->setAlignment(Qt::AlignCenter);
    image->setEnabled(false);
    layout->addWidget(image);
    auto* heading = new QLabel(title, panel);
    heading->setObjectName(QStringLiteral("title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    QFont bigger = heading->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.4);
    bigger.setBold(true);
    heading->setFont(bigger);
    layout->addWidget(heading);
    auto* text = new QLabel(description, panel);
    text->setObjectName(QStringLiteral("description"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(text);
    layout->addStretch(1);
    return panel;
}

} // namespace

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
    watchWorkspaces();
    follow();
}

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
    if (shown_ && identity == identity_)
        return;
    identity_ = identity;
    if (shown_) {
        shown_->hide();
        shown_->deleteLater();
    }
    shown_ = makePage(page_);
    layout_->addWidget(shown_);
}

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
                return emptyState(QStringLiteral("No Request Selected"), "clock",
                    QStringLiteral("Your recent requests are kept here, on this computer."), this);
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
        },
        page.value);
}

} // namespace vellumbry::app
