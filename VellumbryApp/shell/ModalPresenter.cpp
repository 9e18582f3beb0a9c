/*
 * Shows what the model has waiting for the user, one window-modal dialog at a time: a sheet, an
 * alert, or a question about scripts, a launch or an import. Model signals lead to update(), which
 * compares what is pending with what is shown and withdraws or presents. The make functions build
 * a dialog and pass it to open() with a function that carries the answer back to the model. When
 * the dialog finishes, that function runs and update() looks for the next one. The model remains
 * the source of truth: a dialog taken down by withdraw() gives no answer.
 */
#include "ModalPresenter.h"

#include "ShellTexts.h"

#include "widgets/platform/QtDialogs.h"

#include "AppModel.h"
#include "widgets/ScreenFittingArea.h"
#include "base/Overloaded.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// A question whose texts are shown as written: they name collections from files.
QMessageBox* messageBox(QWidget* window, const QString& title, const QString& message)
{
    auto* box = new QMessageBox(window);
    box->setWindowTitle(QStringLiteral("Vellumbry"));
    QtDialogs::setTexts(*box, title, message);
    return box;
}

// Flattens the tree first, so requests inside nested folders count too.
std::size_t requestCount(const std::vector<CollectionItem>& items)
{
    return APICollection::flattenRequests(items).size();
}

// The workspace a sheet depends on. The generic case takes the kinds not listed, and
// sheetIsPresentable() then treats them as tied to no collection. A new kind that carries a
// workspace needs its own line here, or it will stay up after its collection closes.
std::optional<UUID> sheetWorkspace(const Sheet& sheet)
{
    return std::visit(Overloaded {
                          [](const Sheet::Environments& value) -> std::optional<UUID> { return value.workspace; },
                          [](const Sheet::Defaults& value) -> std::optional<UUID> { return value.workspace; },
                          [](const Sheet::Burst& value) -> std::optional<UUID> { return value.workspace; },
                          [](const Sheet::Paginate& value) -> std::optional<UUID> { return value.workspace; },
                          [](const auto&) -> std::optional<UUID> { return std::nullopt; },
                      },
        sheet.value);
}

} // namespace

ModalPresenter::ModalPresenter(const ViewContext& context, QWidget* window)
    : QObject(window)
    , context_(context)
    , window_(window)
{
    AppModel& model = context_.model;
    connect(&model, &AppModel::sheetChanged, this, &ModalPresenter::update);
    connect(&model, &AppModel::alertChanged, this, &ModalPresenter::update);
    connect(&model, &AppModel::workspacesChanged, this, &ModalPresenter::update);
    // Scripts, launches and imports are told apart by a counter instead of an id. It must be
    // raised before update(), so that a question replaced by another of the same kind gets a new
    // identity, say "2" after "1", and is not taken for the one on screen.
    connect(&model, &AppModel::pendingScriptsChanged, this, [this] {
        ++scriptsGeneration_;
        update();
    });
    connect(&model, &AppModel::pendingLaunchChanged, this, [this] {
        ++launchGeneration_;
        update();
    });
    connect(&model, &AppModel::pendingImportChanged, this, [this] {
        ++importGeneration_;
        update();
    });
    // Picks up anything the model already had waiting before the connections were made.
    update();
}

// The dialog belongs to the window, not to this object, and may outlive it. Cutting the connection
// keeps its finished handler from running on a destroyed presenter.
ModalPresenter::~ModalPresenter()
{
    if (dialog_)
        disconnect(dialog_, nullptr, this, nullptr);
}

bool ModalPresenter::sheetIsPresentable(const Sheet& sheet) const
{
    const auto workspace = sheetWorkspace(sheet);
    return !workspace || context_.model.workspace(*workspace);
}

