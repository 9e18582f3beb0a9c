/*
 * Builds the window's menu bar and keeps its items in step with the app. Each make function adds
 * one menu through item(), and rule() records when an action is enabled, shown or renamed.
 * refresh() takes a new MenuState and applies the rules, on the model's signals and when the File,
 * Request or View menu opens. The Edit menu goes its own way: watchFocus follows the focused
 * widget and refreshEditItems asks canDo about it. Items look up their workspace or request when
 * they are triggered, not when they are made.
 */
#include "MainMenus.h"

#include "EditCommands.h"
#include "ShellTexts.h"

#include "AppModel.h"

#include "Tessaline/Tessaline.h"
#include "VindalorKit/VindalorStrings.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QUrl>

namespace vellumbry::app {

namespace {

// Conditions shared by the rules. They read only the state passed in, so all the rules of one
// refresh judge the same moment.
const auto always = [](const MenuState&) { return true; };
const auto withCollection = [](const MenuState& state) { return state.hasCollection; };
const auto withRequest = [](const MenuState& state) { return state.hasRequest(); };
const auto withShownRequest = [](const MenuState& state) { return state.showsRequest(); };
const auto withHTTPRequest = [](const MenuState& state) { return state.hasRequest() && state.httpLike(); };

} // namespace

MainMenus::MainMenus(const ViewContext& context, AppCommands commands, QMainWindow& window)
    : QObject(&window)
    , context_(context)
    , commands_(std::move(commands))
    , window_(window)
{
    // The order of these calls is the order of the menus in the bar. makeFileMenu also has to run
    // before makeHelpMenu, because it sets the two members that are passed to it.
    QMenuBar* bar = window.menuBar();
    makeFileMenu(bar);
    makeEditMenu(bar);
    makeRequestMenu(bar);
    makeViewMenu(bar);
    // The standard commands fill the File and the Help menu at once.
    makeHelpMenu(bar, fileMenu_, saveGroup_);

    // Refreshing as a menu opens would not be enough: shortcuts work while the menus are closed,
    // and a disabled action ignores its keys. So the model's changes refresh the actions too.
    AppModel& model = context_.model;
    connect(&model, &AppModel::workspacesChanged, this, &MainMenus::refresh);
    connect(&model, &AppModel::selectionChanged, this, &MainMenus::refresh);
    connect(&model, &AppModel::sidebarModeChanged, this, &MainMenus::refresh);
    connect(&model.prefs(), &Preferences::responseBelowChanged, this, &MainMenus::refresh);
    // Puts the rules in force for the first time; until then each action has the enabled state and
    // the title it was made with.
    refresh();
}

QAction* MainMenus::item(QMenu* menu, const QString& title, const QKeySequence& shortcut, std::function<void()> run)
{
    QAction* action = menu->addAction(title);
    action->setShortcut(shortcut);
    // The lambda drops the checked flag that triggered() carries. With `this` as the context, the
    // connection ends with this object.
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
}

void MainMenus::rule(QAction* action, std::function<bool(const MenuState&)> enabled,
    std::function<bool(const MenuState&)> visible, std::function<QString(const MenuState&)> title)
{
    // `visible` and `title` may be empty, and refresh then leaves that side of the action alone.
    // `enabled` is called without a test, so each rule needs one.
    rules_.push_back({ action, std::move(enabled), std::move(visible), std::move(title) });
}

void MainMenus::withSelectedRequest(const std::function<void(Workspace&, const APIRequest&)>& run)
{
    // The selection is read at the moment of the click or key, and with no request selected
    // nothing happens, whatever state the action was left in.
    if (const auto selected = context_.model.selectedRequest())
        run(*selected->first, selected->second);
}

void MainMenus::withCurrentWorkspace(const std::function<void(Workspace&)>& run)
{
    if (Workspace* current = context_.model.currentWorkspace())
        run(*current);
}

void MainMenus::makeFileMenu(QMenuBar* bar)
{
    AppModel& model = context_.model;
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    connect(file, &QMenu::aboutToShow, this, &MainMenus::refresh);
    item(file, QStringLiteral("New Request"), QKeySequence(Qt::CTRL | Qt::Key_N),
        [&model] { model.newRequest(RequestKind::http); });
    item(file, QStringLiteral("New GraphQL Query"), {}, [&model] { model.newRequest(RequestKind::graphql); });
    item(file, QStringLiteral("New WebSocket"), {}, [&model] { model.newRequest(RequestKind::websocket); });
    item(file, QStringLiteral("New MCP Server"), {}, [&model] { model.newRequest(RequestKind::mcp); });
    item(file, QStringLiteral("New Folder"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
        [&model] { model.newFolder(); });
    file->addSeparator();
    item(file, QStringLiteral("New Collection\u2026"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N),
        [&model] { model.newCollection(); });
    item(file, QStringLiteral("Open Collection Folder\u2026"), QKeySequence(Qt::CTRL | Qt::Key_O),
        [&model] { model.chooseCollectionFolder(); });
    file->addMenu(makeImportMenu(file));
    QAction* convert = item(file, QStringLiteral("Convert to OpenCollection YAML\u2026"), {},
        [this, &model] { withCurrentWorkspace([&](Workspace& workspace) { model.convertCollection(workspace); }); });
    // Hidden rather than greyed out: the item stays enabled, and only its visibility follows the
    // current collection being read-only.
    rule(convert, always, [](const MenuState& state) { return state.currentReadOnly; });
    file->addSeparator();
    item(file, QStringLiteral("Export MCP Bundle (.mcpb)\u2026"), {}, [&model] { model.chooseMCPBundleFolder(); });

    // This separator is kept as the place in the File menu that makeHelpMenu later hands to the
    // standard commands. Moving it or adding items around it changes what that place means.
    QAction* saveGroup = file->addSeparator();
    item(file, QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S), [&model] { model.saveAll(); });
    rule(item(file, QStringLiteral("Reload Collection from Disk"), QKeySequence(Qt::CTRL | Qt::Key_R),
             [this, &model] { withCurrentWorkspace([&](Workspace& workspace) { model.reload(workspace); }); }),
        withCollection);
    rule(item(file, QStringLiteral("Close Collection"), {},
             [this, &model] { withCurrentWorkspace([&](Workspace& workspace) { model.closeWorkspace(workspace); }); }),
        withCollection);
    file->addSeparator();
    item(file, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { commands_.quit(); });

    fileMenu_ = file;
    saveGroup_ = saveGroup;
}

QMenu* MainMenus::makeImportMenu(QMenu* parent)
{
    AppModel& model = context_.model;
    // addMenu does not take ownership of a menu made elsewhere, so the parent given here is what
    // deletes it.
    auto* menu = new QMenu(QStringLiteral("Import"), parent);
    const auto add = [&](const QString& title, ImportKind kind) {
        // `kind` is captured by value, as this parameter is gone long before the item is clicked.
        item(menu, title, {}, [&model, kind] { model.chooseImportFile(kind); });
    };
    add(QStringLiteral("Postman Collection\u2026"), ImportKind::postmanCollection);
    add(QStringLiteral("Postman Environment\u2026"), ImportKind::postmanEnvironment);
    add(QStringLiteral("Insomnia Collection\u2026"), ImportKind::insomnia);
    add(QStringLiteral("OpenAPI or Swagger (and Paw)\u2026"), ImportKind::openAPI);
    add(QStringLiteral("OpenCollection File\u2026"), ImportKind::singleFile);
    item(menu, QStringLiteral("cURL\u2026"), {}, [&model] { model.setSheet(Sheet { Sheet::Curl {} }); });
    return menu;
}

void MainMenus::makeEditMenu(QMenuBar* bar)
{
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    // A field handles the keys of its commands itself; the items are for the mouse, and for the
    // widgets that offer a command without handling its key (a list's Copy).
    const auto command = [&](const QString& title, const QKeySequence& shortcut, EditCommand which) {
        // The target is looked up when the item is triggered, and perform asks canDo again, so an
        // item whose enabled state is out of date does no harm to a widget that cannot do the
        // command.
        QAction* action = item(edit, title, shortcut, [this, which] { perform(which, editTarget()); });
        // An item recorded here is switched by refreshEditItems and not by the rules. Settings
        // below is made with item() directly and so stays enabled.
        editItems_.push_back({ action, which });
        return action;
    };
    command(QStringLiteral("Undo"), QKeySequence::Undo, EditCommand::undo);
    command(QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), EditCommand::redo);
    edit->addSeparator();
    command(QStringLiteral("Cut"), QKeySequence::Cut, EditCommand::cut);
    command(QStringLiteral("Copy"), QKeySequence::Copy, EditCommand::copy);
    command(QStringLiteral("Paste"), QKeySequence::Paste, EditCommand::paste);
    command(QStringLiteral("Select All"), QKeySequence::SelectAll, EditCommand::selectAll);
    // The Delete key itself stays with the focused widget (a field or a list handles it); the
    // item is for the mouse and names the key, as its shortcut while the menu itself is open, so
    // that it is read as "Delete" with the key beside it.
    QAction* remove = command(QStringLiteral("Delete"), {}, EditCommand::remove);
    remove->setObjectName(QStringLiteral("editDelete"));
    // The context before the key, so that the key is never the window's for a moment.
    remove->setShortcutContext(Qt::WidgetShortcut);
    remove->setShortcut(QKeySequence::Delete);
    edit->addSeparator();
    item(edit, QStringLiteral("Settings\u2026"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        [this] { commands_.showSettings(); });
    connect(edit, &QMenu::aboutToShow, this, &MainMenus::refreshEditItems);
    // The signal covers the whole application and its two widgets are ignored; watchFocus asks
    // this window for its own focus instead.
    connect(qApp, &QApplication::focusChanged, this, &MainMenus::watchFocus);
    // focusChanged reports later changes only, so the widget that has the focus now is picked up
    // by hand.
    watchFocus();
}

QWidget* MainMenus::editTarget() const
{
    // The menu bar takes the focus while the keyboard walks its menus, and gives it back after.
    QWidget* focused = window_.focusWidget();
    // Without this, opening Edit from the keyboard would make the menu bar the target and turn off
    // Cut, Copy and the others just as the user reaches them.
    if (qobject_cast<QMenuBar*>(focused) || qobject_cast<QMenu*>(focused))
        return watchedFocus_;
    return focused;
}

void MainMenus::watchFocus()
{
    // While the menus have the focus this gives back the watched widget, so the comparison finds
    // no change and the connections to the field stay.
    QWidget* focused = editTarget();
    if (focused != watchedFocus_) {
        // Ends every connection from that widget to this object, not only those made below.
        // Another connection between the two would be lost here as well.
        if (watchedFocus_)
            disconnect(watchedFocus_, nullptr, this, nullptr);
        watchedFocus_ = focused;
        // The changes of a text field or view that change what it can do.
        static const char* const changes[] = { "textChanged()", "textChanged(QString)", "selectionChanged()",
            "undoAvailable(bool)", "redoAvailable(bool)", "copyAvailable(bool)" };
        // The slot is found by its name at run time. refreshEditItems has to stay a slot without
        // arguments under this name, or the connections below are not made.
        const QMetaMethod refreshing = metaObject()->method(metaObject()->indexOfSlot("refreshEditItems()"));
        const QMetaObject* meta = focused ? focused->metaObject() : nullptr;
        for (const char* change : changes) {
            // The widget's class is not known here, so each signal is tried and a missing one
            // gives -1. A QLineEdit has textChanged(QString), for example, and a QPlainTextEdit
            // has textChanged(). A widget with none of them is still refreshed when the focus
            // moves or the Edit menu opens.
            if (const int index = meta ? meta->indexOfSignal(change) : -1; index >= 0)
                connect(focused, meta->method(index), this, refreshing);
        }
    }
    refreshEditItems();
}

void MainMenus::refreshEditItems()
{
    QWidget* focused = editTarget();
    // With no target, canDo says no to each command and all these items go off.
    for (const auto& [action, which] : editItems_) {
        if (action)
            action->setEnabled(canDo(which, focused));
    }
}

void MainMenus::makeRequestMenu(QMenuBar* bar)
{
    AppModel& model = context_.model;
    QMenu* request = bar->addMenu(QStringLiteral("&Request"));
    request->setObjectName(QStringLiteral("requestMenu"));
    connect(request, &QMenu::aboutToShow, this, &MainMenus::refresh);

    QAction* send = item(request, QStringLiteral("Send"), {}, [&model] { model.sendSelected(); });
    send->setObjectName(QStringLiteral("send"));
    // Ctrl+Return from any field of the window; Enter is the keypad's Return.
    send->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) });
    rule(send, withShownRequest, {}, [](const MenuState& state) { return qt(state.sendTitle); });
    // With no request on screen to send, Send is off in the menu, and its keys would do nothing
    // without a word: this stands in for them then, and the model says why nothing goes out.
    auto* nothingToSend = new QAction(&window_);
    nothingToSend->setObjectName(QStringLiteral("nothingToSend"));
    // Taken from Send, so that the two lists cannot drift apart. It has to come after Send's own
    // shortcuts are set.
    nothingToSend->setShortcuts(send->shortcuts());
    connect(nothingToSend, &QAction::triggered, &model, &AppModel::sendSelected);
    // The action is in no menu; adding it to the window is what makes its keys work.
    window_.addAction(nothingToSend);
    // The exact opposite of Send's rule, so one of the two is enabled at a time. If both were, Qt
    // would find the shared keys ambiguous and trigger neither.
    rule(nothingToSend, [](const MenuState& state) { return !state.showsRequest(); });
    rule(item(request, QStringLiteral("Cancel"), QKeySequence(Qt::CTRL | Qt::Key_Period),
             [&model] { model.cancelSelected(); }),
        withRequest);
    rule(item(request, QStringLiteral("Quick Load Burst\u2026"), {}, [&model] { model.openBurst(); }), withHTTPRequest);
    rule(item(request, QStringLiteral("Fetch All Pages\u2026"), {}, [&model] { model.openFetchAllPages(); }),
        withHTTPRequest);
    request->addSeparator();
    rule(item(request, QStringLiteral("Copy as cURL"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
             [this, &model] {
                 withSelectedRequest(
                     [&](Workspace& workspace, const APIRequest& selected) { model.copyAsCurl(selected, workspace); });
             }),
        withHTTPRequest);
    QMenu* code = request->addMenu(QStringLiteral("Copy as Code"));
    for (const SnippetLanguage language : SnippetLanguages::all) {
        item(code, qt(std::string(title(language))), {}, [this, &model, language] {
            withSelectedRequest([&](Workspace& workspace, const APIRequest& selected) {
                model.copySnippet(selected, language, workspace);
            });
        });
    }
    // One rule on the submenu's own action covers all the languages, whose items have no rules of
    // their own.
    rule(code->menuAction(), withHTTPRequest);
    rule(item(request, QStringLiteral("Paste cURL as New Request\u2026"),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [&model] { model.setSheet(Sheet { Sheet::Curl {} }); }),
        withCollection);
    rule(item(request, QStringLiteral("Duplicate"), QKeySequence(Qt::CTRL | Qt::Key_D),
             [&model] {
                 // Tested again here because the selection is an optional, and reading an empty
                 // one is undefined. Rename below does the same, but is enabled for whatever is
                 // selected, not only for a request.
                 if (model.selection())
                     model.duplicate(*model.selection());
             }),
        withRequest);
    rule(item(request, QStringLiteral("Rename\u2026"), {},
             [&model] {
                 if (model.selection())
                     model.setSheet(Sheet { Sheet::Rename { *model.selection() } });
             }),
        [](const MenuState& state) { return state.hasSelection; });
    request->addSeparator();
    item(request, QStringLiteral("Go to URL"), QKeySequence(Qt::CTRL | Qt::Key_L), [&model] { model.goToURL(); });
    rule(item(request, QStringLiteral("Environments\u2026"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E),
             [this, &model] {
                 // The sheet is told which workspace it is for by id, so it need not hold on to
                 // the reference, which is only lent for this call.
                 withCurrentWorkspace(
                     [&](Workspace& workspace) { model.setSheet(Sheet { Sheet::Environments { workspace.id() } }); });
             }),
        withCollection);
    rule(item(request, QStringLiteral("Collection Settings\u2026"), {},
             [this, &model] {
                 withCurrentWorkspace([&](Workspace& workspace) {
                     model.setSheet(Sheet { Sheet::Defaults { workspace.id(), std::nullopt } });
                 });
             }),
        withCollection);
}

