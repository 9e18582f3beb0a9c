#pragma once

#include "Tabs.h"

#include "model/APIRequest.h"

#include <QString>

#include <optional>
#include <span>
#include <string_view>

namespace vellumbry::app {

// What the tab row shows: the title ("Params") and the stored name ("params") of each tab.
QString title(RequestTab tab);
std::string_view rawValue(RequestTab tab);
std::optional<RequestTab> requestTab(std::string_view raw);

// The tabs a request of this kind offers, in order; never empty.
std::span<const RequestTab> requestTabs(RequestKind kind);

// The tab shown: the app-wide choice when the kind offers it, else the kind's first tab. The
// choice itself stays, so the next request that offers it shows it again.
RequestTab currentRequestTab(RequestKind kind, RequestTab chosen);

// The number on a tab: enabled rows, saved messages, scripts that are not empty, the tests
// script and the enabled assertions. None for a tab that counts nothing or counts zero.
std::optional<int> badgeCount(RequestTab tab, const APIRequest& request);

} // namespace vellumbry::app
