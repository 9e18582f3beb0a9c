// The editors that take a value and give back every edit, on their own, without the screen.
#include "request/Assertions.h"
#include "request/FileBodyEditor.h"
#include "request/MultipartEditor.h"
#include "request/SettingsEditor.h"
#include "request/TestsEditor.h"
#include "widgets/CodeEditor.h"
#include "widgets/CodeTextEdit.h"
#include "widgets/ElidedLabel.h"
#include "widgets/ScriptAPIButton.h"
#include "widgets/ScriptsEditor.h"

#include "support/AccessibleActions.h"
#include "support/WaitFor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>

namespace vellumbry::app {
namespace {

using testing::settle;

// Whether a widget would be on screen if its window were (it and every parent up to `top`).
bool shownIn(const QWidget* widget, const QWidget* top)
{
    // The null test comes first, so a child that was not found counts as not shown instead of
    // being dereferenced.
    return widget && widget->isVisibleTo(top);
}

// An edit hands back the whole Scripts value, so the parts nobody typed in (the tests text and the
// entries in other) must come through it unchanged.
TEST(ScriptsEditor, typingInOneScriptChangesThatTextAlone)
{
    ScriptsEditor editor;
    Scripts scripts;
    scripts.tests = "test('a', () => {})";
    scripts.other = { Tree::string("kept") };
    editor.setScripts(scripts);
    std::vector<Scripts> edits;
    // Edits are only recorded here, not set back. The last one can hold all of "res" only if the
    // editor itself gathers the three keystrokes.
    QObject::connect(&editor, &ScriptsEditor::scriptsEdited, [&](const Scripts& edited) { edits.push_back(edited); });
    editor.resize(600, 500);
    editor.show();

    QTest::keyClicks(editor.afterResponseEditor()->textView(), "res");
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back().afterResponse, "res");
    EXPECT_EQ(edits.back().beforeRequest, "");
    EXPECT_EQ(edits.back().tests, scripts.tests);
    EXPECT_EQ(edits.back().other, scripts.other);
    EXPECT_EQ(editor.beforeRequestEditor()->language(), CodeEditor::Language::javascript);
}

TEST(ScriptsEditor, theDividerKeepsBothPanesAtLeastTheirMinimumHigh)
{
    ScriptsEditor editor;
    editor.resize(600, 400);
    editor.show();
    QSplitter& split = *editor.splitter();
    // The two passes ask for 0/400 and then 400/0, so each pane is squeezed to nothing once. The
    // sizes are read after pending events have run, when the splitter has applied what it really
    // allows.
    for (const int wanted : { 0, 400 }) {
        split.setSizes({ wanted, 400 - wanted });
        settle();
        EXPECT_GE(split.sizes()[0], ScriptsEditor::paneMinimum);
        EXPECT_GE(split.sizes()[1], ScriptsEditor::paneMinimum);
    }
    // Switching editing off has to reach both the button and the script panes, as either one could
    // otherwise still change a script.
    editor.setEditable(false);
    EXPECT_FALSE(editor.scriptAPIButton()->isEnabled());
    EXPECT_FALSE(editor.beforeRequestEditor()->isEditable());
}

TEST(ScriptAPIButton, opensASelectableReferenceAndClosesAgain)
{
    QWidget window;
    auto* button = new ScriptAPIButton(&window);
    window.resize(500, 100);
    window.show();
    EXPECT_FALSE(button->isShowing());

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->isShowing());
    const auto* text = button->popup()->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    // The reference is meant to be copied from, so the label must allow mouse selection. Plain
    // text keeps characters such as < in the script samples from being read as markup.
    EXPECT_TRUE(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    // This counts the pieces between line breaks. Adding or dropping a line of the reference, or
    // ending it with a line break, changes the number, and the test must change with it.
    EXPECT_EQ(text->text().split('\n').size(), 36);
    EXPECT_EQ(button->popup()->size(), ScriptAPIButton::popupSize);

    // Dismissed like any popup: it is gone, and the next click opens a fresh one.
    button->popup()->close();
    // The state is polled, because a popup closed from outside the button may be noticed only once
    // events have run.
    ASSERT_TRUE(testing::waitFor([&] { return !button->isShowing(); }));
    button->toggle();
    EXPECT_TRUE(button->isShowing());
    button->toggle();
    EXPECT_FALSE(button->isShowing());
}

// Plays the owner of the value: each edit is recorded and set straight back, as a model would do.
// Setting a value must therefore give no edit of its own, or the counts in these tests would grow
// and the handler would call itself again.
struct ShownSettings {
    ShownSettings()
    {
        // German writes 2,5 for two and a half and 2.500 for two thousand five hundred. Fixing the
        // locale also keeps the results the same on machines with other settings.
        editor.setNumberLocale(QLocale(QLocale::German, QLocale::Germany));
        QObject::connect(&editor, &SettingsEditor::settingsEdited, [this](const RequestSettings& settings) {
            edits.push_back(settings);
            editor.setSettings(settings);
        });
        editor.show();
    }
    SettingsEditor editor;
    std::vector<RequestSettings> edits;
};

TEST(SettingsEditor, aNewRequestShowsItsDefaultsAndRedirectsGreyOutWhenOff)
{
    ShownSettings shown;
    SettingsEditor& editor = shown.editor;
    editor.setSettings(RequestSettings {});
    EXPECT_TRUE(editor.encodeURLBox()->isChecked());
    EXPECT_TRUE(editor.followRedirectsBox()->isChecked());
    EXPECT_EQ(editor.redirectsLabel()->text(), "At most 5 redirects");
    EXPECT_EQ(editor.timeoutField()->text(), "0");

    QTest::mouseClick(editor.followRedirectsBox(), Qt::LeftButton);
    // One click gives exactly one edit, although the handler sets the edited value back while the
    // click is still being handled.
    ASSERT_EQ(shown.edits.size(), 1u);
    EXPECT_FALSE(shown.edits.back().followRedirects);
    EXPECT_FALSE(editor.redirectsStepper()->isEnabled());
    // The stepper is greyed out but keeps its number. That is why switching redirects on again
    // reports 5 and not 0.
    EXPECT_EQ(editor.redirectsStepper()->value(), 5);
    QTest::mouseClick(editor.followRedirectsBox(), Qt::LeftButton);
    EXPECT_TRUE(editor.redirectsStepper()->isEnabled());
    EXPECT_EQ(shown.edits.back().maxRedirects, 5);
}

TEST(SettingsEditor, theStepperStopsAtItsEndsAndCountsInTheSingularForOne)
{
    ShownSettings shown;
    SettingsEditor& editor = shown.editor;
    RequestSettings settings;
    // Starting at 1 checks the singular label, and one step down then reaches the lower end, 0,
    // which takes the plural again.
    settings.maxRedirects = 1;
    editor.setSettings(settings);
    EXPECT_EQ(editor.redirectsLabel()->text(), "At most 1 redirect");
    editor.redirectsStepper()->stepDown();
    EXPECT_EQ(shown.edits.back().maxRedirects, 0);
    EXPECT_EQ(editor.redirectsLabel()->text(), "At most 0 redirects");
    // The count after the single real edit. It stays the expected number through the next two
    // setSettings calls and the refused steps, so it also proves that showing a value is not
    // reported as an edit.
    const std::size_t before = shown.edits.size();
    editor.redirectsStepper()->stepDown();
    EXPECT_EQ(shown.edits.size(), before);

    settings.maxRedirects = 30;
    editor.setSettings(settings);
    // 30 is the top of the ordinary range: the step is refused, the value stays and no edit is
    // given.
    editor.redirectsStepper()->stepUp();
    EXPECT_EQ(shown.edits.size(), before);
    EXPECT_EQ(editor.redirectsStepper()->value(), 30);

    // A file's larger count is what a send follows: shown as it is, and stepped down from there.
    settings.maxRedirects = 50;
    // 50 lies above the ordinary top of 30, so the stepper has to make room for it. Clamping would
    // show 30 and silently lose the stored count. Here 50 itself acts as the upper end: up is
    // refused, down gives 49.
    editor.setSettings(settings);
    EXPECT_EQ(editor.redirectsLabel()->text(), "At most 50 redirects");
    EXPECT_EQ(editor.redirectsStepper()->value(), 50);
    editor.redirectsStepper()->stepUp();
    EXPECT_EQ(shown.edits.size(), before);
    editor.redirectsStepper()->stepDown();
    EXPECT_EQ(shown.edits.back().maxRedirects, 49);
    EXPECT_EQ(editor.redirectsLabel()->text(), "At most 49 redirects");
}

TEST(SettingsEditor, theTimeOutIsReadInTheUsersFormatAndLettersChangeNothing)
{
    ShownSettings shown;
    SettingsEditor& editor = shown.editor;
    editor.setSettings(RequestSettings {});
    QLineEdit& field = *editor.timeoutField();

    field.setFocus();
    // Selecting the old text first makes the typed keys replace it rather than add to it.
    field.selectAll();
    QTest::keyClicks(&field, "2,5");
    QTest::keyClick(&field, Qt::Key_Return);
    // Three characters and Return make one edit, so the value is committed by Return and not by
    // each keystroke.
    ASSERT_EQ(shown.edits.size(), 1u);
    EXPECT_EQ(shown.edits.back().timeout, 2.5);

    field.selectAll();
    QTest::keyClicks(&field, "2.500");
    QTest::keyClick(&field, Qt::Key_Return);
    // Read with a dot as the decimal sign this would be 2.5, the value already stored. Only a
    // reading in the user's format, where the dot groups thousands, gives 2500.
    EXPECT_EQ(shown.edits.back().timeout, 2500);

    field.selectAll();
    QTest::keyClicks(&field, "soon");
    QTest::keyClick(&field, Qt::Key_Return);
    // The two edits are 2.5 and 2500. Text that is no number adds no third one and leaves the
    // stored time-out alone.
    EXPECT_EQ(shown.edits.size(), 2u);
    EXPECT_EQ(field.text(), "2.500"); // the stored value again, in the user's format
}

// Assertions are set back after every edit, as the owner would do, while scripts are only
// recorded. Row widgets thus go through setAssertions in the middle of handling their own signal,
// and must survive it.
struct ShownTests {
    ShownTests()
    {
        QObject::connect(&editor, &TestsEditor::assertionsEdited, [this](const std::vector<Assertion>& assertions) {
            edits.push_back(assertions);
            editor.setAssertions(assertions);
        });
        QObject::connect(
            &editor, &TestsEditor::scriptsEdited, [this](const Scripts& scripts) { scriptEdits.push_back(scripts); });
        // The divider test below hands out sizes that add up to this height of 600.
        editor.resize(700, 600);
        editor.show();
    }
    TestsEditor editor;
    std::vector<std::vector<Assertion>> edits;
    std::vector<Scripts> scriptEdits;
};

TEST(TestsEditor, addingGivesEnabledStatusChecksThatAreDistinctRows)
{
    ShownTests shown;
    TestsEditor& editor = shown.editor;
    editor.setAssertions({});
    EXPECT_TRUE(editor.lines().empty());
    EXPECT_TRUE(shownIn(editor.addButton(), &editor));

    QTest::mouseClick(editor.addButton(), Qt::LeftButton);
    QTest::mouseClick(editor.addButton(), Qt::LeftButton);
    ASSERT_EQ(shown.edits.back().size(), 2u);
    // The reference stays good because nothing is clicked after this point; another edit could
    // move the vector's elements.
    const auto& rows = shown.edits.back();
    EXPECT_EQ(rows[0], Assertion("res.status", "eq", "200", true));
    // Equality covers the content and leaves the id out: two fresh rows are equal and still
    // distinct. Rows must therefore be told apart by id and not by comparing them.
    EXPECT_EQ(rows[1], rows[0]);
    EXPECT_NE(rows[1].id, rows[0].id);
    ASSERT_EQ(editor.lines().size(), 2u);
}

TEST(TestsEditor, rowsAreEditedAndRemovedByIdentity)
{
    ShownTests shown;
    TestsEditor& editor = shown.editor;
    // The third row has an operator outside assertionOperators, as a file may hold, to check that
    // showing it does not change it.
    const std::vector<Assertion> three { Assertion("res.status", "eq", "200"),
        Assertion("res.body.id", "isDefined", ""), Assertion("res.headers.etag", "custom", "x") };
    editor.setAssertions(three);
    ASSERT_EQ(editor.lines().size(), 3u);

    // An operator the picker does not know is kept until another is picked.
    auto* op = editor.lines()[2]->findChild<QComboBox*>();
    EXPECT_EQ(op->currentText(), "custom");
    // The first line edit of a row is its expression. The lookup goes by order, so a field put in
    // front of it would break this test.
    auto* expression = editor.lines()[2]->findChildren<QLineEdit*>()[0];
    QTest::keyClicks(expression, "2");
    // The key lands behind the existing text, so etag becomes etag2. The other row widgets fetched
    // above are used again after this edit, which works only while the editor keeps a row's
    // widgets when the same id is set again.
    EXPECT_EQ(shown.edits.back()[2].expression, "res.headers.etag2");
    EXPECT_EQ(shown.edits.back()[2].op, "custom");
    auto* box = editor.lines()[2]->findChild<QCheckBox*>();
    // The box's spoken name follows the expression as it is typed, since the name is all a screen
    // reader has to tell the rows apart.
    EXPECT_EQ(box->accessibleName(), "Use assertion res.headers.etag2");
    op->setCurrentIndex(op->findText("eq"));
    // Qt sends activated only when a user picks an entry, not when code sets the index, so the
    // signal is sent by hand.
    emit op->activated(op->currentIndex());
    EXPECT_EQ(shown.edits.back()[2].op, "eq");
    // The extra entry that held "custom" is gone once a known operator is picked, which leaves the
    // known operators alone in the list.
    EXPECT_EQ(op->count(), int(assertionOperators.size()));

    QTest::mouseClick(editor.lines()[0]->findChild<QCheckBox*>(), Qt::LeftButton);
    EXPECT_FALSE(shown.edits.back()[0].enabled);
    EXPECT_EQ(shown.edits.back()[0].expression, "res.status");

    // The middle row is removed, so an editor that dropped the first or last one by mistake would
    // fail the id checks: what remains must be rows 0 and 2, in that order.
    QTest::mouseClick(editor.lines()[1]->findChild<QToolButton*>(), Qt::LeftButton);
    ASSERT_EQ(shown.edits.back().size(), 2u);
    EXPECT_EQ(shown.edits.back()[0].id, three[0].id);
    EXPECT_EQ(shown.edits.back()[1].id, three[2].id);
    // The removal starts inside a click on the row's own button, so events are let through before
    // the row widgets are counted.
    settle();
    EXPECT_EQ(editor.lines().size(), 2u);
}

TEST(TestsEditor, typingTheTestsChangesOnlyTheTestsScript)
{
    ShownTests shown;
    Scripts scripts;
    scripts.beforeRequest = "a";
    scripts.afterResponse = "b";
    shown.editor.setScripts(scripts);
    // Only the tests text starts empty. The other two hold "a" and "b", so an edit that rebuilt
    // Scripts from the visible pane alone would lose them.
    QTest::keyClicks(shown.editor.testsEditor()->textView(), "t");
    ASSERT_FALSE(shown.scriptEdits.empty());
    EXPECT_EQ(shown.scriptEdits.back().tests, "t");
    EXPECT_EQ(shown.scriptEdits.back().beforeRequest, "a");
    EXPECT_EQ(shown.scriptEdits.back().afterResponse, "b");
}

TEST(TestsEditor, theDividerKeepsItsMinimums)
{
    ShownTests shown;
    QSplitter& split = *shown.editor.splitter();
    // The tests pane is index 0 and the assertions pane index 1, and each has a minimum of its
    // own. Each is asked for a height of 0 in turn.
    split.setSizes({ 0, 600 });
    settle();
    EXPECT_GE(split.sizes()[0], TestsEditor::testsMinimum);
    split.setSizes({ 600, 0 });
    settle();
    EXPECT_GE(split.sizes()[1], TestsEditor::assertionsMinimum);
}

// A chooser that answers from a queue, as the open panel would.
struct QueuedChooser {
    // The returned function keeps a pointer to this object, so the chooser must outlive the editor
    // it is given to and must not be moved.
    std::function<std::optional<std::string>()> pick()
    {
        return [this]() -> std::optional<std::string> {
            ++asked;
            // An empty queue answers as a cancelled panel does. A question the test did not expect
            // therefore changes nothing and shows only in asked.
            if (answers.empty())
                return std::nullopt;
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        };
    }
    // Each entry answers one question, front first, and nullopt stands for Cancel.
    std::deque<std::optional<std::string>> answers;
    int asked = 0;
};

TEST(FileBodyEditor, anEmptyBodyAsksForAFileAndAChosenOneKeepsTheContentType)
{
    QueuedChooser chooser;
    // The chooser is declared before the editor and so is destroyed after it, which the function
    // handed over here depends on.
    FileBodyEditor editor(chooser.pick());
    std::vector<std::vector<FileVariant>> edits;
    QObject::connect(&editor, &FileBodyEditor::filesEdited, [&](const std::vector<FileVariant>& files) {
        edits.push_back(files);
        editor.setFiles(files);
    });
    editor.resize(500, 300);
    editor.show();
    EXPECT_EQ(editor.pathLabel()->fullText(), "No file chosen");
    // Without a file there is nothing for a content type to describe, so the field is hidden until
    // setFiles brings one.
    EXPECT_FALSE(editor.contentTypeField()->isVisible());

    editor.setFiles({ FileVariant("a.pdf", ""), FileVariant("b.pdf", "", true) });
    // Two files are set, and both the label and the content type field work on the first.
    EXPECT_EQ(editor.pathLabel()->fullText(), "a.pdf");
    EXPECT_TRUE(editor.contentTypeField()->isVisible());
    QTest::keyClicks(editor.contentTypeField(), "application/pdf");
    EXPECT_EQ(edits.back()[0].contentType, "application/pdf");

    // Two answers for two clicks: the first cancels, the second picks a file.
    chooser.answers = { std::nullopt, "files/c.pdf" };
    QTest::mouseClick(editor.chooseButton(), Qt::LeftButton); // cancelled
    // Cancel leaves both files in place.
    EXPECT_EQ(edits.back().size(), 2u);
    QTest::mouseClick(editor.chooseButton(), Qt::LeftButton);
    // A chosen file replaces the whole list, so two entries become one. That one is marked
    // selected and takes over the content type typed before.
    ASSERT_EQ(edits.back().size(), 1u);
    EXPECT_EQ(edits.back()[0].path, "files/c.pdf");
    EXPECT_EQ(edits.back()[0].contentType, "application/pdf");
    EXPECT_TRUE(edits.back()[0].selected);
    EXPECT_EQ(chooser.asked, 2);
}

// Records each edit and sets it back, so the rows go through setFields while one of their own
// signals is being handled.
struct ShownMultipart {
    ShownMultipart()
        : editor(chooser.pick())
    {
        QObject::connect(&editor, &MultipartEditor::fieldsEdited, [this](const std::vector<MultipartField>& fields) {
            edits.push_back(fields);
            editor.setFields(fields);
        });
        editor.resize(700, 300);
        editor.show();
    }
    // Declared before the editor on purpose: members are built in this order, and the editor's
    // constructor is given a function that points at the chooser.
    QueuedChooser chooser;
    MultipartEditor editor;
    std::vector<std::vector<MultipartField>> edits;