void MainMenus::makeViewMenu(QMenuBar* bar)
{
    AppModel& model = context_.model;
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    connect(view, &QMenu::aboutToShow, this, &MainMenus::refresh);
    item(view, QStringLiteral("Collections"), QKeySequence(Qt::CTRL | Qt::Key_1),
        [this] { commands_.sidebarPage(SidebarMode::collections); });
    item(view, QStringLiteral("History"), QKeySequence(Qt::CTRL | Qt::Key_2),
        [this] { commands_.sidebarPage(SidebarMode::history); });
    view->addSeparator();
    // The title given here lasts until the first refresh; after that responseLayoutTitle names the
    // item. Triggering it flips the preference, whose change signal brings the new title.
    QAction* layout = item(view, QStringLiteral("Response Below"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J),
        [&model] { model.prefs().setResponseBelow(!model.prefs().responseBelow()); });
    rule(layout, canSwitchResponseLayout, {}, [](const MenuState& state) { return qt(responseLayoutTitle(state)); });
    view->addSeparator();
    QAction* sidebar = item(view, QStringLiteral("Hide Sidebar"), {}, [this] { commands_.sidebarShown(); });
    // This title asks the window directly, because the sidebar's visibility is not taken from the
    // state. It is therefore as fresh as the last refresh, and opening the View menu makes one.
    rule(sidebar, always, {}, [this](const MenuState&) {
        return commands_.sidebarVisible() ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar");
    });
}

