#pragma once

class QObject;

namespace vellumbry::app {

// Tells screen readers on Linux that an element's expanded state changed. Qt 6.4's AT-SPI bridge
// passes a changed state on only when it is checked, enabled or active, and drops every other
// (QAccessibleStateChangeEvent with `expanded`), so a disclosure would open and close unheard.
// The signal goes out as the bridge sends its own, from the bridge's connection to the
// accessibility bus, so that it comes from the element screen readers know; nothing goes out
// while no assistive technology is listening, or without that connection (another platform).
void tellExpandedChanged(QObject& element, bool expanded);

// Ends what the app tells screen readers as it exits, once its event loop has ended: nothing
// more goes out while its windows are taken down, and a round trip on the accessibility bus waits
// until Qt's D-Bus thread has handed the bus every message sent before. A message still queued
// for that thread when the program ends is never sent, and its memory is lost with it.
void endScreenReaderTrafficBeforeExit();

// Made right after the application object, so that it goes after every window and tray icon:
// their going sends messages too (the tray's to the session bus), which a last round trip on
// each bus sees out before the application, and Qt's D-Bus thread with it, ends.
class BusTrafficFlush {
public:
    BusTrafficFlush() = default;
    BusTrafficFlush(const BusTrafficFlush&) = delete;
    BusTrafficFlush& operator=(const BusTrafficFlush&) = delete;
    ~BusTrafficFlush();
};

} // namespace vellumbry::app
