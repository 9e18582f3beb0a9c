/*
 * Stacks script editors in a vertical splitter and keeps one Scripts value in step with them.
 * setScripts fills the value and the editors; an edit comes back through bind, which replaces one
 * text in the value, stores it and emits the whole. The tests editor is made only for
 * Panes::scriptsAndTests, so code that works on tests_ checks it for null first.
 */
#include "widgets/ScriptsEditor.h"

#include "widgets/CodeEditor.h"
#include "widgets/EditorParts.h"
#include "widgets/PlainText.h"
#include "widgets/ScriptAPIButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// The pane takes over the header and the editor as their parent. The header keeps its own height
// and the editor, with the only stretch, gets the rest.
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

QWidget* scriptHeader(const QString& title, QWidget* trailing, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(headingLabel(title, row));
    layout->addStretch(1);
    // Null means a heading alone; otherwise the stretch before it pushes the widget to the right
    // edge.
    if (trailing) {
        trailing->setParent(row);
        layout->addWidget(trailing);
    }
    return row;
}

ScriptsEditor::ScriptsEditor(QWidget* parent)
    : ScriptsEditor(Panes::scripts, parent)
{
}

ScriptsEditor::ScriptsEditor(Panes panes, QWidget* parent)
    : QWidget(parent)
    , split_(new QSplitter(Qt::Vertical, this))
    , before_(new CodeEditor(CodeEditor::Language::javascript, this))
    , after_(new CodeEditor(CodeEditor::Language::javascript, this))
    , reference_(new ScriptAPIButton(this))
{
    before_->setLabel(QStringLiteral("Script run before the request"));
    after_->setLabel(QStringLiteral("Script run after the response"));
    // With collapsing off, a drag of the divider stops at the pane's minimum height and cannot
    // fold a script away.
    split_->setChildrenCollapsible(false);
    split_->addWidget(
        scriptPane(scriptHeader(QStringLiteral("Before Request"), reference_, this), before_, paneMinimum, split_));
    split_->addWidget(
        scriptPane(scriptHeader(QStringLiteral("After Response"), nullptr, this), after_, paneMinimum, split_));
    if (panes == Panes::scriptsAndTests) {
        tests_ = new CodeEditor(CodeEditor::Language::javascript, this);
        tests_->setLabel(QStringLiteral("Tests, in JavaScript"));
        split_->addWidget(
            scriptPane(scriptHeader(QStringLiteral("Tests"), nullptr, this), tests_, paneMinimum, split_));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(split_);

    bind(before_, &Scripts::beforeRequest);
    bind(after_, &Scripts::afterResponse);
    if (tests_)
        bind(tests_, &Scripts::tests);
}

// The member pointer says which text the editor stands for, so the same handler serves each
// editor: with &Scripts::tests an edit changes tests and carries the other texts along unchanged.
void ScriptsEditor::bind(CodeEditor* editor, std::string Scripts::*text)
{
    connect(editor, &CodeEditor::textEdited, this, [this, text](const QString& typed) {
        Scripts edited = scripts_;
        edited.*text = utf8(typed);
        // The value is stored before the signal, so a listener that asks scripts() gets the new
        // text. The signal carries the local copy, which stays the same for later listeners even
        // if an earlier one calls setScripts.
        scripts_ = edited;
        emit scriptsEdited(edited);
    });
}

void ScriptsEditor::setScripts(const Scripts& scripts)
{
    // The whole value is kept, so without a tests pane its tests text still goes back to the owner
    // with the next edit.
    scripts_ = scripts;
    before_->setText(qString(scripts.beforeRequest));
    after_->setText(qString(scripts.afterResponse));
    if (tests_)
        tests_->setText(qString(scripts.tests));
}

void ScriptsEditor::setEditable(bool editable)
{
    before_->setEditable(editable);
    after_->setEditable(editable);
    if (tests_)
        tests_->setEditable(editable);
    reference_->setEnabled(editable);
}

} // namespace vellumbry::app
