/*
 * Decides which tabs a response offers, which one is on screen, and each tab's title and count.
 * The list from offeredTabs goes into shownTab, and both must be given the same response for the
 * fallback to hold. Nothing is remembered here between calls.
 */
#include "response/ResponseTabs.h"

#include "transport/HTTPResponse.h"

#include <algorithm>

namespace vellumbry::app {

std::vector<ResponseTab> offeredTabs(const ResponseTabsInput& input)
{
    std::vector<ResponseTab> tabs { ResponseTab::body };
    // The order of these pushes is the order of the tabs.
    if (input.response.isEventStream())
        tabs.push_back(ResponseTab::events);
    tabs.push_back(ResponseTab::headers);
    tabs.push_back(ResponseTab::timing);
    if (!input.tests.empty() || input.skippedScripts)
        tabs.push_back(ResponseTab::tests);
    if (!input.logs.empty() || !input.scriptErrors.empty())
        tabs.push_back(ResponseTab::console);
    return tabs;
}

ResponseTab shownTab(ResponseTab chosen, const std::vector<ResponseTab>& offered, const HTTPResponse& response)
{
    if (std::find(offered.begin(), offered.end(), chosen) != offered.end())
        return chosen;
    // Either fallback is in the offered list: Body is put there without a condition, and Events
    // under this same test.
    return response.isEventStream() ? ResponseTab::events : ResponseTab::body;
}

QString tabTitle(ResponseTab tab)
{
    switch (tab) {
    case ResponseTab::body:
        return QStringLiteral("Body");
    case ResponseTab::events:
        return QStringLiteral("Events");
    case ResponseTab::headers:
        return QStringLiteral("Headers");
    case ResponseTab::timing:
        return QStringLiteral("Timing");
    case ResponseTab::tests:
        return QStringLiteral("Tests");
    case ResponseTab::console:
        return QStringLiteral("Console");
    }
    return {};
}

std::optional<int> tabCount(ResponseTab tab, const ResponseTabsInput& input)
{
    switch (tab) {
    case ResponseTab::events:
        return static_cast<int>(input.response.events.size());
    case ResponseTab::headers:
        return static_cast<int>(input.response.lines().size());
    case ResponseTab::console:
        return static_cast<int>(input.logs.size() + input.scriptErrors.size());
    // Named one by one instead of by a default, so a compiler can point here when a tab is added.
    // No count differs from a count of 0.
    case ResponseTab::body:
    case ResponseTab::timing:
    case ResponseTab::tests:
        break;
    }
    return std::nullopt;
}

} // namespace vellumbry::app
