#pragma once

class QWidget;

namespace vellumbry::app {

// Enables or disables a control that starts work and is disabled while it runs (Call, Add). Qt
// hands the focus of a control it disables on to the next one, which a screen reader then reads
// out; the control takes the focus back as it is enabled again, unless the user moved the focus
// on from there meanwhile. Main thread only.
void setEnabledKeepingFocus(QWidget& control, bool enabled);

} // namespace vellumbry::app
