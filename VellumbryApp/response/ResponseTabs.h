#pragma once

#include "Tabs.h"

#include "pipeline/ScriptState.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace vellumbry {
struct HTTPResponse;
}

namespace vellumbry::app {

// What a response's tab row offers, worked out anew from the response each time it is shown.
struct ResponseTabsInput {
    const HTTPResponse& response;
    const std::vector<TestResult>& tests;
    const std::vector<LogLine>& logs;
    const std::vector<std::string>& scriptErrors;
    bool skippedScripts = false;
};

// Body always; Events for an event stream; Headers and Timing always; Tests when there are results
// or the scripts were skipped; Console when there are lines or script errors. In that order.
std::vector<ResponseTab> offeredTabs(const ResponseTabsInput& input);

// The tab the user chose when offered; else Events for an event stream; else Body. The choice is
// left as it is, so a later response that offers it opens on it again.
ResponseTab shownTab(ResponseTab chosen, const std::vector<ResponseTab>& offered, const HTTPResponse& response);

QString tabTitle(ResponseTab tab);
// Events: the events; Headers: the headers, 0 included; Console: lines and script errors. The
// others carry none.
std::optional<int> tabCount(ResponseTab tab, const ResponseTabsInput& input);

} // namespace vellumbry::app