    struct Line {
        QCheckBox* enabled;
        QLineEdit* name;
        QComboBox* kind;
        QLineEdit* value;
        ElidedLabel* files;
        QPushButton* choose;
        QToolButton* remove;
    };
    // Gathers a row's controls by type, and the two line edits by order: name first, value second.
    // The index is not checked, so the row must exist. The pointers belong to the row's widgets,
    // so fetch a new Line when the rows may have changed.
    Line line(std::size_t index) const
    {
        QWidget* row = editor.lines()[index];
        const auto fields = row->findChildren<QLineEdit*>();
        return { row->findChild<QCheckBox*>(), fields[0], row->findChild<QComboBox*>(), fields[1],
            row->findChild<ElidedLabel*>(), row->findChild<QPushButton*>(), row->findChild<QToolButton*>() };
    }
};

TEST(MultipartEditor, anEmptyListOffersOneButtonThatAddsATickedTextField)
{
    ShownMultipart shown;
    shown.editor.setFields({});
    EXPECT_TRUE(shown.editor.lines().empty());
    QTest::mouseClick(shown.editor.addButton(), Qt::LeftButton);
    ASSERT_EQ(shown.editor.lines().size(), 1u);
    const auto line = shown.line(0);
    EXPECT_TRUE(line.enabled->isChecked());
    EXPECT_EQ(line.kind->currentText(), "Text");
    // The kind decides which controls are on screen: a text field shows its value and hides the
    // file button.
    EXPECT_TRUE(line.value->isVisible());
    EXPECT_FALSE(line.choose->isVisible());
    EXPECT_TRUE(line.name->text().isEmpty());
}

TEST(MultipartEditor, fileFieldsShowTheirFilesAndAChoiceReplacesThem)
{
    ShownMultipart shown;
    // The first field is a file field that also carries the text "note", so that switching its
    // kind can show whether either half gets lost.
    shown.editor.setFields({ MultipartField("avatar", "note", { "a.png", "b.png" }, true), MultipartField("n", "1") });
    auto line = shown.line(0);
    EXPECT_EQ(line.files->fullText(), "a.png, b.png");
    EXPECT_EQ(line.enabled->accessibleName(), "Use field avatar");
    EXPECT_FALSE(line.value->isVisible());

    // Cancel must give no edit at all, not even one with an unchanged list.
    shown.chooser.answers = { std::nullopt };
    QTest::mouseClick(line.choose, Qt::LeftButton);
    EXPECT_TRUE(shown.edits.empty());
    shown.chooser.answers = { "files/c.png" };
    QTest::mouseClick(line.choose, Qt::LeftButton);
    // The choice replaces a.png and b.png together; it is not added to them.
    EXPECT_EQ(shown.edits.back()[0].files, std::vector<std::string> { "files/c.png" });

    // Switching to text and back keeps both the text and the files.
    line.kind->setCurrentIndex(0);
    // Sent by hand, since setCurrentIndex alone does not count as a user's pick. Entry 0 is text
    // and entry 1 is file.
    emit line.kind->activated(0);
    EXPECT_FALSE(shown.edits.back()[0].isFile);
    // The row is looked up again, as the edit has just been set back into the editor. Its text is
    // still the "note" from the start.
    EXPECT_EQ(shown.line(0).value->text(), "note");
    line.kind->setCurrentIndex(1);
    emit line.kind->activated(1);
    EXPECT_EQ(shown.edits.back()[0].files, std::vector<std::string> { "files/c.png" });

    QTest::mouseClick(shown.line(0).enabled, Qt::LeftButton);
    EXPECT_FALSE(shown.edits.back()[0].enabled);
    EXPECT_EQ(shown.edits.back()[0].name, "avatar");
    // Removing the first row leaves the second with its own name and value, so the rows that move
    // up keep their content.
    QTest::mouseClick(shown.line(0).remove, Qt::LeftButton);
    ASSERT_EQ(shown.edits.back().size(), 1u);
    EXPECT_EQ(shown.edits.back()[0].name, "n");
    EXPECT_EQ(shown.edits.back()[0].value, "1");
}

// A screen reader's Toggle changes a box without a click: each box of these editors gives the
// edit all the same, and a box set from a value given from outside gives none.
TEST(RequestEditorBoxes, aBoxToggledByAScreenReaderIsEditedAndOneShownFromTheRequestIsNot)
{
    using testing::toggleAsAssistiveTechnology;
    {
        ShownSettings shown;
        shown.editor.setSettings(RequestSettings {});
        // Toggled through the accessibility interface, so an editor that listens only for mouse
        // clicks would miss the change.
        ASSERT_TRUE(toggleAsAssistiveTechnology(shown.editor.encodeURLBox()));
        ASSERT_EQ(shown.edits.size(), 1u);
        EXPECT_FALSE(shown.edits.back().encodeURL);
        ASSERT_TRUE(toggleAsAssistiveTechnology(shown.editor.followRedirectsBox()));
        ASSERT_EQ(shown.edits.size(), 2u);
        EXPECT_FALSE(shown.edits.back().followRedirects);
        EXPECT_FALSE(shown.editor.redirectsStepper()->isEnabled());

        RequestSettings elsewhere;
        elsewhere.encodeURL = true;
        elsewhere.followRedirects = true;
        // Both boxes are off by now, so this call really flips them. The count staying at 2 shows
        // that a change made by setSettings is not taken for a user's edit.
        shown.editor.setSettings(elsewhere);
        EXPECT_TRUE(shown.editor.encodeURLBox()->isChecked());
        EXPECT_TRUE(shown.editor.followRedirectsBox()->isChecked());
        EXPECT_EQ(shown.edits.size(), 2u);
    }
    {
        ShownTests shown;
        shown.editor.setAssertions({ Assertion("res.status", "eq", "200") });
        auto* box = shown.editor.lines()[0]->findChild<QCheckBox*>();
        ASSERT_TRUE(toggleAsAssistiveTechnology(box));
        ASSERT_EQ(shown.edits.size(), 1u);
        EXPECT_FALSE(shown.edits.back()[0].enabled);

        // Starting from the last edit keeps the row's id, so the same row is shown again with only
        // its switch changed.
        std::vector<Assertion> elsewhere = shown.edits.back();
        elsewhere[0].enabled = true;
        shown.editor.setAssertions(elsewhere);
        // The box is looked up again rather than reusing the earlier pointer, because
        // setAssertions may replace row widgets.
        EXPECT_TRUE(shown.editor.lines()[0]->findChild<QCheckBox*>()->isChecked());
        EXPECT_EQ(shown.edits.size(), 1u);
    }
    {
        ShownMultipart shown;
        shown.editor.setFields({ MultipartField("n", "1") });
        ASSERT_TRUE(toggleAsAssistiveTechnology(shown.line(0).enabled));
        ASSERT_EQ(shown.edits.size(), 1u);
        EXPECT_FALSE(shown.edits.back()[0].enabled);
        EXPECT_EQ(shown.edits.back()[0].name, "n");

        // The same check for multipart fields: the copy differs from what is shown only in the
        // switch, which must follow without an edit.
        std::vector<MultipartField> elsewhere = shown.edits.back();
        elsewhere[0].enabled = true;
        shown.editor.setFields(elsewhere);
        EXPECT_TRUE(shown.line(0).enabled->isChecked());
        EXPECT_EQ(shown.edits.size(), 1u);
    }
}

} // namespace
} // namespace vellumbry::app
