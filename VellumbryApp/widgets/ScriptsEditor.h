#pragma once

#include "model/Scripts.h"

#include <QWidget>

class QSplitter;

namespace vellumbry::app {

class CodeEditor;
class ScriptAPIButton;

// The two scripts of a request, a folder or a collection: the one run before the request above
// the one run after the response, with a divider between them. It edits those two texts and
// nothing else of the value: the owner gives the scripts and gets each edit back whole. A folder
// or a collection, which has no Tests tab of its own, shows its tests script in a third pane.
class ScriptsEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int paneMinimum = 120;

    enum class Panes { scripts, scriptsAndTests };

    explicit ScriptsEditor(QWidget* parent = nullptr);
    explicit ScriptsEditor(Panes panes, QWidget* parent = nullptr);

    // The owner's value; an editor that holds its text already is left alone.
    void setScripts(const Scripts& scripts);
    const Scripts& scripts() const { return scripts_; }
    void setEditable(bool editable);

    CodeEditor* beforeRequestEditor() const { return before_; }
    CodeEditor* afterResponseEditor() const { return after_; }
    // None without the tests pane.
    CodeEditor* testsEditor() const { return tests_; }
    ScriptAPIButton* scriptAPIButton() const { return reference_; }
    QSplitter* splitter() const { return split_; }

signals:
    void scriptsEdited(const vellumbry::Scripts& scripts);

private:
    // Each edit of the editor's text gives the owner the scripts with that text changed.
    void bind(CodeEditor* editor, std::string Scripts::*text);

    Scripts scripts_;
    QSplitter* split_;
    CodeEditor* before_;
    CodeEditor* after_;
    CodeEditor* tests_ = nullptr;
    ScriptAPIButton* reference_;
};

// A pane's header row: the heading at the left, and whatever follows at the right.
QWidget* scriptHeader(const QString& title, QWidget* trailing, QWidget* parent);

} // namespace vellumbry::app
