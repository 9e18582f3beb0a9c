/*
 * Decides whether an editing command can act on the focused widget, and carries it out. canDo asks
 * a text widget for its present state and any other widget for a slot with the command's name;
 * perform asks canDo first, then calls that slot. Delete is the exception on both sides: text
 * loses its selection through the widget's own functions, and elsewhere the nearest widget upwards
 * with a deleteSelected slot does the work.
 */
#include "EditCommands.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

#include <optional>

namespace vellumbry::app {

namespace {

const char* slotName(EditCommand command)
{
    switch (command) {
    case EditCommand::undo:
        return "undo";
    case EditCommand::redo:
        return "redo";
    case EditCommand::cut:
        return "cut";
    case EditCommand::copy:
        return "copy";
    case EditCommand::paste:
        return "paste";
    case EditCommand::selectAll:
        return "selectAll";
    case EditCommand::remove:
        return "deleteSelected";
    }
    return "";
}

bool hasSlot(const QWidget* widget, EditCommand command)
{
    // The lookup takes a whole signature, so "copy" is sought as "copy()". Slots inherited from
    // base classes count; one that cannot be called without arguments does not.
    return widget->metaObject()->indexOfSlot((slotName(command) + QByteArrayLiteral("()")).constData()) >= 0;
}

// Delete acts on the nearest widget up from the focus that deletes what it has chosen (the
// sidebar's list around the focused row, say).
template <class Widget> Widget* deleter(Widget* focused)
{
    // The type is left open so that canDo can walk up from a const widget and perform from one it
    // may change, both by the same search.
    for (Widget* widget = focused; widget; widget = widget->parentWidget()) {
        if (hasSlot(widget, EditCommand::remove))
            return widget;
    }
    return nullptr;
}

// What a text widget can do, from what it holds now.
struct TextState {
    bool editable = false;
    bool undo = false;
    bool redo = false;
    bool selection = false;
    bool copyable = true; // a password field shows dots, and never copies what they hide
    bool empty = true;
};

std::optional<TextState> textState(const QWidget* focused)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(focused)) {
        return TextState { !line->isReadOnly(), line->isUndoAvailable(), line->isRedoAvailable(),
            line->hasSelectedText(), line->echoMode() == QLineEdit::Normal, line->text().isEmpty() };
    }
    const QTextDocument* document = nullptr;
    bool editable = false;
    bool selection = false;
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(focused)) {
        document = text->document();
        editable = !text->isReadOnly();
        selection = text->textCursor().hasSelection();
    } else if (const auto* rich = qobject_cast<const QTextEdit*>(focused)) {
        document = rich->document();
        editable = !rich->isReadOnly();
        selection = rich->textCursor().hasSelection();
    }
    // No document means that this is no text widget, which sends canDo and perform on to the
    // slots.
    if (!document)
        return std::nullopt;
    return TextState { editable, document->isUndoAvailable(), document->isRedoAvailable(), selection, true,
        document->isEmpty() };
}

bool textCanDo(EditCommand command, const TextState& text)
{
    switch (command) {
    case EditCommand::undo:
        return text.editable && text.undo;
    case EditCommand::redo:
        return text.editable && text.redo;
    case EditCommand::cut:
        return text.editable && text.selection && text.copyable;
    case EditCommand::copy:
        return text.selection && text.copyable;
    case EditCommand::paste:
        return text.editable;
    case EditCommand::selectAll:
        return !text.empty;
    // Unlike Cut this does not ask for `copyable`: a password's selection may be deleted, since
    // nothing reaches the clipboard.
    case EditCommand::remove:
        return text.editable && text.selection;
    }
    return false;
}

bool choosesMany(const QAbstractItemView& view)
{
    return view.selectionMode() == QAbstractItemView::MultiSelection
        || view.selectionMode() == QAbstractItemView::ExtendedSelection;
}

void removeSelectedText(QWidget* focused)
{
    if (auto* line = qobject_cast<QLineEdit*>(focused)) {
        // del() removes the selection if there is one, otherwise the character after the cursor.
        // perform comes here only after canDo has seen a selection.
        line->del();
        return;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(focused)) {
        text->textCursor().removeSelectedText();
        return;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(focused))
        rich->textCursor().removeSelectedText();
}

} // namespace

bool canDo(EditCommand command, const QWidget* focused)
{
    if (!focused || !focused->isEnabled())
        return false;
    // A text widget is judged by its state alone. Its slots exist even when there is nothing to
    // undo or copy, so finding them would prove nothing.
    if (const auto text = textState(focused))
        return textCanDo(command, *text);
    if (command == EditCommand::remove)
        return deleter(focused) != nullptr;
    if (command == EditCommand::selectAll) {
        // The view has a selectAll slot in every selection mode, so the mode has to be tested
        // before the slot is.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(focused); view && !choosesMany(*view))
            return false;
    }
    return hasSlot(focused, command);
}

void perform(EditCommand command, QWidget* focused)
{
    if (!canDo(command, focused))
        return;
    if (command != EditCommand::remove) {
        QMetaObject::invokeMethod(focused, slotName(command));
        return;
    }
    if (textState(focused)) {
        removeSelectedText(focused);
        return;
    }
    // canDo has just found a deleter by the same walk, so this one is not null.
    QMetaObject::invokeMethod(deleter(focused), slotName(command));
}

} // namespace vellumbry::app
