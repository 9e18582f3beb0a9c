#pragma once

namespace vellumbry::app {

class ViewRegistry;

// Puts the Fetch All Pages sheet into the window's sheets.
void registerPagingViews(ViewRegistry& views);

} // namespace vellumbry::app
