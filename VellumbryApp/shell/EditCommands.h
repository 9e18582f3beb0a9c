#pragma once

class QWidget;

namespace vellumbry::app {

// The standard editing commands of the Edit menu. They act on the widget that has the keyboard
// focus: a text field or text view does them itself, another widget only when it offers the
// command as a slot of that name (the lists copy their rows, the sidebar deletes its choice).
enum class EditCommand { undo, redo, cut, copy, paste, selectAll, remove };

// Whether the focused widget (none: nothing has the focus) can do the command now: a read-only
// field cuts and pastes nothing, a field without a selection copies nothing, a list that chooses
// one row at a time selects nothing more, and a widget without the command never gets it.
bool canDo(EditCommand command, const QWidget* focused);

// Does the command on the focused widget; nothing when it cannot.
void perform(EditCommand command, QWidget* focused);

} // namespace vellumbry::app