void MainMenus::makeHelpMenu(QMenuBar* bar, QMenu* fileMenu, QAction* saveGroup)
{
    AppModel& model = context_.model;
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    const ViewContext context = context_;
    // Adds the app's own Help items to the menu it is given. It is passed to the standard commands
    // below, so these items and the standard ones end up in one menu.
    const auto helpItems = [this, &model, context](QMenu& menu) {
        menu.addSeparator();
        item(&menu, QStringLiteral("Open the Sample Collection"), {}, [&model] { model.openSampleCollection(); });
        menu.addSeparator();
        item(&menu, QStringLiteral("Moving from Paw\u2026"), {},
            [&model] { model.setSheet(Sheet { Sheet::Guide {} }); });
        item(&menu, QStringLiteral("MCP Requests\u2026"), {},
            [&model] { model.setSheet(Sheet { Sheet::MCPGuide {} }); });
        item(&menu, QStringLiteral("Script API"), {}, [&model] { model.setSheet(Sheet { Sheet::ScriptAPI {} }); });
        menu.addSeparator();
        item(&menu, QStringLiteral("Acknowledgements"), {},
            [&model] { model.setSheet(Sheet { Sheet::Acknowledgements {} }); });
        // What the app menu holds elsewhere.
        menu.addSeparator();
        // Whether the command is there is noted once, while the menu is built. The rule keeps that
        // answer, so a command registered afterwards would leave its item disabled.
        const auto registered = [](const ViewRegistry::Command& command) {
            return [present = static_cast<bool>(command)](const MenuState&) { return present; };
        };
        rule(item(&menu, QStringLiteral("Check for Updates\u2026"), {},
                 [context] {
                     if (context.views.checkForUpdates)
                         context.views.checkForUpdates(context);
                 }),
            registered(context.views.checkForUpdates));
        rule(item(&menu, VindalorStrings::moreAppsMenu(), {},
                 [context] {
                     if (context.views.showAppList)
                         context.views.showAppList(context);
                 }),
            registered(context.views.showAppList));
    };
    // The standard items speak the app's language, as every other item does.
    const tessaline::Tessaline standard(tessaline::CloseWindowAction::keyWindow(),
        tessaline::MenuHelp {
            QStringLiteral("Vellumbry"), {}, [&model] { model.openWebPage(supportPage, "Vellumbry Help"); } },
        helpItems, tessaline::menuHelpLanguage(appLanguages(), QLocale::system().uiLanguages()));
    standard.addTo(*fileMenu, saveGroup, *help, this);
}

