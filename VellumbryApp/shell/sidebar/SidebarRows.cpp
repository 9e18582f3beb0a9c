/*
 * Turns folders, requests, read problems and the collection itself into plain row values, pairing
 * the text that is shown with the text a screen reader speaks. No state is kept, so equal input
 * gives equal rows.
 */
#include "SidebarRows.h"

namespace vellumbry::app {

std::string spokenKind(const APIRequest& request)
{
    switch (request.kind) {
    case RequestKind::graphql:
        return "GraphQL query";
    case RequestKind::websocket:
        return "WebSocket";
    case RequestKind::mcp:
        return "MCP server";
    case RequestKind::http:
        break;
    }
    // Only HTTP leaves the switch to get here: a stored method of "GET" is spoken as "GET
    // request".
    return request.method + " request";
}

ItemRow itemRow(const CollectionItem& item)
{
    if (const APIFolder* folder = item.folder())
        return { ItemRow::Kind::folder, item.id(), folder->name, {}, "Folder, " + folder->name };
    // Relies on an item that is not a folder being a request.
    const APIRequest& request = *item.request();
    return { ItemRow::Kind::request, item.id(), request.name, request.methodBadge(),
        spokenKind(request) + ", " + request.name };
}

ItemRow problemRow(const std::string& problem)
{
    // Without a line break the whole text is taken. "a/b.bru: bad value" followed by a second line
    // gives the name "a/b.bru" and is spoken as "Couldn’t read a/b.bru: bad value", while the id
    // and the tooltip keep both lines.
    const std::string firstLine = problem.substr(0, problem.find('\n'));
    const std::size_t colon = firstLine.find(": ");
    const std::string file = colon == std::string::npos ? firstLine : firstLine.substr(0, colon);
    // A sentence about the whole folder names no file to read.
    const std::string spoken = colon == std::string::npos ? firstLine : "Couldn\u2019t read " + firstLine;
    return { ItemRow::Kind::problem, std::string(Selection::problemPrefix) + problem, file, {}, spoken, problem };
}

CollectionHeaderRow collectionHeaderRow(const APICollection& collection)
{
    std::optional<std::string> badge;
    if (collection.format == CollectionFormat::bru)
        badge = ".bru";
    else if (collection.format == CollectionFormat::bundle)
        badge = "bundle";
    return { collection.name, badge, "Collection actions for " + collection.name };
}

} // namespace vellumbry::app
