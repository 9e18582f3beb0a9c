#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace vellumbry::app {

// A widget that tells assistive technology about itself through an interface of its own: Qt
// asks an installed factory for the interface of each object, and the factory asks the widget.
// The interface is made once per widget and kept by Qt until the widget goes.
class DescribesItself {
public:
    virtual ~DescribesItself() = default;
    virtual QAccessibleInterface* makeAccessibleInterface() = 0;
};

// The interfaces of the app's own accessible elements: widgets that describe themselves, the
// page tabs of a PageTabList, combo boxes named by their purpose, menu buttons whose menu
// can be opened by assistive technology, tab bars that read as page-tab lists and windows made
// of a plain widget. None for any other object, which Qt describes itself.
QAccessibleInterface* accessibleInterfaceFor(const QString& className, QObject* object);

// Joins accessibleInterfaceFor to Qt's factories; once is enough, more changes nothing. Called
// once the QApplication exists, before the first window is made.
void installAccessibleInterfaces();

} // namespace vellumbry::app
