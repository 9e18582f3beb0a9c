#pragma once

class QAbstractButton;

namespace vellumbry::app {

// Check boxes and other switches that stand for a value kept elsewhere (a setting, a request's
// row). What the user does to one comes as its `toggled` signal, never `clicked`: a screen
// reader's Toggle action changes the box without a click, and a box that waits for clicks then
// reads checked while nothing changed.

// Sets the box to the value kept elsewhere without telling its `toggled` listeners, which take
// only what the user does: the value shown would come back to the model as an edit.
void showChecked(QAbstractButton& box, bool checked);

} // namespace vellumbry::app
