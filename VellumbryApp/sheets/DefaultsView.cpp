/*
 * Shows the settings sheet of a collection or folder as tabs over a stack of pages. The app model
 * holds the draft under draftID_; draft_ and docs_ are a working copy that pull() refreshes and
 * that the headers, auth, variables, scripts and docs editors change and hand back through push().
 * When the model reports a change of that draft, followDraft() pulls again and redraws the
 * sections that differ. Save pushes once more, closes the sheet and then has the model save;
 * Cancel drops the draft; any other end leaves it with the model.
 */
#include "DefaultsView.h"

#include "SecretsList.h"
#include "SheetStyle.h"

#include "AppModel.h"

#include "widgets/AuthEditor.h"
#include "widgets/CodeEditor.h"
#include "widgets/PlainText.h"
#include "widgets/RowsTable.h"
#include "widgets/ScriptsEditor.h"
#include "widgets/ScrollPages.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace vellumbry::app {

// The draft is taken up and pulled before a single widget is made, because the widgets below are
// filled from draft_, docs_ and folderID_.
DefaultsView::DefaultsView(AppModel& model, Workspace& workspace, std::optional<std::string> folderID,
    std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , modelAlive_(&model)
    , workspace_(workspace)
    , folderID_(std::move(folderID))
    , dismiss_(std::move(dismiss))
{
    setObjectName(QStringLiteral("defaults"));
    setFixedSize(width, height);
    // The stored values, copied once for this showing: the model holds the draft.
    draftID_ = model_.takeUpSettings(workspace_, folderID_);
    // This can also replace folderID_ with the one the draft carries, so the title, the tabs and
    // the footer read it after this point.
    pull();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    title_ = styledLabel(folderID_ ? QStringLiteral("Folder Settings") : QStringLiteral("Collection Settings"),
        TextStyle::headline, this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setWordWrap(false);
    header->addWidget(title_);
    header->addSpacing(6);
    name_ = secondaryLabel(QString(), TextStyle::body, this);
    name_->setObjectName(QStringLiteral("name"));
    name_->setWordWrap(false);
    header->addWidget(name_);
    header->addStretch(1);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("section"));
    tabs_->setAccessibleName(QStringLiteral("Section"));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    const std::pair<const char*, Section> segments[] = { { "Headers", headers }, { "Auth", auth },
        { "Variables", variables }, { "Secrets", secrets }, { "Scripts", scripts }, { "Docs", docs } };
    for (const auto& [title, section] : segments) {
        // Skipping Secrets makes tab positions and section numbers drift apart: in a folder, Docs
        // is tab 4 but section 5. The section is therefore kept as tab data and read back from
        // there.
        if (section == secrets && folderID_)
            continue;
        const int index = tabs_->addTab(QString::fromUtf8(title));
        tabs_->setTabData(index, static_cast<int>(section));
    }
    header->addWidget(tabs_);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    // The pages must be added in the order of the Section values, since showSection() uses the
    // section number as the stack index.
    content_ = new QStackedWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    RowsTableOptions headerOptions { QStringLiteral("Header"), QStringLiteral("Name"), QStringLiteral("Value") };
    headers_ = new RowsTable(headerOptions, content_);
    // The table gets three functions: one that reads the rows from draft_, one that stores edited
    // rows and pushes them, and one that makes a blank row. It reads draft_ afresh, so a refresh()
    // after pull() is enough to show new rows.
    bindRows<KeyValue>(
        *headers_, [this] { return draft_.headers; },
        [this](std::vector<KeyValue> rows) {
            draft_.headers = std::move(rows);
            push();
        },
        [] { return KeyValue(); });
    content_->addWidget(
        rowsPage(QStringLiteral("Sent with every request inside. A request\u2019s own header with the same name wins."),
            headers_));

    // Nothing is inherited to show, and nothing is committed before Save: saving moves typed
    // secrets to the keyring.
    authEditor_ = new AuthEditor(folderID_.has_value());
    authEditor_->setAuth(draft_.auth);
    connect(authEditor_, &AuthEditor::authEdited, this, [this](const Auth& auth) {
        draft_.auth = auth;
        push();
    });
    content_->addWidget(scrolled(authEditor_, content_));

    RowsTableOptions variableOptions { QStringLiteral("Variable"), QStringLiteral("Name"), QStringLiteral("Value") };
    variables_ = new RowsTable(variableOptions, content_);
    bindRows<Variable>(
        *variables_, [this] { return draft_.variables; },
        [this](std::vector<Variable> rows) {
            draft_.variables = std::move(rows);
            push();
        },
        [] { return Variable(); });
    content_->addWidget(
        rowsPage(folderID_ ? QStringLiteral("Values for {{variables}} in this folder\u2019s requests. "
                                            "They win over the environment\u2019s and the collection\u2019s.")
                           : QStringLiteral("Values for {{variables}} in every request. An "
                                            "environment\u2019s value with the same name wins."),
            variables_));

    // The page is added for a folder as well, where it stays empty, so that Scripts and Docs keep
    // the stack indexes 4 and 5. Its list is made by showSection().
    secretsPage_ = new QWidget(content_);
    auto* secretsLayout = new QVBoxLayout(secretsPage_);
    secretsLayout->setContentsMargins(0, 0, 0, 0);
    content_->addWidget(secretsPage_);
    scriptsEditor_ = new ScriptsEditor(ScriptsEditor::Panes::scriptsAndTests, content_);
    scriptsEditor_->setObjectName(QStringLiteral("scripts"));
    scriptsEditor_->setScripts(draft_.scripts);
    connect(scriptsEditor_, &ScriptsEditor::scriptsEdited, this,
        [this](const Scripts& scripts) {
            draft_.scripts = scripts;
            push();
        });
    content_->addWidget(scriptsEditor_);

    docsEditor_ = new CodeEditor(CodeEditor::Language::plain, content_);
    docsEditor_->setObjectName(QStringLiteral("docs"));
    docsEditor_->setLabel(QStringLiteral("Docs, in Markdown"));
    docsEditor_->setText(qString(docs_));
    // The new text goes into docs_ before push(), which sends the members and not what the editors
    // show.
    connect(docsEditor_, &CodeEditor::textEdited, this, [this](const QString& text) {
        docs_ = utf8(text);
        docsEditor_->setText(text);
        push();
    });
    content_->addWidget(docsEditor_);
    layout->addWidget(content_, 1);
    layout->addWidget(divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    footer_
        = secondaryLabel(folderID_ ? QStringLiteral("Saved in ") + qString(*folderID_) + QStringLiteral("/folder.yml")
                                   : QStringLiteral("Saved in opencollection.yml"),
            TextStyle::callout, this);
    footer_->setObjectName(QStringLiteral("footer"));
    footer_->setWordWrap(false);
    footer->addWidget(footer_);
    footer->addStretch(1);
    // The draft is dropped before dismiss_() because dismissing may destroy this view, after which
    // its members can't be used.
    const SheetButtons buttons = addSheetButtons(
        footer, QStringLiteral("Save"), QStringLiteral("save"),
        [this] {
            // Given up on purpose.
            model_.dropSheetDraft(draftID_);
            dismiss_();
        },
        this);
    cancel_ = buttons.cancel;
    save_ = buttons.action;
    connect(save_, &QPushButton::clicked, this, &DefaultsView::save);
    layout->addLayout(footer);

    // Read-only disables the pages and Save but leaves the tabs working, so the sections can still
    // be looked through.
    const bool readOnly = workspace_.isReadOnly();
    content_->setEnabled(!readOnly);
    save_->setEnabled(!readOnly);
    if (readOnly) {
        scriptsEditor_->setEditable(false);
        docsEditor_->setEditable(false);
    }

    connect(tabs_, &QTabBar::currentChanged, this,
        [this](int index) { showSection(static_cast<Section>(tabs_->tabData(index).toInt())); });
    connect(&workspace_, &Workspace::collectionChanged, this, &DefaultsView::showName);
    // The model announces changes of other drafts through the same signal, hence the comparison
    // with this sheet's id.
    connect(&model_, &AppModel::sheetDraftChanged, this, [this](const UUID& draft) {
        if (draft == draftID_)
            followDraft();
    });
    showName();
    // Headers is already the current tab, so this call goes straight on to choosing the page.
    showSection(headers);
}

// Puts a table under its note inside a scroll area. The table has to be bound to its rows
// beforehand, as both callers do, because it is refreshed here for its first display.
QWidget* DefaultsView::rowsPage(const QString& note, RowsTable* table)
{
    auto* scroll = new QScrollArea(content_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* box = new QWidget(scroll);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    layout->addWidget(secondaryLabel(note, TextStyle::callout, box));
    table->setParent(box);
    layout->addWidget(table);
    layout->addStretch(1);
    scroll->setWidget(box);
    table->refresh();
    return scroll;
}

// Falls back to the collection's name when there is no folder id or the folder can't be found.
void DefaultsView::showName()
{
    const APIFolder* folder = folderID_ ? workspace_.collection().folder(*folderID_) : nullptr;
    name_->setText(qString(folder ? folder->name : workspace_.collection().name));
}

// Works in two passes when the tab has to change. showSection(docs) on a folder finds the value 5
// on tab 4 and makes that tab current; the currentChanged handler then calls in again with docs,
// and this time the loop finds nothing to switch and page 5 is shown. Returning after
// setCurrentIndex() keeps the rest from running twice.
void DefaultsView::showSection(Section section)
{
    for (int index = 0; index < tabs_->count(); ++index) {
        if (tabs_->tabData(index).toInt() == section && tabs_->currentIndex() != index) {
            tabs_->setCurrentIndex(index);
            return;
        }
    }
    // The secrets are read afresh each time their section comes up.
    delete secretsList_;
    // Cleared at once so that secretsList() doesn't return a deleted list while another section is
    // up.
    secretsList_ = nullptr;
    if (section == secrets && !folderID_) {
        secretsList_ = new SecretsList(model_, workspace_, secretsPage_);
        secretsPage_->layout()->addWidget(secretsList_);
    }
    content_->setCurrentIndex(static_cast<int>(section));
}

// model_ is a plain reference and would dangle if the model were destroyed first. modelAlive_
// points to the same object but turns null in that case, so it is the one to go through here.
DefaultsView::~DefaultsView()
{
    // Gone without Save or Cancel (closed, the app quitting): the model keeps a changed draft aside.
    if (modelAlive_)
        modelAlive_->leaveSheetDraft(draftID_);
}

// Leaves the working copy as it was if the model no longer has the draft or holds another kind of
// edit under this id.
void DefaultsView::pull()
{
    const AppModel::SheetDraft* held = model_.sheetDraft(draftID_);
    const auto* settings = held ? std::get_if<AppModel::SettingsSheetEdit>(&held->value) : nullptr;
    if (!settings)
        return;
    draft_ = settings->edit.defaults;
    docs_ = settings->edit.docs;
    folderID_ = settings->folderID;
}

// Sends all sections together, whichever one changed, so draft_ and docs_ must be up to date
// before the call.
void DefaultsView::push()
{
    model_.editSettingsDraft(draftID_, draft_, docs_);
}

// Keeps the old copy, pulls the new one and compares section by section. If just a variable
// changed, for example, the variables table is refreshed and a cursor in the docs stays put.
void DefaultsView::followDraft()
{
    const RequestDefaults before = draft_;
    const std::string docsBefore = docs_;
    const std::optional<std::string> folderBefore = folderID_;
    pull();
    if (folderID_ != folderBefore) {
        // Its folder moved or was renamed: the sheet goes on with it.
        footer_->setText(QStringLiteral("Saved in ") + qString(*folderID_) + QStringLiteral("/folder.yml"));
        showName();
    }
    // Only the sections that change are shown again, so the one being typed in keeps its place.
    if (before.headers != draft_.headers)
        headers_->refresh();
    if (before.variables != draft_.variables)
        variables_->refresh();
    if (!(before.auth == draft_.auth))
        authEditor_->setAuth(draft_.auth);
    if (!(before.scripts == draft_.scripts))
        scriptsEditor_->setScripts(draft_.scripts);
    if (docsBefore != docs_)
        docsEditor_->setText(qString(docs_));
}

void DefaultsView::save()
{
    // Disabling the button isn't enough, since this method is public and can be called without it.
    if (workspace_.isReadOnly())
        return;
    // The model and the draft id are copied to locals because dismiss_() may destroy this view.
    // Saving comes after it so that a question about a conflict appears once the sheet is closed,
    // and push() comes first while the members still exist.
    AppModel& model = model_;
    const UUID draft = draftID_;
    push();
    dismiss_();
    model.saveSettingsDraft(draft);
}

} // namespace vellumbry::app
