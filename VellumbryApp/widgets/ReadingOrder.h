#pragma once

#include <QObject>

#include <vector>

class QWidget;

namespace vellumbry::app {

// The keyboard's Tab order as the screen reads: Qt chains widgets in the order they were made,
// so a page, a row or a whole pane made after the window (a request tab's page, a rebuilt list
// of headers, a bundle window's form) would come last, wherever it stands. Here the order is the
// layouts' own: a box layout's items in their order, a grid's and a form's row by row, and
// widgets placed by hand (side-by-side panes, a tab bar over its pages) top to bottom, then left
// to right where they stand side by side; a widget before the widgets inside it.
namespace ReadingOrder {

// The widgets of `root` that Tab can stop at, in reading order, hidden ones included (they take
// their place when shown). A widget that hands its focus to another (a focus proxy) is left out
// for the widget it hands it to. A choice of radio buttons is one stop: its checked button (the
// first while none is), the others left to the arrow keys, as desktop toolkits do.
std::vector<QWidget*> tabStops(QWidget* root);

// The stop that Tab (forward) or Shift+Tab moves to from `from`, among those of the window that
// are shown and enabled, round from the last to the first; none when there is no other.
QWidget* nextStop(QWidget* window, QWidget* from, bool forward);

} // namespace ReadingOrder

// Moves the focus in reading order on Tab and Shift+Tab (and Ctrl+Tab, Ctrl+Shift+Tab, which
// also leave a text area that types Tab), in place of Qt's chain, so that Tab follows each window
// as it stands now, pages made after start included. Installed once on the application; it
// costs nothing until Tab is pressed.
class ReadingOrderTabs : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace vellumbry::app
