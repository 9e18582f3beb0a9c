#pragma once

namespace vellumbry::app {

class ViewRegistry;

// Lets every window area put its views into their places: the one list of the areas.
void registerAllViews(ViewRegistry& views);

} // namespace vellumbry::app