// Lists what is waiting, each by an identity in text: the sheet's and alert's own ids, the
// counters for the rest. A sheet whose collection has closed is left out, so it is neither shown
// nor kept up.
PendingPresentations ModalPresenter::pending() const
{
    const AppModel& model = context_.model;
    PendingPresentations pending;
    if (model.sheet() && sheetIsPresentable(*model.sheet()))
        pending.sheet = model.sheet()->id();
    if (model.alert())
        pending.alert = model.alert()->id.text();
    if (model.pendingScripts())
        pending.scripts = std::to_string(scriptsGeneration_);
    if (model.pendingLaunch())
        pending.launch = std::to_string(launchGeneration_);
    if (model.pendingImport())
        pending.import = std::to_string(importGeneration_);
    return pending;
}

void ModalPresenter::update()
{
    // Presenting may change the state again (a view made for a sheet, an answer's operation):
    // the turn is decided afresh until it holds still, never from inside itself.
    if (updating_) {
        updateAgain_ = true;
        return;
    }
    updating_ = true;
    do {
        // Cleared before the pass, not after, so that a change arriving during the pass is not
        // lost and leads to another one.
        updateAgain_ = false;
        AppModel& model = context_.model;
        if (model.sheet() && !sheetIsPresentable(*model.sheet())) {
            // Its collection was closed: the sheet has nothing left to show.
            const std::string gone = model.sheet()->id();
            // The model is changed on a later turn, not in the middle of this pass. By then
            // another sheet may have been set, so the id is compared again and only the stale
            // sheet is removed.
            QMetaObject::invokeMethod(
                this,
                [this, gone] {
                    if (context_.model.sheet() && context_.model.sheet()->id() == gone)
                        context_.model.setSheet(std::nullopt);
                },
                Qt::QueuedConnection);
        }
        // When the answer is what is already shown, the dialog is left alone, so unrelated model
        // changes do not close and reopen it.
        const auto next = nextPresentation(pending(), shown_);
        if (next != shown_) {
            // The old dialog goes before the new one is made, so two never stand on screen
            // together. With nothing next, this is all that happens.
            withdraw();
            if (next)
                present(*next);
        }
    } while (updateAgain_);
    updating_ = false;
}

// Takes the dialog down without an answer. It is disconnected before it is hidden, so the answer
// function cannot run and change the model for a question the user did not decide. Deletion waits
// for the event loop, as the dialog's own code may still be running.
void ModalPresenter::withdraw()
{
    shown_.reset();
    if (!dialog_)
        return;
    QDialog* leaving = dialog_;
    dialog_ = nullptr;
    disconnect(leaving, nullptr, this, nullptr);
    leaving->hide();
    leaving->deleteLater();
}

// Takes over a finished dialog and shows it. The answer receives the message box button that was
// chosen, or null for a plain dialog or when no button was recorded.
void ModalPresenter::open(QDialog* dialog, std::function<void(QAbstractButton*)> answer)
{
    dialog_ = dialog;
    auto* box = qobject_cast<QMessageBox*>(dialog);
    connect(dialog, &QDialog::finished, this, [this, dialog, box, answer = std::move(answer)] {
        // A dialog that is no longer the current one has no say.
        if (dialog != dialog_)
            return;
        QAbstractButton* chosen = box ? box->clickedButton() : nullptr;
        // Both are cleared before the answer runs: the answer usually changes the model, whose
        // signals call update() at once, and that must find nothing on screen so it can present
        // the next item.
        shown_.reset();
        dialog_ = nullptr;
        // Deferred, so the box and its buttons are still alive while the answer compares them.
        dialog->deleteLater();
        answer(chosen);
        // Shown again on the next turn of the event loop, which a quit under way never takes.
        if (std::exchange(askAgain_, false)) {
            QTimer::singleShot(0, this, [this] { update(); });
            return;
        }
        // Needed even if the answer changed nothing in the model, since no signal would then bring
        // up the next item.
        update();
    });
    if (box)
        QtDialogs::widen(*box);
    // Returns at once instead of waiting for the user, so update() can finish its loop while the
    // dialog stays open.
    dialog->open();
}

