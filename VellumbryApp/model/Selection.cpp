/*
 * Turns the sidebar's selection and mode, and the window's sheet, into strings and back. A
 * selection's item carries its kind as a prefix, and the three readers share one helper that
 * strips it. A sheet's id joins a word for its kind with what it works on, and since sheets
 * compare by id, those strings decide whether two sheets are the same.
 */
#include "Selection.h"

#include "base/Overloaded.h"

#include <functional>

namespace vellumbry::app {

namespace {

// "request:42" read with "request:" gives "42"; a bare "request:" gives an empty string, not none.
std::optional<std::string> after(std::string_view prefix, const std::string& item)
{
    if (!item.starts_with(prefix))
        return std::nullopt;
    return item.substr(prefix.size());
}

} // namespace

std::optional<std::string> Selection::requestID() const
{
    return after(requestPrefix, item);
}

std::optional<std::string> Selection::folderID() const
{
    return after(folderPrefix, item);
}

std::optional<std::string> Selection::problem() const
{
    return after(problemPrefix, item);
}

std::size_t Selection::hash() const
{
    // Covers the two fields that equality compares, so equal selections hash alike.
    return workspace.hash() * 31 + std::hash<std::string>()(item);
}

std::string_view rawValue(SidebarMode mode)
{
    return mode == SidebarMode::history ? "history" : "collections";
}

// The words must match rawValue's for a mode to survive the round trip; other text gives none.
std::optional<SidebarMode> sidebarMode(std::string_view raw)
{
    if (raw == "collections")
        return SidebarMode::collections;
    if (raw == "history")
        return SidebarMode::history;
    return std::nullopt;
}

std::string Sheet::id() const
{
    return std::visit(
        Overloaded {
            [](const Environments& sheet) { return "env-" + sheet.workspace.text(); },
            [](const Defaults& sheet) {
                // Without a folder the id ends in "-", which keeps it apart from that of a named
                // folder.
                return "defaults-" + sheet.workspace.text() + "-" + sheet.folderID.value_or("");
            },
            [](const Rename& sheet) { return "rename-" + sheet.selection.item; },
            [](const Burst& sheet) { return "burst-" + sheet.workspace.text() + "-" + sheet.requestID; },
            [](const Paginate& sheet) { return "paginate-" + sheet.workspace.text() + "-" + sheet.requestID; },
            [](const MCPBExport& sheet) { return "mcpb-" + sheet.folder.string(); },
            [](const Curl&) { return std::string("curl"); },
            [](const Guide&) { return std::string("guide"); },
            [](const ScriptAPI&) { return std::string("script-api"); },
            [](const Acknowledgements&) { return std::string("acknowledgements"); },
            [](const MCPGuide&) { return std::string("mcp-guide"); },
        },
        value);
}

} // namespace vellumbry::app