void MainMenus::watchSelectedSession()
{
    // Stays null for HTTP and GraphQL requests and when no request is selected, which also ends
    // the watch on the session before.
    QObject* session = nullptr;
    AppModel& model = context_.model;
    if (const auto selected = model.selectedRequest()) {
        const auto& [workspace, request] = *selected;
        if (request.kind == RequestKind::mcp)
            session = &model.mcpSession(request.id, *workspace);
        else if (request.kind == RequestKind::websocket)
            session = &model.socketSession(request.id, *workspace);
    }
    // refresh calls this each time it runs. Without the early return the same session would be
    // connected again and again, and one change would then refresh the menus many times over.
    if (session == watchedSession_)
        return;
    if (watchedSession_)
        disconnect(watchedSession_, nullptr, this, nullptr);
    watchedSession_ = session;
    // A cast of null or of the other session type gives null, so at most one of the two
    // connections is made.
    if (auto* mcp = qobject_cast<MCPSession*>(session))
        connect(mcp, &MCPSession::changed, this, &MainMenus::refresh);
    if (auto* socket = qobject_cast<SocketSession*>(session))
        connect(socket, &SocketSession::changed, this, &MainMenus::refresh);
}

void MainMenus::refresh()
{
    AppModel& model = context_.model;
    // An edit can change the selected request's kind or take it away.
    for (const auto& workspace : model.workspaces())
        connect(workspace.get(), &Workspace::collectionChanged, this, &MainMenus::refresh, Qt::UniqueConnection);
    // The state is replaced as a whole, so the window's answer about the layout has to be put in
    // after this and before the rules run. Without that function the value from menuState stands.
    state_ = menuState(model);
    if (commands_.responseBesideFits)
        state_.responseBesideFits = commands_.responseBesideFits();
    watchSelectedSession();
    for (const Rule& rule : rules_) {
        if (!rule.action)
            continue;
        // An action that has a rule gets its enabled state from here. Setting it elsewhere would
        // last only until the next refresh.
        rule.action->setEnabled(rule.enabled(state_));
        if (rule.visible)
            rule.action->setVisible(rule.visible(state_));
        if (rule.title)
            rule.action->setText(rule.title(state_));
    }
}

} // namespace vellumbry::app
