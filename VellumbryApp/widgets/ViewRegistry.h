#pragma once

#include "model/APIRequest.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

class QWidget;

namespace vellumbry {
struct HistoryEntry;
}

namespace vellumbry::app {

class AppModel;
class Workspace;
struct PendingLaunch;
struct Sheet;
class ViewRegistry;

// What every view is made with: the one model and the registry, so that a view can place the
// views of other areas inside it (the request screen places the response side).
struct ViewContext {
    AppModel& model;
    const ViewRegistry& views;
};

// The places of the windows that the window areas fill from their own folders. The shell makes
// one registry at start-up, lets every area register into it, and asks it for views; a place no
// area has filled yet shows a plain placeholder. A made view belongs to its Qt parent.
class ViewRegistry {
public:
    using AppView = std::function<QWidget*(const ViewContext&, QWidget* parent)>;
    using WorkspaceView = std::function<QWidget*(const ViewContext&, Workspace&, QWidget* parent)>;
    // A request's view: the workspace and the request's id; the view reads and edits the
    // request through the model.
    using RequestView = std::function<QWidget*(const ViewContext&, Workspace&, const std::string& requestID, QWidget*)>;
    using FolderView = std::function<QWidget*(const ViewContext&, Workspace&, const std::string& folderID, QWidget*)>;
    using HistoryView = std::function<QWidget*(const ViewContext&, const HistoryEntry&, QWidget* parent)>;
    // A sheet's content; `dismiss` closes the sheet, which clears the model's sheet.
    using SheetView = std::function<QWidget*(const ViewContext&, const Sheet&, std::function<void()> dismiss, QWidget*)>;
    using LaunchView =
        std::function<QWidget*(const ViewContext&, const PendingLaunch&, std::function<void()> dismiss, QWidget*)>;
    // Runs once the main window stands; gets the main window (tray, hot key, update checks).
    using LaunchHook = std::function<void(const ViewContext&, QWidget* mainWindow)>;
    using Command = std::function<void(const ViewContext&)>;

    // --- The detail area
    RequestView requestScreen;
    std::map<RequestKind, RequestView> responseSides;
    HistoryView historyDetail;
    FolderView folderSummary;
    WorkspaceView collectionSummary;
    AppView welcome;

    // --- The sidebar (the update bar places itself in the windows)
    AppView sidebar;

    // --- A read-only view of a text of any size that lays out only what is on screen, selectable
    // and searchable: the response body's, for the other areas' long texts. `text` runs on a
    // worker and the view shows what it gives when it comes; `label` is its accessible name.
    using TextView = std::function<QWidget*(
        const ViewContext&, std::function<std::string()> text, const QString& label, QWidget* parent)>;
    TextView largeText;

    // --- The MCP pieces of the request screen
    RequestView mcpTransportMenu;
    RequestView mcpConnectButton;
    RequestView mcpCallEditor;
    RequestView mcpServerEditor;

    // --- Sheets, by the case of the model's sheet, and the program-launch confirmation
    void addSheet(std::size_t sheetCase, SheetView view) { sheets_[sheetCase] = std::move(view); }
    template <class Case> void addSheet(SheetView view);
    const SheetView* sheet(const Sheet& sheet) const;
    LaunchView launchConfirmation;

    // --- The settings window, and sections other areas add to it (the tray's)
    AppView settings;
    std::vector<std::pair<QString, AppView>> settingsSections;

    // --- Commands of the menus that an area provides
    Command checkForUpdates;
    Command showAppList;
    std::vector<LaunchHook> launchHooks;

    // The view of the place, or a placeholder naming what will stand there.
    QWidget* makeRequestScreen(const ViewContext& context, Workspace& workspace, const std::string& requestID,
        QWidget* parent) const;
    QWidget* makeResponseSide(const ViewContext& context, RequestKind kind, Workspace& workspace,
        const std::string& requestID, QWidget* parent) const;
    QWidget* makeRequestPiece(const RequestView& piece, const QString& what, const ViewContext& context,
        Workspace& workspace, const std::string& requestID, QWidget* parent) const;
    QWidget* makeHistoryDetail(const ViewContext& context, const HistoryEntry& entry, QWidget* parent) const;
    QWidget* makeFolderSummary(const ViewContext& context, Workspace& workspace, const std::string& folderID,
        QWidget* parent) const;
    QWidget* makeCollectionSummary(const ViewContext& context, Workspace& workspace, QWidget* parent) const;
    QWidget* makeApp(const AppView& view, const QString& what, const ViewContext& context, QWidget* parent) const;
    QWidget* makeLargeText(
        const ViewContext& context, std::function<std::string()> text, const QString& label, QWidget* parent) const;

    // The plain stand-in for a place no area has filled yet.
    static QWidget* placeholder(const QString& what, QWidget* parent);

private:
    std::map<std::size_t, SheetView> sheets_;
};

}  // namespace vellumbry::app

#include "Selection.h"

namespace vellumbry::app {

namespace detail {
template <class Case, class... Cases> constexpr std::size_t caseIndex(const std::variant<Cases...>*)
{
    constexpr bool matches[] = {std::is_same_v<Case, Cases>...};
    std::size_t index = 0;
    while (index < sizeof...(Cases) && !matches[index]) {
        ++index;
    }
    return index;
}
}  // namespace detail

template <class Case> void ViewRegistry::addSheet(SheetView view)
{
    addSheet(detail::caseIndex<Case>(static_cast<const Sheet::Value*>(nullptr)), std::move(view));
}

}  // namespace vellumbry::app
