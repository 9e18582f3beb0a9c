/*
 * Shows a request's test script above its code-free assertions and reports the user's changes to
 * the owner. It holds its own copies of the scripts and the assertion list. A change in a row
 * copies the list, alters the entry with that row's id and goes through editAssertions, which
 * stores and shows the new list before it emits it. Script edits take a shorter path: the text is
 * put into a copy of the scripts, which is kept and emitted without being written back to the
 * editor. Values set by the owner come in through setScripts and setAssertions, which emit neither
 * of the two edit signals themselves.
 */
#include "request/TestsEditor.h"

#include "request/Assertions.h"
#include "widgets/CodeEditor.h"
#include "widgets/CodeTheme.h"
#include "widgets/EditorParts.h"
#include "widgets/PlainText.h"
#include "widgets/ScriptAPIButton.h"
#include "widgets/ScriptsEditor.h"
#include "widgets/ScrollPages.h"
#include "widgets/Switches.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumbry::app {

// The widgets of one assertion row. It holds no copy of the assertion's values, only the id by
// which the handlers find the entry in assertions_.
struct TestsEditor::AssertionLine : QWidget {
    using QWidget::QWidget;

    UUID id;
    QCheckBox* enabled = nullptr;
    QLineEdit* expression = nullptr;
    QComboBox* op = nullptr;
    QLineEdit* value = nullptr;
    QToolButton* remove = nullptr;
};

