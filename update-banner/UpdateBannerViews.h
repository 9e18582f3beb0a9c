#pragma once

namespace vellumbry::app {

class ViewRegistry;

// Puts this package's views and commands into their places of the windows.
void registerUpdateBannerViews(ViewRegistry& views);

} // namespace vellumbry::app
