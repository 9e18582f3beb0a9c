#pragma once

namespace vellumbry::app {

class ViewRegistry;

// Puts this part's views into their places of the windows.
void registerTrayViews(ViewRegistry& views);

} // namespace vellumbry::app