namespace {

// The operator picker: the known operators, and in front of them one a file named that is not
// among them, for as long as the assertion keeps it.
void showOperator(QComboBox& picker, const std::string& op)
{
    // Expects a picker that makeLine has filled with the known operators, so one item more than
    // that means an extra one stands at index 0. An unknown name is inserted there, a second
    // unknown name overwrites it, and a known name removes it; the picker thus never holds more
    // than one extra.
    const QString name = qString(op);
    const bool known = std::find(assertionOperators.begin(), assertionOperators.end(), op) != assertionOperators.end();
    const bool hasExtra = picker.count() > int(assertionOperators.size());
    if (!known && !hasExtra)
        picker.insertItem(0, name);
    else if (!known)
        picker.setItemText(0, name);
    else if (hasExtra)
        picker.removeItem(0);
    // Case counts, as it does in the search above: a name that differs from a known operator only
    // in case is an extra item of its own and must be the one selected.
    picker.setCurrentIndex(picker.findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Leaves a field alone that already holds the text. Typing in a row comes back here through
// editAssertions, and setText would then move the caret to the end after each key and clear the
// undo history.
void showText(QLineEdit& field, const QString& text)
{
    if (field.text() != text)
        field.setText(text);
}

QLineEdit* codeField(const QString& placeholder, const QString& label, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(label);
    field->setFont(codeFont());
    return field;
}

} // namespace

TestsEditor::TestsEditor(QWidget* parent)
    : QWidget(parent)
    , split_(new QSplitter(Qt::Vertical, this))
    , tests_(new CodeEditor(CodeEditor::Language::javascript, this))
    , reference_(new ScriptAPIButton(this))
    , add_(nullptr)
{
    tests_->setLabel(QStringLiteral("Tests, in JavaScript"));
    // Neither half can be dragged shut, so the minimum heights set below, 140 and 100 pixels, are
    // as far as the divider goes.
    split_->setChildrenCollapsible(false);

    auto* top = new QWidget(split_);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addWidget(scriptHeader(QStringLiteral("Tests"), reference_, top));
    tests_->setParent(top);
    topLayout->addWidget(tests_, 1);
    top->setMinimumHeight(testsMinimum);
    split_->addWidget(top);

    auto* scroll = scrollArea(nullptr, split_);
    scroll->setMinimumHeight(assertionsMinimum);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    column->addWidget(headingLabel(QStringLiteral("Assertions"), content));
    column->addWidget(secondaryLabel(QStringLiteral("Checks without code, like res.status eq 200."), content, true));
    auto* rows = new QWidget(content);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(6);
    // The rows get a layout of their own, so the heading and the add button are not among the
    // items KeyedLines is given to work with.
    lines_.attach(*rowsLayout);
    column->addWidget(rows);
    auto* add = borderlessButton("plus", QStringLiteral("Add Assertion"), content);
    add_ = add;
    column->addWidget(add, 0, Qt::AlignLeft);
    column->addStretch(1);
    scroll->setWidget(content);
    split_->addWidget(scroll);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(split_);

    // Only the tests text is replaced; the rest of scripts_ goes back to the owner as it came. The
    // signal carries the local copy, so a receiver that calls setScripts in answer does not alter
    // the value still being passed around.
    connect(tests_, &CodeEditor::textEdited, this, [this](const QString& text) {
        Scripts edited = scripts_;
        edited.tests = utf8(text);
        scripts_ = edited;
        emit scriptsEdited(edited);
    });
    connect(add, &QToolButton::clicked, this, [this] {
        std::vector<Assertion> edited = assertions_;
        edited.push_back(newAssertion());
        editAssertions(std::move(edited));
    });
}

// Defined here because AssertionLine is complete only in this file, while the header merely
// declares it.
TestsEditor::~TestsEditor() = default;

std::vector<QWidget*> TestsEditor::lines() const
{
    return { lines_.lines().begin(), lines_.lines().end() };
}

void TestsEditor::setScripts(const Scripts& scripts)
{
    scripts_ = scripts;
    tests_->setText(qString(scripts.tests));
}

// makeLine builds a row's widgets without the assertion's values, and showLine fills those in, so
// a new field of Assertion needs a place in both.
void TestsEditor::setAssertions(const std::vector<Assertion>& assertions)
{
    assertions_ = assertions;
    lines_.sync<Assertion>(
        assertions, [this](const Assertion& row) { return makeLine(row); },
        [this](AssertionLine& line, const Assertion& row) { showLine(line, row); });
}

// The flag is kept because rows may be made after this call; makeLine reads it and locks them as
// they are built.
void TestsEditor::setEditable(bool editable)
{
    editable_ = editable;
    tests_->setEditable(editable);
    if (!editable)
        lockForReading(this);
}

TestsEditor::AssertionLine* TestsEditor::makeLine(const Assertion& assertion)
{
    auto* line = new AssertionLine;
    line->id = assertion.id;
    line->enabled = new QCheckBox(line);
    line->expression = codeField(QStringLiteral("res.status"), QStringLiteral("Expression"), line);
    line->op = new QComboBox(line);
    line->op->setFont(codeFont());
    line->op->setAccessibleName(QStringLiteral("Operator"));
    line->op->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const std::string_view op : assertionOperators)
        line->op->addItem(qString(op));
    line->value = codeField(QStringLiteral("200"), QStringLiteral("Expected value"), line);
    line->remove = borderlessButton("minus.circle", {}, line);
    line->remove->setAccessibleName(QStringLiteral("Remove assertion"));
    line->remove->setToolTip(QStringLiteral("Remove assertion"));

    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(line->enabled);
    layout->addWidget(line->expression, 1);
    layout->addWidget(line->op);
    layout->addWidget(line->value, 1);
    layout->addWidget(line->remove);

    // Looks the row up by id at the time of the edit, since adding or removing rows may have moved
    // it since the widgets were made. With rows A and B, typing in B changes only B's entry in the
    // copy. An id no longer in the list changes nothing, though the list is still emitted.
    const auto change = [this, line](const std::function<void(Assertion&)>& apply) {
        std::vector<Assertion> edited = assertions_;
        for (Assertion& row : edited) {
            if (row.id == line->id)
                apply(row);
        }
        editAssertions(std::move(edited));
    };
    // Any change, a screen reader's Toggle too (Switches.h).
    connect(line->enabled, &QCheckBox::toggled, line,
        [change](bool on) { change([on](Assertion& row) { row.enabled = on; }); });
    // textEdited comes from the user's typing only, not from setText, so showing a value in
    // showLine does not start another edit.
    connect(line->expression, &QLineEdit::textEdited, line,
        [change](const QString& text) { change([&](Assertion& row) { row.expression = utf8(text); }); });
    connect(line->value, &QLineEdit::textEdited, line,
        [change](const QString& text) { change([&](Assertion& row) { row.value = utf8(text); }); });
    // activated is likewise sent for the user's choice only, so the setCurrentIndex in
    // showOperator does not come back as an edit. The stored operator is the item's text, which
    // keeps an extra operator from a file unchanged when it is chosen again.
    connect(line->op, &QComboBox::activated, line, [change, line](int index) {
        const std::string op = utf8(line->op->itemText(index));
        change([&](Assertion& row) { row.op = op; });
    });
    connect(line->remove, &QToolButton::clicked, line, [this, line] {
        std::vector<Assertion> edited = assertions_;
        std::erase_if(edited, [&](const Assertion& row) { return row.id == line->id; });
        editAssertions(std::move(edited));
    });
    if (!editable_)
        lockForReading(line);
    return line;
}

void TestsEditor::showLine(AssertionLine& line, const Assertion& assertion)
{
    showChecked(*line.enabled, assertion.enabled);
    // Named after the expression so that the check boxes can be told apart by ear, such as "Use
    // assertion res.status"; it is renewed here because the expression changes as the user types.
    line.enabled->setAccessibleName(QStringLiteral("Use assertion ") + qString(assertion.expression));
    showText(*line.expression, qString(assertion.expression));
    showText(*line.value, qString(assertion.value));
    showOperator(*line.op, assertion.op);
}

// The new list is stored before the signal goes out, so a receiver that calls assertions() already
// finds it. Taking the list by value keeps it apart from assertions_, which a receiver may replace
// through setAssertions during the signal.
void TestsEditor::editAssertions(std::vector<Assertion> edited)
{
    setAssertions(edited);
    emit assertionsEdited(edited);
}

} // namespace vellumbry::app
