#pragma once

#include "EditCommands.h"
#include "MenuState.h"

#include "Selection.h"

#include "widgets/ViewRegistry.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace vellumbry::app {

// The menu bar of the main window: File, Edit, Request, View and Help. Titles and enabled states
// follow the model as it changes, so that the shortcuts act only where their items would. Each
// item calls one model operation or asks for a sheet. Main thread.
class MainMenus : public QObject {
    Q_OBJECT
public:
    // What the menus ask of the app beyond the model.
    struct AppCommands {
        std::function<void()> showSettings;
        std::function<void()> sidebarShown; // toggles the sidebar
        std::function<bool()> sidebarVisible;
        // Shows the sidebar on this page and puts the keyboard focus in it.
        std::function<void(SidebarMode)> sidebarPage;
        std::function<void()> quit;
        // Whether the page on screen has room for the response on the right.
        std::function<bool()> responseBesideFits;
    };

    MainMenus(const ViewContext& context, AppCommands commands, QMainWindow& window);

    // Reads the model again and brings every title and enabled state up to date.
    void refresh();
    const MenuState& state() const { return state_; }

    // The address the Help item opens.
    static constexpr const char* supportPage = "https://www.tarnquil.com/vellumbry/help/";

public slots:
    // The Edit items follow the focused widget: each enabled only when that widget can do it now.
    void refreshEditItems();

private:
    struct Rule {
        QPointer<QAction> action;
        std::function<bool(const MenuState&)> enabled;
        std::function<bool(const MenuState&)> visible;
        std::function<QString(const MenuState&)> title;
    };

    QAction* item(QMenu* menu, const QString& title, const QKeySequence& shortcut, std::function<void()> run);
    void rule(QAction* action, std::function<bool(const MenuState&)> enabled,
        std::function<bool(const MenuState&)> visible = {}, std::function<QString(const MenuState&)> title = {});
    void watchSelectedSession();
    // Follows what the focused widget can do as its text and selection change.
    void watchFocus();
    // The widget the Edit items act on: the focused one, or the one that had the focus before the
    // keyboard went to the menu bar.
    QWidget* editTarget() const;

    void makeFileMenu(QMenuBar* bar);
    QMenu* makeImportMenu(QMenu* parent);
    void makeEditMenu(QMenuBar* bar);
    void makeRequestMenu(QMenuBar* bar);
    void makeViewMenu(QMenuBar* bar);
    void makeHelpMenu(QMenuBar* bar, QMenu* fileMenu, QAction* saveGroup);

    // The selected request with its workspace; the action of an item that needs one does
    // nothing without.
    void withSelectedRequest(const std::function<void(Workspace&, const APIRequest&)>& run);
    void withCurrentWorkspace(const std::function<void(Workspace&)>& run);

    ViewContext context_;
    AppCommands commands_;
    QMainWindow& window_;
    std::vector<Rule> rules_;
    std::vector<std::pair<QPointer<QAction>, EditCommand>> editItems_;
    QPointer<QWidget> watchedFocus_;
    MenuState state_;
    QPointer<QObject> watchedSession_;
    QMenu* fileMenu_ = nullptr;
    QAction* saveGroup_ = nullptr;
};

} // namespace vellumbry::app
