/*
 * Checks the values the sidebar draws and speaks: rows for requests, folders, collection headers
 * and history entries, the scale of a badge, and the history's texts and dates. Each test builds
 * its input in memory and compares what a single call returns, so no running app or file on disk
 * is needed.
 */
#include "shell/sidebar/HistoryRows.h"
#include "shell/sidebar/SidebarPainting.h"
#include "shell/sidebar/SidebarRows.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

TEST(SidebarRows, aRequestRowShowsItsBadgeAndIsSpokenByItsKind)
{
    struct Case {
        RequestKind kind;
        const char* method;
        const char* badge;
        const char* spoken;
    };
    // The kind decides before the method does: a GraphQL request reads "GQL" whether it is stored
    // as GET or DELETE.
    const Case cases[] = {
        { RequestKind::http, "GET", "GET", "GET request, List users" },
        // Upper-cased for the badge, spoken as stored.
        { RequestKind::http, "get", "GET", "get request, List users" },
        { RequestKind::http, "options", "OPTIONS", "options request, List users" },
        { RequestKind::graphql, "GET", "GQL", "GraphQL query, List users" },
        { RequestKind::graphql, "DELETE", "GQL", "GraphQL query, List users" },
        { RequestKind::websocket, "GET", "WS", "WebSocket, List users" },
        { RequestKind::mcp, "GET", "MCP", "MCP server, List users" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        APIRequest request("Users/List users.yml", "List users", c.kind, "", "");
        // Set after construction, so the row sees the method exactly as the case spells it.
        request.method = c.method;
        const ItemRow row = itemRow(CollectionItem(request));
        EXPECT_EQ(row.kind, ItemRow::Kind::request);
        EXPECT_EQ(row.itemID, "request:Users/List users.yml");
        EXPECT_EQ(row.name, "List users");
        EXPECT_EQ(row.badge, c.badge);
        EXPECT_EQ(row.accessibleName, c.spoken);
    }
}

TEST(SidebarRows, aFolderRowIsSpokenAsAFolderAndHasNoBadge)
{
    // Markup in a name is kept as it is, neither escaped nor stripped, in both the shown and the
    // spoken text.
    const ItemRow row = itemRow(CollectionItem(APIFolder("Users/Admins", "<b>Admins</b>")));
    EXPECT_EQ(
        row, (ItemRow { ItemRow::Kind::folder, "folder:Users/Admins", "<b>Admins</b>", "", "Folder, <b>Admins</b>" }));
}

TEST(SidebarRows, onlyCollectionsThatAreNotOpenCollectionFilesCarryTheReadOnlyBadge)
{
    APICollection collection("Shop");
    EXPECT_EQ(
        collectionHeaderRow(collection), (CollectionHeaderRow { "Shop", std::nullopt, "Collection actions for Shop" }));
    collection.format = CollectionFormat::bru;
    EXPECT_EQ(collectionHeaderRow(collection).readOnlyBadge, ".bru");
    collection.format = CollectionFormat::bundle;
    EXPECT_EQ(collectionHeaderRow(collection).readOnlyBadge, "bundle");
}

TEST(SidebarRows, aBadgeShrinksToFitItsBoxButNoFurtherThanSevenTenths)
{
    // The badge's width comes first, then the box's. A narrower badge is not enlarged: 44 / 30
    // would be about 1.47, but the scale stops at 1.
    EXPECT_DOUBLE_EQ(Badge::scaleToFit(30, 44), 1.0);
    EXPECT_DOUBLE_EQ(Badge::scaleToFit(44, 44), 1.0);
    // 44 / 55 gives 0.8, while 44 / 88 would give 0.5 and is held at 0.7.
    EXPECT_DOUBLE_EQ(Badge::scaleToFit(55, 44), 0.8);
    EXPECT_DOUBLE_EQ(Badge::scaleToFit(88, 44), 0.7);
    // A width of zero gives full size, not a division by zero.
    EXPECT_DOUBLE_EQ(Badge::scaleToFit(0, 44), 1.0);
}

// Name and method are the same for each entry, so rows differ only by kind, status and error. The
// lower-case "post" shows that the badge is upper-cased and the spoken text is not.
HistoryEntry entry(RequestKind kind, std::optional<int> status, std::optional<std::string> error)
{
    HistoryEntry made;
    made.request = APIRequest("Chat.yml", "Chat", kind, "post", "wss://127.0.0.1/");
    made.status = status;
    made.error = std::move(error);
    return made;
}

TEST(HistoryRows, theRightSideAndTheSpokenOutcomeFollowStatusAndError)
{
    // A 404 is still an answer, so the row does not count as failed.
    EXPECT_EQ(historyRow(entry(RequestKind::http, 404, std::nullopt)),
        (HistoryRow { "POST", "Chat", "", 404, false, "post request, Chat, status 404" }));
    // A status wins over an error a script reported.
    EXPECT_EQ(historyRow(entry(RequestKind::http, 500, "script failed")).failed, false);
    EXPECT_EQ(historyRow(entry(RequestKind::websocket, std::nullopt, "refused")),
        (HistoryRow { "WS", "Chat", "", std::nullopt, true, "WebSocket, Chat, no response" }));
    // Without a status or an error the row says "no response" but is not marked as failed.
    EXPECT_EQ(historyRow(entry(RequestKind::mcp, std::nullopt, std::nullopt)),
        (HistoryRow { "MCP", "Chat", "", std::nullopt, false, "MCP server, Chat, no response" }));
}

TEST(HistoryRows, theEmptyLineAndTheClearingQuestion)
{
    EXPECT_EQ(emptyHistoryText(""), "Requests you send show up here.");
    // The search is not trimmed: two spaces already count as one that found nothing.
    EXPECT_EQ(emptyHistoryText("  "), "No matches");
    EXPECT_EQ(emptyHistoryText("404"), "No matches");
    EXPECT_EQ(clearHistoryMessage(1234),
        "Removes the 1234 requests and responses kept on this computer. This can\u2019t be undone.");
}

TEST(HistoryRows, theDateIsTheMomentTheEntryRecorded)
{
    HistoryEntry sent;
    // Dates are seconds from the start of 2001 in UTC, so zero is a real moment; 86400.5 is one
    // day and 500 milliseconds later.
    sent.date = 0;
    EXPECT_EQ(historyDate(sent), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    sent.date = 86400.5;
    EXPECT_EQ(historyDate(sent), QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), Qt::UTC));
}

} // namespace
} // namespace vellumbry::app
