/*
 * Decides which commands the sidebar offers for a collection, a folder or a request, and carries
 * out the chosen one. The two menu functions read the collection and return plain values; nothing
 * happens until a chosen item comes to runSidebarCommand along with the item string of its target.
 * Both sides take that string apart through Selection. The request is looked up again when the
 * command runs, because the collection may have changed since the menu was built.
 */
#include "SidebarMenus.h"

#include "AppModel.h"

namespace vellumbry::app {

namespace {

// The title must not be empty: an item without one counts as a rule and would be shown as a
// separator.
SidebarMenuItem entry(std::string title, SidebarCommand command, bool enabled = true)
{
    return { std::move(title), command, enabled, std::nullopt, {} };
}

// The language items share one command and differ only in `language`, which runSidebarCommand
// reads to choose the snippet.
std::vector<SidebarMenuItem> copyAsCodeItems(bool enabled)
{
    std::vector<SidebarMenuItem> items;
    for (const SnippetLanguage language : SnippetLanguages::all)
        items.push_back({ std::string(title(language)), SidebarCommand::copyAsCode, enabled, language, {} });
    return items;
}

// The folder id of "folder:…", the empty id (the top level) for the collection.
std::string folderOf(const std::string& item)
{
    // The workspace id stays empty because only the item string matters here. An item without a
    // folder id gives the empty string.
    return Selection { {}, item }.folderID().value_or(std::string());
}

} // namespace

std::vector<SidebarMenuItem> collectionMenu(const APICollection& collection)
{
    std::vector<SidebarMenuItem> menu {
        entry("New Request", SidebarCommand::newRequest),
        entry("New Folder", SidebarCommand::newFolder),
        SidebarMenuItem::rule(),
        entry("Collection Settings\u2026", SidebarCommand::settings),
        entry("Environments\u2026", SidebarCommand::environments),
        entry("Rename\u2026", SidebarCommand::rename),
        SidebarMenuItem::rule(),
    };
    if (collection.format != CollectionFormat::openCollection)
        menu.push_back(entry("Convert to OpenCollection YAML\u2026", SidebarCommand::convert));
    menu.push_back(entry("Reload from Disk", SidebarCommand::reload));
    menu.push_back(entry("Show in File Manager", SidebarCommand::showInFileManager));
    menu.push_back(SidebarMenuItem::rule());
    menu.push_back(entry("Close Collection", SidebarCommand::closeCollection));
    return menu;
}

std::vector<SidebarMenuItem> itemMenu(std::string_view item, const APICollection& collection)
{
    const Selection target { {}, std::string(item) };
    std::vector<SidebarMenuItem> menu;
    // Folder and request are tried in turn, and each adds its own block with a closing rule, so
    // the common block below never starts with a separator.
    if (target.folderID()) {
        menu.push_back(entry("New Request", SidebarCommand::newRequest));
        menu.push_back(entry("New Folder", SidebarCommand::newFolder));
        menu.push_back(entry("Folder Settings\u2026", SidebarCommand::settings));
        menu.push_back(SidebarMenuItem::rule());
    } else if (const auto id = target.requestID()) {
        if (const APIRequest* request = collection.request(*id)) {
            // WebSocket and MCP requests connect from the request screen, so only HTTP-like
            // requests are sent or copied from here.
            const bool httpLike = isHTTPLike(request->kind);
            // For other kinds these three are disabled, not left out, so the menu keeps the same
            // shape for every request.
            menu.push_back(entry("Send", SidebarCommand::send, httpLike));
            menu.push_back(entry("Copy as cURL", SidebarCommand::copyAsCurl, httpLike));
            // The parent item has no language of its own. Having a submenu, it is turned into a
            // nested menu by fillMenu and never reaches the callback; only its language items do.
            menu.push_back({ std::string(copyAsCodeTitle), SidebarCommand::copyAsCode, httpLike, std::nullopt,
                copyAsCodeItems(httpLike) });
            menu.push_back(entry("Duplicate", SidebarCommand::duplicate));
            menu.push_back(SidebarMenuItem::rule());
        }
    }
    menu.push_back(entry("Rename\u2026", SidebarCommand::rename));
    menu.push_back(entry("Show in File Manager", SidebarCommand::showInFileManager));
    menu.push_back(SidebarMenuItem::rule());
    menu.push_back(entry("Move to Trash", SidebarCommand::moveToTrash));
    return menu;
}

void runSidebarCommand(AppModel& model, Workspace& workspace, const std::string& item, const SidebarMenuItem& chosen)
{
    // Unlike the selections made for building menus, this one carries the workspace id, as the
    // model is handed it whole.
    const Selection target { workspace.id(), item };
    const bool isCollection = item == Selection::collectionItem;
    // Gives a copy, so the command keeps a whole request even if the collection changes while the
    // model works. It is empty when the target is no request or the collection no longer holds it.
    const auto request = [&]() -> std::optional<APIRequest> {
        const auto id = target.requestID();
        const APIRequest* found = id ? workspace.collection().request(*id) : nullptr;
        return found ? std::optional(*found) : std::nullopt;
    };

    // There is no default case, so a compiler can warn when a new command is not handled here.
    switch (chosen.command) {
    case SidebarCommand::newRequest:
        model.newRequest(RequestKind::http, &workspace, folderOf(item));
        return;
    case SidebarCommand::newFolder:
        model.newFolder(&workspace, folderOf(item));
        return;
    case SidebarCommand::settings:
        // The collection is marked by an absent folder id, not by the empty string that folderOf
        // would return for it.
        model.setSheet(
            Sheet { Sheet::Defaults { workspace.id(), isCollection ? std::nullopt : std::optional(folderOf(item)) } });
        return;
    case SidebarCommand::environments:
        model.setSheet(Sheet { Sheet::Environments { workspace.id() } });
        return;
    case SidebarCommand::rename:
        model.setSheet(Sheet { Sheet::Rename { target } });
        return;
    case SidebarCommand::convert:
        model.convertCollection(workspace);
        return;
    case SidebarCommand::reload:
        model.reload(workspace);
        return;
    case SidebarCommand::showInFileManager:
        // Here the model gets the item string with its prefix, not the bare id, or nothing for the
        // collection itself.
        model.revealInFinder(workspace, isCollection ? std::nullopt : std::optional(item));
        return;
    case SidebarCommand::closeCollection:
        model.closeWorkspace(workspace);
        return;
    case SidebarCommand::send:
        if (const auto found = request()) {
            // Selected first, so that the detail area shows the request whose response arrives.
            model.setSelection(target);
            model.send(found->id, workspace);
        }
        return;
    case SidebarCommand::copyAsCurl:
        if (const auto found = request())
            model.copyAsCurl(*found, workspace);
        return;
    case SidebarCommand::copyAsCode:
        // An item without a language copies nothing, even when the request is found.
        if (const auto found = request(); found && chosen.language)
            model.copySnippet(*found, *chosen.language, workspace);
        return;
    case SidebarCommand::duplicate:
        // Duplicating and trashing pass the selection on, without the lookup that sending and
        // copying do first.
        model.duplicate(target);
        return;
    case SidebarCommand::moveToTrash:
        model.moveToTrash(target);
        return;
    }
}

} // namespace vellumbry::app
