/*
 * Shows the scripts that run before a request and after its response in two stacked code editors
 * with a movable divider. setScripts() fills both from a stored copy; typing in either updates
 * that copy and emits it whole. The owner thus receives a complete Scripts value for each edit,
 * not just the changed text.
 */
#include "request/ScriptsEditor.h"

#include "request/EditorParts.h"
#include "request/ScriptAPIButton.h"
#include "widgets/CodeEditor.h"
#include "widgets/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// Moves the header and editor into a new pane, which owns them from then on. Only the editor has a
// stretch factor, so it takes the extra height.
QWidget* scriptPane(QWidget* header, CodeEditor* editor, int minimum, QWidget* parent)
{
    auto* pane = new QWidget(parent);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header->setParent(pane);
    editor->setParent(pane);
    layout->addWidget(header);
    layout->addWidget(editor, 1);
    pane->setMinimumHeight(minimum);
    return pane;
}

} // namespace

// The trailing widget may be null; otherwise the row becomes its parent and places it at the right
// edge, after the stretch.
QWidget* scriptHeader(const QString& title, QWidget* trailing, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(headingLabel(title, row));
    layout->addStretch(1);
    if (trailing) {
        trailing->setParent(row);
        layout->addWidget(trailing);
    }
    return row;
}

ScriptsEditor::ScriptsEditor(QWidget* parent)
    : QWidget(parent)
    , split_(new QSplitter(Qt::Vertical, this))
    , before_(new CodeEditor(CodeEditor::Language::javascript, this))
    , after_(new CodeEditor(CodeEditor::Language::javascript, this))
    , reference_(new ScriptAPIButton(this))
{
    before_->setLabel(QStringLiteral("Script run before the request"));
    after_->setLabel(QStringLiteral("Script run after the response"));
    // Together with each pane's minimum height, this stops the divider from hiding an editor
    // entirely.
    split_->setChildrenCollapsible(false);
    split_->addWidget(
        scriptPane(scriptHeader(QStringLiteral("Before Request"), reference_, this), before_, paneMinimum, split_));
    split_->addWidget(
        scriptPane(scriptHeader(QStringLiteral("After Response"), nullptr, this), after_, paneMinimum, split_));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(split_);

    // Storing the edit before emitting lets the other editor's next edit build on it: text typed
    // above and then below arrives together in the second signal. The local copy stays as it is
    // even if a slot calls setScripts() meanwhile.
    connect(before_, &CodeEditor::textEdited, this, [this](const QString& text) {
        Scripts edited = scripts_;
        edited.beforeRequest = utf8(text);
        scripts_ = edited;
        emit scriptsEdited(edited);
    });
    connect(after_, &CodeEditor::textEdited, this, [this](const QString& text) {
        Scripts edited = scripts_;
        edited.afterResponse = utf8(text);
        scripts_ = edited;
        emit scriptsEdited(edited);
    });
}

// Replaces the whole stored value, so fields without an editor here pass unchanged through later
// edits.
void ScriptsEditor::setScripts(const Scripts& scripts)
{
    scripts_ = scripts;
    before_->setText(qString(scripts.beforeRequest));
    after_->setText(qString(scripts.afterResponse));
}

void ScriptsEditor::setEditable(bool editable)
{
    before_->setEditable(editable);
    after_->setEditable(editable);
    reference_->setEnabled(editable);
}

} // namespace vellumbry::app
