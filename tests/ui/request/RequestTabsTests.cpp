/*
 * Checks the free functions that decide which tabs a request kind offers, how a tab is named,
 * which tab appears when the chosen one does not belong to the kind, and what its badge counts.
 * The tests need no window or model: they pass plain values in and compare the results. The badge
 * test fills one request step by step, and its last check relies on all that was filled in before.
 */
#include "request/RequestTabs.h"

#include <gtest/gtest.h>

#include <vector>

namespace vellumbry::app {
namespace {

std::vector<QString> titles(RequestKind kind)
{
    std::vector<QString> shown;
    for (const RequestTab tab : requestTabs(kind))
        shown.push_back(title(tab));
    return shown;
}

TEST(RequestTabs, eachKindOffersItsTabsInOrder)
{
    using Titles = std::vector<QString>;
    // Vectors compare by length and order, so adding, dropping or moving a tab fails here. The
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(titles(RequestKind::http),
        (Titles { "Params", "Body", "Headers", "Auth", "Vars", "Script", "Tests", "Docs", "Settings" }));
    EXPECT_EQ(titles(RequestKind::graphql),
        (Titles { "Query", "Variables", "Headers", "Auth", "Vars", "Script", "Tests", "Docs", "Settings" }));
    EXPECT_EQ(titles(RequestKind::websocket), (Titles { "Messages", "Headers", "Auth", "Docs" }));
    EXPECT_EQ(titles(RequestKind::mcp), (Titles { "Call", "Server", "Headers", "Auth", "Docs" }));
}

TEST(RequestTabs, rawValuesRoundTripAndUnknownNamesGiveNone)
{
    for (const RequestKind kind : EnumCases<RequestKind>::all) {
        for (const RequestTab tab : requestTabs(kind)) {
            EXPECT_EQ(requestTab(rawValue(tab)), tab);
            // The raw value is the title in lower case, so "Params" pairs with "params" and the
            // two must change together.
            EXPECT_EQ(QString::fromLatin1(rawValue(tab).data(), qsizetype(rawValue(tab).size())), title(tab).toLower());
        }
    }
    // Lookup is case sensitive: the loop above finds "params", but the title "Params" gives
    // nothing.
    EXPECT_EQ(requestTab("Params"), std::nullopt);
    EXPECT_EQ(requestTab(""), std::nullopt);
}

TEST(RequestTabs, aChoiceTheKindLacksShowsTheFirstTab)
{
    struct Case {
        RequestKind kind;
        RequestTab chosen;
        RequestTab shown;
    };
    // HTTP has no query tab, so that choice falls back to its first, params; GraphQL has one and
    // keeps it.
    const std::vector<Case> cases {
        { RequestKind::http, RequestTab::query, RequestTab::params },
        { RequestKind::graphql, RequestTab::query, RequestTab::query },
        { RequestKind::websocket, RequestTab::body, RequestTab::messages },
        { RequestKind::websocket, RequestTab::auth, RequestTab::auth },
        { RequestKind::mcp, RequestTab::settings, RequestTab::call },
        { RequestKind::http, RequestTab::settings, RequestTab::settings },
    };
    for (const Case& tabCase : cases)
        EXPECT_EQ(currentRequestTab(tabCase.kind, tabCase.chosen), tabCase.shown)
            << title(tabCase.chosen).toStdString();
}

TEST(RequestTabs, badgesCountWhatIsOn)
{
    APIRequest request("a.yml", "A", RequestKind::http, "GET", "");
    EXPECT_EQ(badgeCount(RequestTab::params, request), std::nullopt);

    // Three rows with b switched off give 2; the path row counts although its value is empty.
    request.params
        = { Param("a", "1"), Param("b", "2", Param::Kind::query, false), Param("id", "", Param::Kind::path) };
    EXPECT_EQ(badgeCount(RequestTab::params, request), 2);
    for (Param& param : request.params)
        param.enabled = false;
    // Rows that are all off give no badge, just as no rows do, rather than a 0.
    EXPECT_EQ(badgeCount(RequestTab::params, request), std::nullopt);

    request.headers = { KeyValue("Accept", "*/*"), KeyValue("X-A", "1") };
    EXPECT_EQ(badgeCount(RequestTab::headers, request), 2);
    request.variables = { Variable("a", "1"), Variable("b", "2", false) };
    EXPECT_EQ(badgeCount(RequestTab::vars, request), 1);

    request.scripts.beforeRequest = "bru.setVar('a', 1)";
    EXPECT_EQ(badgeCount(RequestTab::script, request), 1);
    // A text of spaces is a text; the assertions that are on count with the tests script.
    request.scripts.tests = " ";
    // One for the script, two for the assertions that are on, none for the third: 1 + 2 = 3.
    request.assertions = { Assertion("res.status", "eq", "200"), Assertion("res.body", "isJson", ""),
        Assertion("res.status", "lt", "500", false) };
    EXPECT_EQ(badgeCount(RequestTab::tests, request), 3);

    request.messages = { WSMessage("One", WSMessage::Kind::text, ""), WSMessage("Two", WSMessage::Kind::json, "{}"),
        WSMessage("Three", WSMessage::Kind::text, "", true) };
    EXPECT_EQ(badgeCount(RequestTab::messages, request), 3);

    // The request is well filled by now, so these tabs have no badge by rule; variables stays
    // without one even though vars counts 1.
    for (const RequestTab tab : { RequestTab::body, RequestTab::auth, RequestTab::docs, RequestTab::settings,
             RequestTab::query, RequestTab::variables, RequestTab::call, RequestTab::server })
        EXPECT_EQ(badgeCount(tab, request), std::nullopt) << title(tab).toStdString();
}

} // namespace
} // namespace vellumbry::app
