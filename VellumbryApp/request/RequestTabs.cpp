/*
 * Holds the fixed facts about request tabs: their names, which ones each kind of request offers,
 * and the number each one shows. Name lookups in both directions scan one table, so a title and
 * its stored name cannot drift apart. The lists per kind are constants that callers see through
 * spans, and nothing here keeps state between calls.
 */
#include "request/RequestTabs.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vellumbry::app {

namespace {

struct TabNames {
    RequestTab tab;
    const char* title;
    std::string_view raw;
};

// Each tab that title() or rawValue() may be given needs a row here, because namesOf()
// dereferences its search result directly. A new row also means raising the array's size.
constexpr std::array<TabNames, 14> tabNames { {
    { RequestTab::params, "Params", "params" },
    { RequestTab::body, "Body", "body" },
    { RequestTab::query, "Query", "query" },
    { RequestTab::variables, "Variables", "variables" },
    { RequestTab::messages, "Messages", "messages" },
    { RequestTab::call, "Call", "call" },
    { RequestTab::server, "Server", "server" },
    { RequestTab::headers, "Headers", "headers" },
    { RequestTab::auth, "Auth", "auth" },
    { RequestTab::vars, "Vars", "vars" },
    { RequestTab::script, "Script", "script" },
    { RequestTab::tests, "Tests", "tests" },
    { RequestTab::docs, "Docs", "docs" },
    { RequestTab::settings, "Settings", "settings" },
} };

const TabNames& namesOf(RequestTab tab)
{
    return *std::find_if(tabNames.begin(), tabNames.end(), [tab](const TabNames& names) { return names.tab == tab; });
}

using enum RequestTab;
// The order in these lists is the order of the spans handed out, and the first entry is the
// fallback of currentRequestTab(). Static storage keeps those spans valid for the whole run.
constexpr std::array httpTabs { params, body, headers, auth, vars, script, tests, docs, settings };
constexpr std::array graphqlTabs { query, variables, headers, auth, vars, script, tests, docs, settings };
constexpr std::array websocketTabs { messages, headers, auth, docs };
constexpr std::array mcpTabs { call, server, headers, auth, docs };

template <class Rows> int enabledCount(const Rows& rows)
{
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.enabled; }));
}

std::optional<int> positive(int count)
{
    if (count < 1)
        return std::nullopt;
    return count;
}

} // namespace

QString title(RequestTab tab)
{
    return QString::fromLatin1(namesOf(tab).title);
}

std::string_view rawValue(RequestTab tab)
{
    return namesOf(tab).raw;
}

// The match is exact and case-sensitive: "params" finds its tab, "Params" finds none.
std::optional<RequestTab> requestTab(std::string_view raw)
{
    const auto found
        = std::find_if(tabNames.begin(), tabNames.end(), [raw](const TabNames& names) { return names.raw == raw; });
    if (found == tabNames.end())
        return std::nullopt;
    return found->tab;
}

std::span<const RequestTab> requestTabs(RequestKind kind)
{
    switch (kind) {
    case RequestKind::http:
        return httpTabs;
    case RequestKind::graphql:
        return graphqlTabs;
    case RequestKind::websocket:
        return websocketTabs;
    case RequestKind::mcp:
        return mcpTabs;
    }
    // Reached when no case matches; returning a filled list keeps front() in currentRequestTab()
    // valid.
    return httpTabs;
}

// With body chosen, a websocket request shows messages, its first tab; with headers chosen it
// stays on headers.
RequestTab currentRequestTab(RequestKind kind, RequestTab chosen)
{
    const auto tabs = requestTabs(kind);
    if (std::find(tabs.begin(), tabs.end(), chosen) != tabs.end())
        return chosen;
    return tabs.front();
}

std::optional<int> badgeCount(RequestTab tab, const APIRequest& request)
{
    switch (tab) {
    case RequestTab::params:
        return positive(enabledCount(request.params));
    case RequestTab::headers:
        return positive(enabledCount(request.headers));
    case RequestTab::vars:
        return positive(enabledCount(request.variables));
    // Messages are counted whole, with no enabled filter.
    case RequestTab::messages:
        return positive(static_cast<int>(request.messages.size()));
    case RequestTab::script:
        return positive(int(!request.scripts.beforeRequest.empty()) + int(!request.scripts.afterResponse.empty()));
    // A tests script that is not empty adds one to the enabled assertions: with three of five
    // assertions enabled, the badge is 4.
    case RequestTab::tests:
        return positive(int(!request.scripts.tests.empty()) + enabledCount(request.assertions));
    default:
        return std::nullopt;
    }
}

} // namespace vellumbry::app
