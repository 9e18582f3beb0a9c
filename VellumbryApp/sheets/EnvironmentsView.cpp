/*
 * Shows the environments of a workspace in a list beside an editor for the selected one. load()
 * takes up the model's draft for selected_, pull() copies it into draft_ and secretValues_, the
 * editor's fields change that copy, and push() hands it back. Moving to another environment,
 * adding, using and closing go through leave(), which commits the draft first and holds the next
 * step back while the model's question is open or the keyring has failed. Rows and list entries
 * are rebuilt rather than updated, so widgets refer to variables and environments by id.
 */
#include "EnvironmentsView.h"

#include "SheetStyle.h"

#include "AppModel.h"
#include "SheetEdits.h"

#include "widgets/Colors.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/FocusTellingList.h"
#include "widgets/Icons.h"
#include "widgets/KeptFocus.h"
#include "widgets/PlainText.h"
#include "widgets/RevealableSecureField.h"
#include "widgets/SectionTitle.h"
#include "widgets/ThemeColor.h"
#include "widgets/platform/QtDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumbry::app {

namespace {

// The pixmap is cleared first because a new QPixmap has undefined contents, which would show in
// the corners around the circle.
QPixmap dot(const QColor& color)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(0, 0, 8, 8);
    return pixmap;
}

// The object name carries the variable's id, which lets variableRow() and followDraft() find a row
// again after showDetail() has replaced its widgets.
QString rowName(const UUID& id)
{
    return QStringLiteral("variable:") + qString(id.text());
}

// The error text is set in front of a fixed sentence, so it reads best when it ends with a full
// stop itself.
QString keyringProblem(const std::string& error)
{
    return QStringLiteral("Your keyring didn\u2019t answer: ") + qString(error)
        + QStringLiteral(" Nothing was lost: the values stay here until they can be stored.");
}

} // namespace