// Expects the item named to be present in the model, as pending() has just found it; the optionals
// are dereferenced without a check. What is shown is recorded first, so that a further pass caused
// by building the dialog compares against this one.
void ModalPresenter::present(const ShownPresentation& presentation)
{
    AppModel& model = context_.model;
    shown_ = presentation;
    switch (presentation.kind) {
    case Presentation::sheet:
        makeSheet(*model.sheet());
        return;
    case Presentation::alert:
        makeAlert(*model.alert());
        return;
    case Presentation::scripts:
        makeScriptsQuestion();
        return;
    case Presentation::launch:
        makeLaunchConfirmation();
        return;
    case Presentation::import:
        makeImportQuestion();
        return;
    }
}

// Has no catch-all case, unlike sheetWorkspace(): a new kind of sheet does not compile until it is
// given a name here.
QString ModalPresenter::sheetName(const Sheet& sheet)
{
    return std::visit(Overloaded {
                          [](const Sheet::Environments&) { return QStringLiteral("Environments"); },
                          [](const Sheet::Defaults&) { return QStringLiteral("Settings"); },
                          [](const Sheet::Rename&) { return QStringLiteral("Rename"); },
                          [](const Sheet::Burst&) { return QStringLiteral("Quick Load Burst"); },
                          [](const Sheet::Paginate&) { return QStringLiteral("Fetch All Pages"); },
                          [](const Sheet::MCPBExport&) { return QStringLiteral("Export MCP Bundle"); },
                          [](const Sheet::Curl&) { return QStringLiteral("Paste a cURL Command"); },
                          [](const Sheet::Guide&) { return QStringLiteral("Moving from Paw"); },
                          [](const Sheet::ScriptAPI&) { return QStringLiteral("Script API"); },
                          [](const Sheet::Acknowledgements&) { return QStringLiteral("Acknowledgements"); },
                          [](const Sheet::MCPGuide&) { return QStringLiteral("MCP Requests"); },
                      },
        sheet.value);
}

