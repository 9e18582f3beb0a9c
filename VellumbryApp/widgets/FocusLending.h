#pragma once

class QWidget;

namespace vellumbry::app {

// Enables or disables a control that starts work and is disabled while it runs (Call, Read, Add).
// Qt hands the focus of a control it disables on to the next one, which a screen reader then reads
// out, and on again as the next is disabled too; instead the focused control lets go of the focus
// without handing it on, so the reader stays where it was, and takes it back as it is enabled
// again, unless the user put the focus somewhere meanwhile. Main thread only.
void setEnabledKeepingFocus(QWidget& control, bool enabled);

// Whether a control inside `part` (or `part` itself) let go of the focus that way and the window
// has had none since: a view that replaces `part` while the work ends gives the focus a place.
bool holdsLentFocus(const QWidget& part);

} // namespace vellumbry::app