// All widgets are made before the first load() and showList(), which come last because they write
// into the list, the editor, the error line and the footer.
EnvironmentsView::EnvironmentsView(
    AppModel& model, Workspace& workspace, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , modelAlive_(&model)
    , workspace_(workspace)
    , dismiss_(std::move(dismiss))
{
    setObjectName(QStringLiteral("environments"));
    setFixedSize(width, height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* main = new QHBoxLayout;
    main->setSpacing(0);
    auto* column = new QWidget(this);
    column->setFixedWidth(210);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    list_ = new FocusTellingList<QListWidget>(column);
    list_->setObjectName(QStringLiteral("list"));
    list_->setAccessibleName(QStringLiteral("Environments"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    columnLayout->addWidget(list_, 1);
    bar_ = new QWidget(column);
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(8, 8, 8, 8);
    add_ = new QToolButton(bar_);
    add_->setObjectName(QStringLiteral("add"));
    add_->setAutoRaise(true);
    add_->setIcon(symbolIcon("plus"));
    add_->setText(QStringLiteral("+"));
    add_->setAccessibleName(QStringLiteral("Add an environment"));
    add_->setToolTip(QStringLiteral("Add an environment"));
    connect(add_, &QToolButton::clicked, this, &EnvironmentsView::add);
    barLayout->addWidget(add_);
    delete_ = new QToolButton(bar_);
    delete_->setObjectName(QStringLiteral("delete"));
    delete_->setAutoRaise(true);
    delete_->setIcon(symbolIcon("minus"));
    delete_->setText(QStringLiteral("\u2212"));
    delete_->setAccessibleName(QStringLiteral("Delete the environment"));
    delete_->setToolTip(QStringLiteral("Delete the environment"));
    connect(delete_, &QToolButton::clicked, this, &EnvironmentsView::askToDelete);
    barLayout->addWidget(delete_);
    barLayout->addStretch(1);
    columnLayout->addWidget(bar_);
    main->addWidget(column);
    main->addWidget(verticalDivider(this));

    detail_ = new QStackedWidget(this);
    empty_ = new EmptyStatePanel(QStringLiteral("No Environments"), "globe",
        QStringLiteral("Environments hold the values for {{variables}}, like a base URL for Local, Staging and "
                       "Production."),
        detail_);
    empty_->setAction(QStringLiteral("Add an Environment"), [this] { add(); });
    // The empty panel has to be page 0 and the editor page 1: showDetail() selects them by these
    // numbers.
    detail_->addWidget(empty_);

    auto* scroll = new QScrollArea(detail_);
    scroll->setObjectName(QStringLiteral("detail"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    editor_ = new QWidget(scroll);
    auto* editorLayout = new QVBoxLayout(editor_);
    editorLayout->setContentsMargins(16, 16, 16, 16);
    editorLayout->setSpacing(12);
    auto* header = new QHBoxLayout;
    name_ = new QLineEdit(editor_);
    name_->setObjectName(QStringLiteral("name"));
    name_->setPlaceholderText(QStringLiteral("Name"));
    name_->setAccessibleName(QStringLiteral("Environment name"));
    name_->setFont(textFont(TextStyle::title3));
    // textEdited comes from typing and not from setText(), so showDetail() can fill the field
    // without causing a push.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (draft_)
            draft_->name = utf8(text);
        push();
    });
    header->addWidget(name_, 1);
    auto* colorLabel = new QLabel(QStringLiteral("Color"), editor_);
    header->addWidget(colorLabel);
    color_ = new QComboBox(editor_);
    color_->setObjectName(QStringLiteral("color"));
    color_->setAccessibleName(QStringLiteral("Color"));
    color_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    colorLabel->setBuddy(color_);
    // Entries are added in palette order, so a combo index is also a palette index. The namespace
    // has to be spelled out, because a bare palette() in this class is the widget's own colour
    // palette.
    for (const auto& [title, stored] : EnvironmentDraft::palette()) {
        const std::optional<QColor> shown = colorFromHex(stored);
        color_->addItem(shown ? QIcon(dot(*shown)) : QIcon(), title);
    }
    // Like the name field, this reacts to the user's choice alone; setCurrentIndex() in
    // showDetail() doesn't emit activated.
    connect(color_, &QComboBox::activated, this, [this](int index) {
        if (draft_ && index >= 0)
            draft_->color = EnvironmentDraft::palette()[static_cast<std::size_t>(index)].second;
        push();
    });
    header->addWidget(color_);
    editorLayout->addLayout(header);
    editorLayout->addWidget(new SectionTitle(QStringLiteral("Variables"), editor_));
    auto* rowsBox = new QWidget(editor_);
    rows_ = new QVBoxLayout(rowsBox);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(6);
    editorLayout->addWidget(rowsBox);
    auto* addRows = new QHBoxLayout;
    // One pass makes the button for plain variables, the other the one for secrets. The flag is
    // captured by value because the loop variable is gone by the time of a click.
    for (const bool secret : { false, true }) {
        auto* button = new QToolButton(editor_);
        button->setObjectName(secret ? QStringLiteral("addSecret") : QStringLiteral("addVariable"));
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIcon(symbolIcon(secret ? "lock" : "plus"));
        button->setText(secret ? QStringLiteral("Add Secret") : QStringLiteral("Add Variable"));
        connect(button, &QToolButton::clicked, this, [this, secret] { addVariable(secret); });
        addRows->addWidget(button);
    }
    addRows->addStretch(1);
    editorLayout->addLayout(addRows);
    editorLayout->addWidget(secondaryLabel(
        QStringLiteral("A variable named like a secret (token, apiKey, password\u2026) is made secret when you save. "
                       "Scripts can change values with env.set(); those changes last until you quit and never "
                       "reach the file."),
        TextStyle::callout, editor_));
    editorLayout->addStretch(1);
    scroll->setWidget(editor_);
    detail_->addWidget(scroll);
    main->addWidget(detail_, 1);
    layout->addLayout(main, 1);

    error_ = app::errorLine(this);
    error_->setContentsMargins(12, 6, 12, 0);
    layout->addWidget(error_);
    layout->addWidget(divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    QLabel* note = secondaryLabel(
        QStringLiteral("Files in environments/, in your collection folder. Secret values stay in your keyring."),
        TextStyle::callout, this);
    note->setWordWrap(false);
    footer->addWidget(note);
    footer->addStretch(1);
    use_ = new QPushButton(QStringLiteral("Use This Environment"), this);
    use_->setObjectName(QStringLiteral("use"));
    use_->setAutoDefault(false);
    connect(use_, &QPushButton::clicked, this, &EnvironmentsView::useSelected);
    footer->addWidget(use_);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    done_->setObjectName(QStringLiteral("done"));
    done_->setDefault(true);
    connect(done_, &QPushButton::clicked, this, &EnvironmentsView::done);
    footer->addWidget(done_);
    layout->addLayout(footer);

    // Rebuilding the list changes the current item too. showingList_ filters those signals out, so
    // that only a change made in the list itself leads to select().
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (showingList_ || !item)
            return;
        select(utf8(item->data(Qt::UserRole).toString()));
    });
    // Names, colours and the set of environments may all have changed, so the list is rebuilt. The
    // editor isn't touched here; it follows its draft through sheetDraftChanged.
    connect(&workspace_, &Workspace::collectionChanged, this, [this] {
        showList();
        showFooter();
    });
    connect(&model_, &AppModel::sheetDraftChanged, this, [this](const UUID& draft) {
        if (draftID_ == draft)
            followDraft();
    });
    // The "In use" mark in the list and the footer button both depend on the environment in use.
    connect(&workspace_, &Workspace::environmentIDChanged, this, [this] {
        showList();
        showFooter();
    });

    // The environment in use, else the first one.
    selected_ = workspace_.environmentID();
    // With no environments at all selected_ stays empty, and load() then ends on the empty panel.
    if (!selected_ && !workspace_.collection().environments.empty())
        selected_ = workspace_.collection().environments.front().id;
    const bool readOnly = workspace_.isReadOnly();
    bar_->setEnabled(!readOnly);
    editor_->setEnabled(!readOnly);
    load();
    showList();
}

// The draft id is empty when nothing is selected or the draft was dropped, and modelAlive_ is null
// when the model was destroyed first; in either case there is nothing to hand back.
EnvironmentsView::~EnvironmentsView()
{
    // Gone without the user's answer (closed, the app quitting): the model keeps a changed draft
    // aside.
    if (modelAlive_ && draftID_)
        modelAlive_->leaveSheetDraft(*draftID_);
}

// Swaps the editor over to selected_, which the caller sets beforehand. The old draft is left as
// it is and not committed, so a caller that wants it saved has to go through leave() first.
void EnvironmentsView::load()
{
    // The id is cleared before the model is called, so a change signal sent during the call no
    // longer matches this sheet's draft.
    if (draftID_)
        model_.leaveSheetDraft(*std::exchange(draftID_, std::nullopt));
    showError(error_, QString());
    if (selected_)
        draftID_ = model_.takeUpEnvironment(workspace_, *selected_);
    // Also needed when nothing was taken up: it then empties the copy, and showDetail() turns to
    // the empty panel.
    pull();
    if (secretsUnread_) {
        // Without the stored values a commit would take the empty fields for deletions: the
        // environment stays as it is until the keyring answers.
        showError(error_, QStringLiteral("Couldn\u2019t read the secret values from your keyring."));
    }
    editor_->setEnabled(!workspace_.isReadOnly() && !secretsUnread_);
    showDetail();
    showFooter();
}

// Copies the model's draft into the view. If there is none, or it is of another kind, the copy is
// emptied as well, so that values of the former environment can't remain on show or be pushed
// under a new id.
void EnvironmentsView::pull()
{
    const AppModel::SheetDraft* held = draftID_ ? model_.sheetDraft(*draftID_) : nullptr;
    const auto* environment = held ? std::get_if<AppModel::EnvironmentSheetEdit>(&held->value) : nullptr;
    if (!environment) {
        draft_.reset();
        secretValues_.clear();
        secretsUnread_ = false;
        return;
    }
    draft_ = environment->edit;
    secretValues_ = environment->secrets;
    secretsUnread_ = environment->secretsUnread;
}

// Sends the draft and the secret values together, since the variables carry no secret text of
// their own in this view. Without a draft it does nothing.
void EnvironmentsView::push()
{
    if (draftID_ && draft_)
        model_.editEnvironmentDraft(*draftID_, *draft_, secretValues_);
}

// Handles three cases: the file is gone and the draft untouched, so the sheet moves to the first
// environment; the file is gone but the draft was edited, so the edit stays with a notice; or the
// file changed or moved, so the copy is pulled and the rows are drawn again.
void EnvironmentsView::followDraft()
{
    const AppModel::SheetDraft* held = draftID_ ? model_.sheetDraft(*draftID_) : nullptr;
    const auto* environment = held ? std::get_if<AppModel::EnvironmentSheetEdit>(&held->value) : nullptr;
    if (!environment)
        return;
    if (!environment->fileSeen) {
        // Nothing typed is lost: an untouched draft goes with its file; an edited one stays, and
        // leaving it asks whether to make the file again.
        if (!environment->changed()) {
            const auto& environments = workspace_.collection().environments;
            selected_ = environments.empty() ? std::nullopt : std::optional(environments.front().id);
            load();
            showList();
            return;
        }
        showError(error_,
            QStringLiteral("Another program deleted this environment\u2019s file. Vellumbry asks before it saves "
                           "your edit again."));
        return;
    }
    // Moved or renamed by another program: the list's selection follows it.
    const bool moved = selected_ != environment->edit.id;
    selected_ = environment->edit.id;
    pull();
    if (moved)
        showList();
    // The rows are made again: the field being typed in keeps the focus and its place.
    QWidget* focused = QApplication::focusWidget();
    // Row and field are remembered by object name and not by pointer, since showDetail() deletes
    // the row widgets.
    const QString focusedRow = focused && focused->parentWidget() && editor_->isAncestorOf(focused)
        ? focused->parentWidget()->objectName()
        : QString();
    const QString focusedField = focused ? focused->objectName() : QString();
    const auto* focusedLine = qobject_cast<QLineEdit*>(focused);
    const int cursor = focusedLine ? focusedLine->cursorPosition() : -1;
    showDetail();
    // The name field isn't rebuilt and keeps its focus by itself. An empty row name means the
    // focus was outside the editor or in a widget whose parent has no name.
    if (focusedRow.isEmpty() || focused == name_)
        return;
    // showDetail() puts the focus back by position; this lookup goes by variable id, so the right
    // row is found even if rows were added or removed above it.
    if (QWidget* row = editor_->findChild<QWidget*>(focusedRow)) {
        if (auto* field = row->findChild<QLineEdit*>(focusedField)) {
            field->setFocus();
            // The incoming text may be shorter than the old one: a cursor at 7 in a value that now
            // has 4 characters goes to 4.
            if (cursor >= 0)
                field->setCursorPosition(std::min(cursor, static_cast<int>(field->text().size())));
        }
    }
}

// Runs next once the draft is settled. The step is stored before the commit because commit() may
// open a question, whose handler then runs it later. If the commit fails or a question is open,
// next doesn't run now and the view stays where it is.
void EnvironmentsView::leave(const std::optional<std::string>& id, std::function<void()> next)
{
    afterQuestion_ = std::move(next);
    if (!commit(id) || mergeQuestion_)
        return;
    // The member is emptied before the step runs, since the step may itself come back here: add()
    // calls select(), which stores a new step.
    if (auto then = std::exchange(afterQuestion_, {}))
        then();
}

// Puts the model's question in a box and returns at once; the answer arrives in the finished
// handler. The question must have both an action and a dismissal, because their titles are read
// without a test. The action keeps the user's edit, the dismissal keeps the file.
void EnvironmentsView::ask(const AppAlert& question, const std::optional<std::string>& id)
{
    delete mergeQuestion_;
    mergeQuestion_ = new QMessageBox(this);
    mergeQuestion_->setIcon(QMessageBox::Warning);
    mergeQuestion_->setWindowTitle(QStringLiteral("Vellumbry"));
    mergeQuestion_->setObjectName(QStringLiteral("mergeQuestion"));
    QtDialogs::setTexts(*mergeQuestion_, qString(question.title), qString(question.message));
    QPushButton* mine = mergeQuestion_->addButton(qString(question.action->title), QMessageBox::AcceptRole);
    mine->setObjectName(QStringLiteral("keepMine"));
    QPushButton* file = mergeQuestion_->addButton(qString(question.dismissal->title), QMessageBox::RejectRole);
    file->setObjectName(QStringLiteral("keepFile"));
    // Escape thus counts as choosing the file's version. Qt reports this same button when the
    // window is closed, which is why the handler asks the close watch before it looks at the
    // clicked button.
    mergeQuestion_->setEscapeButton(file);
    // As the main window's questions: no key typed as it comes up answers it.
    QtDialogs::answeredOnPurpose(*mergeQuestion_);
    // Closed as a window (the app quitting, say) it is no answer: the draft stays as it is.
    auto* closing = new CloseWatch(*mergeQuestion_);
    // The id is captured by value: it names the environment the question was about, however the
    // selection stands when the answer comes.
    connect(mergeQuestion_, &QMessageBox::finished, this, [this, mine, file, closing, id] {
        const QAbstractButton* chosen = closing->closed() || !mergeQuestion_ ? nullptr : mergeQuestion_->clickedButton();
        // The box is still emitting its signal, so it is deleted later. The pointer is cleared now
        // because commit() may ask again and set a new box, and select() refuses to act while it
        // is set.
        mergeQuestion_->deleteLater();
        mergeQuestion_ = nullptr;
        if (chosen == mine) {
            // A second question or a keyring failure ends the handler here. The stored step isn't
            // cleared, so the answer to a new question can still run it.
            if (!commit(id, true))
                return;
        } else if (chosen != file) {
            // Without an answer the step that was waiting is forgotten too; otherwise a later
            // answer could carry out a move the user had given up.
            afterQuestion_ = {};
            return;
        } else {
            // The file's version, or its deletion, stands: the draft goes.
            if (draftID_)
                model_.dropSheetDraft(*std::exchange(draftID_, std::nullopt));
            const auto& environments = workspace_.collection().environments;
            const bool stillThere = selected_ && std::any_of(environments.begin(), environments.end(),
                [&](const APIEnvironment& environment) { return environment.id == *selected_; });
            // If the file was deleted, keeping its side leaves nothing to select, so the first
            // environment takes its place, or none if the list is empty.
            if (!stillThere)
                selected_ = environments.empty() ? std::nullopt : std::optional(environments.front().id);
            load();
            showList();
        }
        if (auto then = std::exchange(afterQuestion_, {}))
            then();
    });
    mergeQuestion_->setWindowModality(Qt::WindowModal);
    QtDialogs::widen(*mergeQuestion_);
    mergeQuestion_->open();
}

// Returns true when the caller may go on and false when the view has to stay. Having nothing to
// commit also counts as true: a read-only workspace, no draft, or secrets that couldn't be read.
// With keepMine the model is told that the user's edit wins.
bool EnvironmentsView::commit(const std::optional<std::string>& id, bool keepMine)
{
    if (workspace_.isReadOnly() || !draft_ || !draftID_ || secretsUnread_)
        return true;
    // The target is the given id, else the selected one, else the draft's own. A draft that
    // belongs to a different environment is left alone by the next check.
    const std::string target = id ? *id : selected_ ? *selected_ : draft_->id;
    if (draft_->id != target)
        return true;
    // Makes sure that the model commits exactly what the view holds.
    push();
    const AppModel::EnvironmentCommit result = model_.commitEnvironmentDraft(*draftID_, keepMine);
    // Values the model made secret show as such, whatever came of it.
    pull();
    // A new name moved the file: the list keeps the environment selected under its new file.
    if (draft_ && draft_->id != target) {
        // The selection is moved only if it still names the committed environment. If a rename
        // turns the id "a" into "b", a selection of "a" becomes "b", while a selection of "c"
        // stays.
        if (selected_ == target)
            selected_ = draft_->id;
        showList();
    }
    showDetail();
    using Outcome = AppModel::EnvironmentCommit::Outcome;
    switch (result.outcome) {
    case Outcome::asked:
        // The user may have clicked another entry already; rebuilding sets the highlight back to
        // the environment the question is about.
        showList();
        ask(*result.question, target);
        return false;
    case Outcome::keyringFailed:
        showError(error_, keyringProblem(result.keyringProblem));
        return false;
    // A commit that ended as notSaved doesn't hold the user back either: all three outcomes clear
    // the error line and return true.
    case Outcome::unchanged:
    case Outcome::saved:
    case Outcome::notSaved:
        break;
    }
    showError(error_, QString());
    return true;
}

// Ignores the entry already selected and any choice made while a merge question is open.
void EnvironmentsView::select(const std::optional<std::string>& id)
{
    if (id == selected_ || mergeQuestion_)
        return;
    // The id is copied into the step, as it may run long after this call has returned, once a
    // question is answered. selected_ is set before load() because load() takes up whatever it
    // names.
    leave(selected_, [this, id] {
        selected_ = id;
        load();
        showList();
    });
    // A commit that failed or asks keeps the list on the draft's environment.
    if (selected_ != id)
        showList();
}

// The current draft is committed first, and the new environment is made only if that lets the view
// move on. When the model returns no environment, nothing changes.
void EnvironmentsView::add()
{
    leave(std::nullopt, [this] {
        if (const auto environment = model_.newEnvironment(workspace_)) {
            select(environment->id);
            // The new environment's name is the first thing to change.
            if (name_->isEnabled()) {
                name_->setFocus();
                // With the whole text selected, the first key typed replaces the given name.
                name_->selectAll();
            }
        }
    });
}

// Asks before deleting. A click made while the list is out of step with the collection finds no
// environment and does nothing.
void EnvironmentsView::askToDelete()
{
    if (workspace_.isReadOnly() || !selected_)
        return;
    const auto& environments = workspace_.collection().environments;
    const auto found = std::find_if(environments.begin(), environments.end(),
        [&](const APIEnvironment& environment) { return environment.id == *selected_; });
    if (found == environments.end())
        return;
    delete question_;
    question_ = new QMessageBox(QMessageBox::Warning,
        QStringLiteral("Delete \u201C") + qString(found->name) + QStringLiteral("\u201D?"),
        QStringLiteral("Delete \u201C") + qString(found->name) + QStringLiteral("\u201D?"), QMessageBox::NoButton,
        this);
    question_->setObjectName(QStringLiteral("deleteQuestion"));
    question_->setInformativeText(
        QStringLiteral("Its file goes to the Trash, and its secret values are removed from your keyring."));
    QPushButton* confirm = question_->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmDelete"));
    QPushButton* cancel = question_->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel answers both Enter and Escape, so deleting takes a deliberate choice of the other
    // button.
    question_->setDefaultButton(cancel);
    question_->setEscapeButton(cancel);
    // The iterator points into the collection, which may change while the question is open, so the
    // id is copied for the handler.
    const std::string id = found->id;
    connect(question_, &QMessageBox::finished, this, [this, confirm, id] {
        const bool confirmed = question_ && question_->clickedButton() == confirm;
        question_->deleteLater();
        question_ = nullptr;
        // deleteSelected() works on whatever is selected, so the answer counts only if that is
        // still the environment named in the question.
        if (confirmed && selected_ == id)
            deleteSelected();
    });
    question_->setWindowModality(Qt::WindowModal);
    question_->open();
}

// Drops the draft before the deletion. Otherwise load() would leave it with the model, and an edit
// of a deleted environment could be kept aside.
void EnvironmentsView::deleteSelected()
{
    if (workspace_.isReadOnly() || !selected_)
        return;
    // A copy, because deleting can send signals whose handlers change selected_.
    const std::string id = *selected_;
    if (draftID_)
        model_.dropSheetDraft(*std::exchange(draftID_, std::nullopt));
    draft_.reset();
    model_.deleteEnvironment(id, workspace_);
    // Read after the deletion, so that the check below sees its result.
    const auto& environments = workspace_.collection().environments;
    const bool stillThere = std::any_of(environments.begin(), environments.end(),
        [&](const APIEnvironment& environment) { return environment.id == id; });
    // A failed move to the Trash leaves the environment (the model has said why); it shows again.
    if (stillThere)
        selected_ = id;
    else
        selected_ = environments.empty() ? std::nullopt : std::optional(environments.front().id);
    load();
    showList();
}

// The step reads selected_ when it runs and not when the button is clicked: the commit before it
// may have renamed the environment and with it changed the id.
void EnvironmentsView::useSelected()
{
    leave(std::nullopt, [this] { model_.selectEnvironment(selected_, workspace_); });
}

// The sheet closes only after the draft is settled; a question or a keyring failure keeps it open.
void EnvironmentsView::done()
{
    leave(std::nullopt, [this] { dismiss_(); });
}

// Returns a pointer into draft_->variables, valid until that vector changes or pull() replaces the
// draft, so callers use it at once and don't keep it. It is null if the row is gone.
Variable* EnvironmentsView::draftRow(const UUID& row)
{
    if (!draft_)
        return nullptr;
    const auto found = std::find_if(draft_->variables.begin(), draft_->variables.end(),
        [&](const Variable& variable) { return variable.id == row; });
    return found == draft_->variables.end() ? nullptr : &*found;
}

// The row widget exists only after showDetail(), so the focus is set last. The new variable is the
// last in the vector, which gives the id to look for.
void EnvironmentsView::addVariable(bool secret)
{
    if (!draft_)
        return;
    draft_->variables.push_back(EnvironmentDraft::newRow(secret));
    push();
    showDetail();
    if (QWidget* row = variableRow(draft_->variables.back().id)) {
        if (auto* field = row->findChild<QLineEdit*>(QStringLiteral("variableName")))
            field->setFocus();
    }
}

// Both stores are passed because the value's place depends on the kind: a plain value sits in the
// variable, a secret one in secretValues_ under the row's id. The rows are then rebuilt, since
// each kind has its own field.
void EnvironmentsView::setSecret(const UUID& row, bool secret)
{
    if (!draft_)
        return;
    EnvironmentDraft::setSecret(*draft_, secretValues_, row, secret);
    push();
    showDetail();
}

// An id that is no longer in the draft removes nothing. The pressed button is deleted by
// showDetail(), so makeRow() queues this call instead of making it directly.
void EnvironmentsView::removeVariable(const UUID& row)
{
    if (!draft_)
        return;
    std::erase_if(draft_->variables, [&](const Variable& variable) { return variable.id == row; });
    push();
    showDetail();
}

QWidget* EnvironmentsView::variableRow(const UUID& row) const
{
    return editor_->findChild<QWidget*>(rowName(row));
}

// Builds the list anew from the collection, so it shows the names and colours as stored and not
// those being typed. The flag is up for the whole rebuild, since clearing, filling and selecting
// all change the current item.
void EnvironmentsView::showList()
{
    showingList_ = true;
    list_->clear();
    const QColor fallback = ThemeColor::secondaryText().resolve(palette());
    for (const APIEnvironment& environment : workspace_.collection().environments) {
        auto* item = new QListWidgetItem(list_);
        // The selection handler reads the id from here; names wouldn't do, as two environments may
        // share one.
        item->setData(Qt::UserRole, qString(environment.id));
        item->setData(Qt::AccessibleTextRole, qString(environment.name));
        // Made without a parent because setItemWidget() hands it over to the list, which deletes
        // it with its item.
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("environment:") + qString(environment.id));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 4, 8, 4);
        rowLayout->setSpacing(6);
        auto* mark = new QLabel(row);
        // An environment with no colour, or one that can't be read as a colour, gets a dot in the
        // secondary text colour.
        mark->setPixmap(dot(colorFromHex(environment.color).value_or(fallback)));
        rowLayout->addWidget(mark);
        auto* name = new QLabel(qString(environment.name), row);
        name->setObjectName(QStringLiteral("name"));
        // Keeps a name that contains markup from being rendered as rich text.
        name->setTextFormat(Qt::PlainText);
        rowLayout->addWidget(name, 1);
        if (environment.id == workspace_.environmentID()) {
            QLabel* inUse = secondaryLabel(QStringLiteral("In use"), TextStyle::caption, row);
            inUse->setObjectName(QStringLiteral("inUse"));
            inUse->setWordWrap(false);
            rowLayout->addWidget(inUse);
        }
        // The item takes no size from the widget placed on it, so without this the row's height
        // wouldn't fit its contents.
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
        if (environment.id == selected_)
            list_->setCurrentItem(item);
    }
    showingList_ = false;
}

// Shows draft_ in the editor, or the empty panel if there is none. It rebuilds all variable rows,
// which makes any row pointer taken before the call invalid.
void EnvironmentsView::showDetail()
{
    if (!draft_) {
        detail_->setCurrentIndex(0);
        return;
    }
    detail_->setCurrentIndex(1);
    // Setting the text would move the cursor to the end, so an unchanged name is left alone while
    // it is being typed.
    if (name_->text() != qString(draft_->name))
        name_->setText(qString(draft_->name));
    const auto colorIndex = EnvironmentDraft::paletteIndex(draft_->color);
    // A colour outside the palette leaves the picker blank; the draft keeps that colour until the
    // user picks another.
    color_->setCurrentIndex(colorIndex ? static_cast<int>(*colorIndex) : -1);

    // The row holding the focus (its lock just pressed) is found again at its place, and the
    // focus goes straight to the same control there: the old rows go only after that.
    std::optional<std::pair<int, KeptFocus>> kept;
    std::vector<QWidget*> old;
    // takeAt() takes the item out of the layout but leaves the widget alive under its parent.
    // Deleting the item therefore doesn't delete the row, which is gathered in old for later.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // The size of old before the row is added is the row's position: focus in the third
            // row is kept with 2.
            if (auto focus = KeptFocus::inside(*row))
                kept.emplace(int(old.size()), *focus);
            old.push_back(row);
        }
        delete item;
    }
    for (const Variable& variable : draft_->variables) {
        QWidget* row = makeRow(variable);
        rows_->addWidget(row);
        row->show();
    }
    // If the last row was removed, its old position no longer exists: focus kept at 2 with two
    // rows left goes to min(2, 1) = 1, now the last row. With no rows left, the focus goes to the
    // button that adds a variable.
    if (kept && rows_->count() > 0)
        kept->second.restore(*rows_->itemAt(std::min(kept->first, rows_->count() - 1))->widget());
    else if (kept)
        editor_->findChild<QToolButton*>(QStringLiteral("addVariable"))->setFocus(Qt::OtherFocusReason);
    for (QWidget* row : old)
        delete row;
}

