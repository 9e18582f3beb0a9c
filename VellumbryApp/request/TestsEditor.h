#pragma once

#include "request/KeyedLines.h"

#include "model/Assertion.h"
#include "model/Scripts.h"

#include <QWidget>

#include <vector>

class QSplitter;

namespace vellumbry::app {

class CodeEditor;
class ScriptAPIButton;

// The Tests tab: the tests script above, the code-free assertions below (expression, operator,
// expected value, each one on or off), with a divider between them. The owner gives the scripts
// and the assertions and gets every edit back whole: the tests text within the scripts, the
// assertions as the changed list. Rows are told apart by their id.
class TestsEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int testsMinimum = 140;
    static constexpr int assertionsMinimum = 100;

    struct AssertionLine;

    explicit TestsEditor(QWidget* parent = nullptr);
    ~TestsEditor() override;

    void setScripts(const Scripts& scripts);
    void setAssertions(const std::vector<Assertion>& assertions);
    const std::vector<Assertion>& assertions() const { return assertions_; }
    void setEditable(bool editable);

    CodeEditor* testsEditor() const { return tests_; }
    ScriptAPIButton* scriptAPIButton() const { return reference_; }
    QSplitter* splitter() const { return split_; }
    // One line per row, in order.
    std::vector<QWidget*> lines() const;
    QWidget* addButton() const { return add_; }

signals:
    void scriptsEdited(const vellumbry::Scripts& scripts);
    void assertionsEdited(const std::vector<vellumbry::Assertion>& assertions);

private:
    AssertionLine* makeLine(const Assertion& assertion);
    void showLine(AssertionLine& line, const Assertion& assertion);
    void editAssertions(std::vector<Assertion> edited);

    Scripts scripts_;
    std::vector<Assertion> assertions_;
    QSplitter* split_;
    CodeEditor* tests_;
    ScriptAPIButton* reference_;
    QWidget* add_;
    KeyedLines<AssertionLine> lines_;
    bool editable_ = true;
};

} // namespace vellumbry::app
