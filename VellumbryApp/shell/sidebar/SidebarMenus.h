#pragma once

#include "curl/Snippet.h"
#include "model/APICollection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry::app {

class AppModel;
class Workspace;

// What an item of the sidebar's menus does to its target: the collection ("collection") or one
// folder or request ("folder:…", "request:…") of a workspace.
enum class SidebarCommand {
    newRequest,
    newFolder,
    settings,
    environments,
    rename,
    convert,
    reload,
    showInFileManager,
    closeCollection,
    send,
    copyAsCurl,
    copyAsCode,
    duplicate,
    moveToTrash,
};

// One item of a sidebar menu as it is shown: a title (none for a rule), whether it can be chosen,
// and the items of its submenu.
struct SidebarMenuItem {
    std::string title;
    SidebarCommand command = SidebarCommand::rename;
    bool enabled = true;
    // The language of a copy-as-code item.
    std::optional<SnippetLanguage> language;
    std::vector<SidebarMenuItem> submenu;

    static SidebarMenuItem rule() { return {}; }
    bool isRule() const { return title.empty(); }

    friend bool operator==(const SidebarMenuItem&, const SidebarMenuItem&) = default;
};

inline constexpr std::string_view copyAsCodeTitle = "Copy as Code";

// The menu of a collection, behind its header's actions button and as the header's context menu.
// Read afresh each time it opens: the convert item only while the collection is read-only.
std::vector<SidebarMenuItem> collectionMenu(const APICollection& collection);

// The context menu of a folder or request row. The request's own block only while the collection
// still holds the request; an item naming neither gets the common block alone.
std::vector<SidebarMenuItem> itemMenu(std::string_view item, const APICollection& collection);

// Carries out a chosen item for its target in the workspace, through the model's operations.
// A request that is gone by now is left alone.
void runSidebarCommand(AppModel& model, Workspace& workspace, const std::string& item, const SidebarMenuItem& chosen);

} // namespace vellumbry::app
