#pragma once

namespace vellumbry::app {

class ViewRegistry;

// Puts this area's views into their places of the windows.
void registerResponseViews(ViewRegistry& views);

} // namespace vellumbry::app