// Builds the widgets of one variable and ties them to the draft by id. The handlers don't capture
// the variable itself, because the vector may move or replace it while the row is still on screen.
QWidget* EnvironmentsView::makeRow(const Variable& variable)
{
    const UUID id = variable.id;
    auto* row = new QWidget(editor_);
    row->setObjectName(rowName(id));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QString name = qString(variable.name);

    auto* enabled = new QCheckBox(row);
    enabled->setObjectName(QStringLiteral("variableEnabled"));
    enabled->setChecked(variable.enabled);
    layout->addWidget(enabled);
    auto* nameField = new QLineEdit(name, row);
    nameField->setObjectName(QStringLiteral("variableName"));
    nameField->setPlaceholderText(QStringLiteral("Name"));
    nameField->setAccessibleName(QStringLiteral("Variable name"));
    nameField->setFont(monospacedFont());
    nameField->setFixedWidth(170);
    layout->addWidget(nameField);

    // Just one of the two fields is made; the other pointer stays null and is tested where the
    // labels are set.
    QWidget* valueWidget = nullptr;
    RevealableSecureField* secretField = nullptr;
    QLineEdit* plainField = nullptr;
    if (variable.secret) {
        secretField = new RevealableSecureField(QStringLiteral("Secret value"), QStringLiteral("value"), row);
        // A secret with no value in the map shows as empty. The lookup uses find() so that merely
        // showing a row adds no entry.
        const auto stored = secretValues_.find(id);
        secretField->setText(stored == secretValues_.end() ? QString() : qString(stored->second));
        secretField->field()->setFont(monospacedFont());
        connect(secretField, &RevealableSecureField::textEdited, this,
            [this, id](const QString& text) {
                // The first edit of a secret without a stored value creates its entry here.
                secretValues_[id] = utf8(text);
                push();
            });
        valueWidget = secretField;
    } else {
        plainField = new QLineEdit(qString(variable.value), row);
        plainField->setPlaceholderText(QStringLiteral("Value"));
        plainField->setFont(monospacedFont());
        connect(plainField, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            // The row may have left the draft by now, in which case there is nothing to change.
            if (Variable* edited = draftRow(id))
                edited->value = utf8(text);
            push();
        });
        valueWidget = plainField;
    }
    // Both kinds of field carry the same name, so a lookup doesn't need to know whether the
    // variable is secret.
    valueWidget->setObjectName(QStringLiteral("variableValue"));
    layout->addWidget(valueWidget, 1);

    auto* lock = new QToolButton(row);
    lock->setObjectName(QStringLiteral("variableSecret"));
    lock->setAutoRaise(true);
    lock->setCheckable(true);
    lock->setChecked(variable.secret);
    lock->setIcon(symbolIcon(variable.secret ? "lock.fill" : "lock.open"));
    lock->setToolTip(variable.secret ? QStringLiteral("Secret: kept in your keyring, not the file")
                                     : QStringLiteral("Make it secret"));
    // Named by what checking it makes the variable; whether it is, is its checked state.
    lock->setAccessibleName(QStringLiteral("Secret"));
    lock->setAccessibleDescription(QStringLiteral("Keeps the value in your keyring, not in the file"));
    // Where the icon theme has no lock, the state is spelled out.
    if (lock->icon().isNull())
        lock->setText(variable.secret ? QStringLiteral("Secret") : QStringLiteral("Not secret"));
    // The rows are rebuilt after the change; it runs once this click is over.
    connect(lock, &QToolButton::toggled, this, [this, id](bool on) {
        QMetaObject::invokeMethod(
            this, [this, id, on] { setSecret(id, on); }, Qt::QueuedConnection);
    });
    layout->addWidget(lock);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("variableRemove"));
    remove->setAutoRaise(true);
    remove->setIcon(symbolIcon("minus.circle"));
    connect(remove, &QToolButton::clicked, this, [this, id] {
        // Queued for the same reason as the lock's change: removing the variable deletes this
        // button, which must not happen inside its own click.
        QMetaObject::invokeMethod(
            this, [this, id] { removeVariable(id); }, Qt::QueuedConnection);
    });
    layout->addWidget(remove);

    // Names the controls after the variable for screen readers, since rows would otherwise sound
    // alike. It captures the widget pointers by value and runs once now and again as the name is
    // typed.
    const auto label = [enabled, secretField, plainField, remove](const QString& name) {
        enabled->setAccessibleName(QStringLiteral("Use ") + name);
        if (secretField)
            secretField->setLabel(QStringLiteral("Secret value for ") + name);
        if (plainField)
            plainField->setAccessibleName(QStringLiteral("Value for ") + name);
        remove->setAccessibleName(QStringLiteral("Remove ") + name);
    };
    label(name);
    // Updates the draft without rebuilding the rows, so the cursor stays where it is during
    // typing; the labels are therefore refreshed by hand.
    connect(nameField, &QLineEdit::textEdited, this, [this, id, label](const QString& text) {
        if (Variable* edited = draftRow(id))
            edited->name = utf8(text);
        push();
        label(text);
    });
    connect(enabled, &QCheckBox::toggled, this, [this, id](bool on) {
        if (Variable* edited = draftRow(id))
            edited->enabled = on;
        push();
    });
    return row;
}

// Has to run after a change of either the selection or the environment in use. Without a selection
// the use button is hidden and deleting is disabled; for the environment in use the button stays
// visible as a disabled "In Use".
void EnvironmentsView::showFooter()
{
    use_->setVisible(selected_.has_value());
    const bool inUse = selected_ == workspace_.environmentID();
    use_->setText(inUse ? QStringLiteral("In Use") : QStringLiteral("Use This Environment"));
    use_->setEnabled(!inUse);
    delete_->setEnabled(selected_.has_value());
}

} // namespace vellumbry::app