// Fills a dialog with the registered view for this kind of sheet, or with a placeholder and a
// Close button when there is none. Either way, closing it ends in the function given to open().
QDialog* ModalPresenter::makeSheet(const Sheet& sheet)
{
    auto* dialog = new QDialog(window_);
    dialog->setObjectName(QStringLiteral("sheet"));
    dialog->setWindowTitle(sheetName(sheet));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QDialog> guarded(dialog);
    // The view may keep this and call it after the dialog is deleted, when it does nothing.
    // Otherwise it finishes the dialog, so a view's own button takes the same path as closing the
    // window.
    const auto dismiss = [guarded] {
        if (guarded)
            guarded->accept();
    };
    if (const ViewRegistry::SheetView* view = context_.views.sheet(sheet)) {
        // A sheet taller than the screen scrolls rather than reaching past its edge; it takes the
        // room it wants there, not the two thirds of the screen Qt gives a window by itself. One
        // that scrolls its own list keeps its buttons in view and is only made shorter.
        QWidget* content = (*view)(context_, sheet, dismiss, dialog);
        // For a view that scrolls itself, the size is cut to the room on the screen: a hint of 900
        // by 1400 with room for 1600 by 1000 opens at 900 by 1000.
        if (ScreenFittingArea::scrollsItself(*content)) {
            layout->addWidget(content);
            // Its own size: the dialog's hint would be the least height its lines need.
            dialog->resize(content->sizeHint().boundedTo(ScreenFittingArea::room(window_->screen())));
        } else {
            layout->addWidget(new ScreenFittingArea(content, dialog));
            dialog->resize(dialog->sizeHint());
        }
    } else {
        dialog->resize(480, 320);
        layout->addWidget(ViewRegistry::placeholder(sheetName(sheet), dialog), 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
        buttons->setContentsMargins(12, 12, 12, 12);
        // A Close button reports itself as rejected, which finishes the dialog and clears the
        // sheet from the model.
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        layout->addWidget(buttons);
    }
    // Copied, because the sheet passed in belongs to the model and may be gone when the dialog
    // finishes. Comparing ids then leaves alone a different sheet set in the meantime.
    const std::string id = sheet.id();
    open(dialog, [this, id](QAbstractButton*) {
        if (context_.model.sheet() && context_.model.sheet()->id() == id)
            context_.model.setSheet(std::nullopt);
    });
    return dialog;
}

// Builds one of three forms: a lone OK; an action beside a plain OK, with the action as default;
// or an action beside a named dismissal, where both are real choices and must be picked on
// purpose.
QDialog* ModalPresenter::makeAlert(const AppAlert& alert)
{
    QMessageBox* box = messageBox(window_, qt(alert.title), qt(alert.message));
    box->setObjectName(QStringLiteral("alert"));
    box->setIcon(QMessageBox::Warning);
    QPushButton* action = nullptr;
    if (alert.action) {
        action = box->addButton(literalTitle(qt(alert.action->title)), QMessageBox::AcceptRole);
        const QString dismiss = alert.dismissal ? literalTitle(qt(alert.dismissal->title)) : QStringLiteral("OK");
        QPushButton* dismissing = box->addButton(dismiss, QMessageBox::RejectRole);
        // Escape counts as the dismissing button, so it never triggers the action.
        box->setEscapeButton(dismissing);
        if (alert.dismissal) {
            // A question about an edit: either answer gives something up (the edit, or the file's
            // change), so a key typed as it came up answers nothing.
            QtDialogs::answeredOnPurpose(*box);
        } else {
            box->setDefaultButton(action);
        }
    } else {
        box->setDefaultButton(box->addButton(QMessageBox::Ok));
    }
    // A question whose dismissal is a choice of its own (the file's version over the user's edit)
    // is answered by its buttons only: closed as a window, or by the app quitting, it stays
    // unanswered, and comes back.
    CloseWatch* closing = nullptr;
    if (alert.dismissal)
        closing = new CloseWatch(*box);
    // Only the id is kept for the answer, since the alert itself lives in the model and may be
    // replaced while the box is open.
    const UUID id = alert.id;
    open(box, [this, id, action, closing](QAbstractButton* chosen) {
        AppModel& model = context_.model;
        // The alert stays in the model unanswered. The flag makes open() schedule another update()
        // instead of running it directly, and that pass finds the same alert still pending and
        // shows it again.
        if (closing && closing->closed()) {
            askAgain_ = true;
            return;
        }
        // The action is tested for null first: with a lone OK there is none, and a box that
        // reports no chosen button would otherwise match it and count as accepting.
        if (model.alert() && model.alert()->id == id)
            model.answerAlert(action && chosen == action);
    });
    return box;
}

// Needs pending scripts in the model. The three outcomes are to send with scripts, to send without
// them, or to cancel the send.
QDialog* ModalPresenter::makeScriptsQuestion()
{
    const PendingScripts& asked = *context_.model.pendingScripts();
    QMessageBox* box = messageBox(window_,
        QStringLiteral("Run the scripts in %1?").arg(quoted(asked.workspace->collection().name)),
        QStringLiteral("This collection has scripts or tests. They\u2019re JavaScript that runs on this computer when "
                       "you send: they can read the environment\u2019s values, including secrets, and change the "
                       "request. Run them if you trust whoever wrote the collection. Vellumbry asks once per "
                       "collection folder."));
    box->setObjectName(QStringLiteral("scripts"));
    box->setIcon(QMessageBox::Question);
    QPushButton* run = box->addButton(QStringLiteral("Run Scripts"), QMessageBox::AcceptRole);
    QPushButton* without = box->addButton(QStringLiteral("Send Without Scripts"), QMessageBox::ActionRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Trusting a collection lets its code read secrets: Return alone never gives that trust.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    open(box, [this, run, without](QAbstractButton* chosen) {
        AppModel& model = context_.model;
        // The request may have been dropped while the box was open; there is then nothing to
        // confirm or cancel.
        if (!model.pendingScripts())
            return;
        // Anything other than the two sending buttons, including no button at all, falls through
        // to cancelling, so closing the box never sends.
        if (chosen == run || chosen == without)
            model.confirmPendingScripts(chosen == run);
        else
            model.cancelPendingScripts();
    });
    return box;
}

// Shows the registered confirmation view for the pending launch. The view is given the same kind
// of dismiss function as a sheet, and the placeholder used without a view offers only Cancel.
QDialog* ModalPresenter::makeLaunchConfirmation()
{
    auto* dialog = new QDialog(window_);
    dialog->setObjectName(QStringLiteral("launch"));
    dialog->setWindowTitle(QStringLiteral("Run this program?"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QDialog> guarded(dialog);
    const auto dismiss = [guarded] {
        if (guarded)
            guarded->accept();
    };
    if (context_.views.launchConfirmation) {
        layout->addWidget(
            context_.views.launchConfirmation(context_, *context_.model.pendingLaunch(), dismiss, dialog));
    } else {
        // Nothing can be confirmed without the view that shows the exact command.
        dialog->resize(480, 240);
        layout->addWidget(ViewRegistry::placeholder(QStringLiteral("Run this program?"), dialog), 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
        buttons->setContentsMargins(12, 12, 12, 12);
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        layout->addWidget(buttons);
    }
    // Runs on every close, also when the view calls dismiss. A view that confirms the launch must
    // therefore have the pending launch cleared before it dismisses, as one still pending here is
    // cancelled.
    open(dialog, [this](QAbstractButton*) {
        // Closed without "Run and Connect": the program does not start.
        if (context_.model.pendingLaunch())
            context_.model.cancelPendingLaunch();
    });
    return dialog;
}

// Asks where an already parsed collection should go. It stays pending in the model until one of
// the answers takes it or drops it.
QDialog* ModalPresenter::makeImportQuestion()
{
    AppModel& model = context_.model;
    const APICollection& imported = *model.pendingImport();
    const std::size_t count = requestCount(imported.items);
    const Workspace* current = model.currentWorkspace();
    // Only a count of exactly one takes the singular: 0 gives "0 requests." and 1 gives "1
    // request."
    const QString counted = count == 1 ? QStringLiteral("1 request.") : QStringLiteral("%1 requests.").arg(count);
    QMessageBox* box = messageBox(window_, QStringLiteral("Import %1").arg(quoted(imported.name)),
        counted + QStringLiteral(" Passwords and tokens go to your keyring, never into the files."));
    box->setObjectName(QStringLiteral("import"));
    box->setIcon(QMessageBox::Question);
    QPushButton* asFolder = box->addButton(
        literalTitle(QStringLiteral("Add to %1 as a Folder").arg(quoted(current ? current->collection().name : ""))),
        QMessageBox::AcceptRole);
    QPushButton* newFolder = box->addButton(QStringLiteral("New Collection Folder\u2026"), QMessageBox::ActionRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return adds the import to the current collection, while Escape drops it.
    box->setDefaultButton(asFolder);
    box->setEscapeButton(cancel);
    open(box, [this, asFolder, newFolder](QAbstractButton* chosen) {
        AppModel& model = context_.model;
        if (!model.pendingImport())
            return;
        // The two import buttons each start their own operation. Cancel, or closing the box,
        // clears the pending import, without which the next update() would ask again.
        if (chosen == asFolder)
            model.importIntoCurrentCollection();
        else if (chosen == newFolder)
            model.importCollection();
        else
            model.setPendingImport(std::nullopt);
    });
    return box;
}

} // namespace vellumbry::app
