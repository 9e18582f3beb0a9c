#pragma once

namespace vellumbry::app {

class ViewRegistry;

// Puts this part's views into their places of the windows.
void registerSidebarViews(ViewRegistry& views);

} // namespace vellumbry::app
