#pragma once

namespace vellumbry::app {

class ViewRegistry;

// Puts the shell's own sheets into their places: the acknowledgements.
void registerShellViews(ViewRegistry& views);

} // namespace vellumbry::app
