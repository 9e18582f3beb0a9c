#pragma once

namespace vellumbry::app {

class ViewRegistry;

// Puts the Quick Load Burst sheet into its place.
void registerBurstViews(ViewRegistry& views);

} // namespace vellumbry::app
