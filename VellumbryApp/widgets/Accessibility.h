#pragma once

#include <QString>

#include <optional>

class QAccessibleEvent;
class QAccessibleInterface;
class QLineEdit;
class QObject;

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
// page tabs of a PageTabList, combo boxes named by their purpose and menu buttons whose menu
// can be opened by assistive technology. None for any other object, which Qt describes itself.
QAccessibleInterface* accessibleInterfaceFor(const QString& className, QObject* object);

// Marks a field whose text is a secret the user has not chosen to show, whatever it shows now
// (a secret field shows a {{name}} as it is): its text events carry no character of it.
void setConcealed(QLineEdit& field, bool concealed);

// The character that stands for each character of a text event's text when the event comes
// from a field that hides its text, or is concealed; none for any other event.
std::optional<QString> hiddenText(const QAccessibleEvent& event);

// Joins accessibleInterfaceFor to Qt's factories, and puts the filter that keeps hidden text out
// of the events before Qt's bridge; once is enough, more changes nothing. Called once the
// QApplication exists, before the first window is made.
void installAccessibleInterfaces();

} // namespace vellumbry::app
