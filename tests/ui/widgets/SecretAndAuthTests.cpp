// The secret field and the auth editor on their own, as the settings sheet uses them too.
#include "widgets/AuthEditor.h"
#include "widgets/SecretField.h"

#include "support/WaitFor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

// A secret field whose owner stores each edit and commits the way the request screen does: the value becomes a
// {{name}}.
struct ShownSecret {
    explicit ShownSecret(const QString& title = "Token", const QString& base = "token")
        : field(new SecretField(title, base, &window))
    {
        other = new QLineEdit(&window);
        field->setGeometry(0, 0, 300, 30);
        other->setGeometry(0, 40, 300, 30);
        QObject::connect(field, &SecretField::textEdited, [this](const QString& text) { stored = text; });
        // The title and base are references that may be bound to temporaries, so base is copied
        // into the lambda, which runs long after the constructor returns.
        QObject::connect(field, &SecretField::commitRequested, [this, base] {
            ++commits;
            stored = "{{" + base + "}}";
            // Puts the name back into the field, as an owner would after storing the value
            // elsewhere; the change of masking and symbols after a commit follows from this text.
            field->setText(stored);
        });
        window.resize(300, 80);
        window.show();
        window.activateWindow();
        // Moving the focus between the two fields is what triggers a commit on leaving, and that
        // works only in an active window.
        testing::waitFor([this] { return window.isActiveWindow(); });
    }
    QWidget window;
    SecretField* field;
    QLineEdit* other;
    QString stored;
    int commits = 0;
};

TEST(SecretField, aTypedValueIsMaskedAndCommittedOnceOnReturn)
{
    ShownSecret shown;
    QLineEdit& entry = *shown.field->field();
    EXPECT_EQ(entry.placeholderText(), "{{token}} or the value");
    EXPECT_EQ(entry.accessibleName(), "Token");
    entry.setFocus();
    QTest::keyClicks(&entry, "s3cr3t");
    EXPECT_EQ(shown.stored, "s3cr3t");
    EXPECT_EQ(entry.echoMode(), QLineEdit::Password);
    EXPECT_TRUE(shown.field->revealButton()->isVisibleTo(&shown.window));

    QTest::keyClick(&entry, Qt::Key_Return);
    EXPECT_EQ(shown.commits, 1);
    EXPECT_EQ(entry.text(), "{{token}}");
    // The owner has replaced the secret with {{token}}, and a name is not a secret, so it is shown
    // in plain text and the key symbol takes the place of the eye.
    EXPECT_EQ(entry.echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(shown.field->keySymbol()->isVisibleTo(&shown.window));
    EXPECT_FALSE(shown.field->revealButton()->isVisibleTo(&shown.window));
    EXPECT_EQ(shown.field->keySymbol()->toolTip().contains("In your keyring or an environment, not in the file"), true);
    EXPECT_EQ(shown.field->keySymbol()->accessibleName(), "Kept outside the file");

    // Leaving a field that holds a name commits nothing.
    shown.other->setFocus();
    // Return has already committed once; the count staying at 1 shows that leaving the field does
    // not commit the name in turn.
    EXPECT_EQ(shown.commits, 1);
}

TEST(SecretField, namesAndEmptinessAreNeverCommittedButMixedTextIs)
{
    struct Case {
        QString text;
        int commits;
        bool masked;
    };
    // Only a single name on its own, spaces around it aside, counts as a reference. "{{a}}{{b}}"
    // opens and closes with the right braces, yet it is two names and so is treated as a value:
    // masked and committed.
    const std::vector<Case> cases {
        { "", 0, true },
        { " {{token}} ", 0, false },
        { "Bearer {{token}}", 1, true },
        { "{{a}}{{b}}", 1, true },
    };
    for (const Case& secretCase : cases) {
        // A fresh field for each case keeps commits starting at 0 and leaves no text behind from
        // the case before.
        ShownSecret shown;
        QLineEdit& entry = *shown.field->field();
        entry.setFocus();
        // Typed, then left: a value typed and erased again is left empty.
        QTest::keyClicks(&entry, secretCase.text.isEmpty() ? QStringLiteral("x") : secretCase.text);
        if (secretCase.text.isEmpty())
            QTest::keyClick(&entry, Qt::Key_Backspace);
        // Read before the focus leaves, because a commit replaces the text with a name and thereby
        // lifts the masking.
        EXPECT_EQ(entry.echoMode() == QLineEdit::Password, secretCase.masked) << secretCase.text.toStdString();
        shown.other->setFocus();
        EXPECT_EQ(shown.commits, secretCase.commits) << secretCase.text.toStdString();
    }
}

TEST(SecretField, revealingKeepsTheFocusAndCaretAndCommitsNothing)
{
    ShownSecret shown("Password", "password");
    QLineEdit& entry = *shown.field->field();
    QToolButton& eye = *shown.field->revealButton();
    EXPECT_EQ(eye.accessibleName(), "Show password");
    entry.setFocus();
    QTest::keyClicks(&entry, "abc");
    entry.setCursorPosition(1);

    QTest::mouseClick(&eye, Qt::LeftButton);
    EXPECT_EQ(entry.echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(entry.hasFocus());
    EXPECT_EQ(entry.cursorPosition(), 1);
    EXPECT_EQ(eye.accessibleName(), "Hide password");
    QTest::keyClicks(&entry, "X");
    // The caret was at 1 in "abc" and stayed there through the reveal, so "X" lands after the "a".
    EXPECT_EQ(shown.stored, "aXbc");
    QTest::mouseClick(&eye, Qt::LeftButton);
    EXPECT_EQ(entry.echoMode(), QLineEdit::Password);
    // Losing the focus can commit, so no commit after two clicks on the eye also shows that the
    // button never took the focus from the entry.
    EXPECT_EQ(shown.commits, 0);

    // Without the focus the button only flips the display.
    shown.other->setFocus();
    // Moving the focus away may itself commit, so the count is taken after it and only the click
    // on the eye is measured.
    const int committed = shown.commits;
    QTest::mouseClick(&eye, Qt::LeftButton);
    EXPECT_EQ(entry.echoMode(), QLineEdit::Normal);
    EXPECT_EQ(shown.commits, committed);
}

// Holds an editor with no owner behind it: every edited value is recorded in order and nothing is
// written back, so a test reads the newest state from edits.back().
struct ShownAuth {
    explicit ShownAuth(bool allowsInherit = true)
        : editor(allowsInherit)
    {
        QObject::connect(&editor, &AuthEditor::authEdited, [this](const Auth& auth) { edits.push_back(auth); });
        QObject::connect(&editor, &AuthEditor::commitRequested, [this] { ++commits; });
        editor.resize(500, 300);
        editor.show();
    }
    QStringList titles() const
    {
        QStringList shown;
        for (int index = 0; index < editor.modePicker()->count(); ++index)
            shown.push_back(editor.modePicker()->itemText(index));
        return shown;
    }
    void pick(const QString& title)
    {
        const int index = editor.modePicker()->findText(title);
        // A failed assert returns from pick only, not from the calling test, which then goes on
        // with the old mode.
        ASSERT_GE(index, 0) << title.toStdString();
        editor.modePicker()->setCurrentIndex(index);
        // Qt emits activated only when a user chooses an entry, not on setCurrentIndex, so it is
        // emitted by hand to stand for that choice.
        emit editor.modePicker()->activated(index);
    }
    AuthEditor editor;
    std::vector<Auth> edits;
    int commits = 0;
};

TEST(AuthEditor, switchingModesKeepsEveryFieldAndBasicAndDigestShareTheirRows)
{
    ShownAuth shown;
    shown.editor.setAuth(Auth::bearer("{{token}}"));
    EXPECT_EQ(
        shown.titles(), QStringList({ "Inherit", "No Auth", "Bearer Token", "Basic Auth", "API Key", "Digest Auth" }));
    EXPECT_EQ(shown.editor.modePicker()->currentText(), "Bearer Token");

    shown.pick("Basic Auth");
    QTest::keyClicks(shown.editor.usernameField(), "alice");
    QTest::keyClicks(shown.editor.passwordField()->field(), "pw");
    shown.pick("API Key");
    EXPECT_TRUE(shown.editor.keyField()->isVisible());
    EXPECT_FALSE(shown.editor.usernameField()->isVisible());
    EXPECT_EQ(shown.editor.keyField()->placeholderText(), "X-API-Key");
    shown.pick("Digest Auth");
    EXPECT_TRUE(shown.editor.usernameField()->isVisible());
    // The name was typed under Basic and passed through API Key, where its row was hidden; Digest
    // shows the same field with the text still in it.
    EXPECT_EQ(shown.editor.usernameField()->text(), "alice");
    shown.pick("Basic Auth");

    // The token set at the start and the typed name and password all have to be in this one value
    // after four switches. The reference stays valid only until another edit is added to the
    // vector.
    const Auth& last = shown.edits.back();
    EXPECT_EQ(last.mode, Auth::Mode::basic);
    EXPECT_EQ(last.username, "alice");
    EXPECT_EQ(last.password, "pw");
    EXPECT_EQ(last.token, "{{token}}");
    EXPECT_EQ(last.key, ""); // the placeholder is only a placeholder
}

TEST(AuthEditor, anUnsupportedKindShowsItsNameAndNoFields)
{
    ShownAuth shown;
    Auth other = Auth::none();
    other.mode = Auth::Mode::other;
    Tree raw = Tree::object({});
    // The title shown for an unsupported kind comes from "type" in the raw tree, since the mode
    // itself says only that it is another kind.
    raw.setValue(Tree::string("oauth2"), "type");
    other.raw = raw;
    shown.editor.setAuth(other);
    EXPECT_EQ(shown.titles().back(), "oauth2");
    EXPECT_EQ(shown.editor.modePicker()->currentText(), "oauth2");
    EXPECT_TRUE(shown.editor.sentence().startsWith("This uses oauth2 auth, which Vellumbry can\u2019t send yet."));
    for (QWidget* field : std::initializer_list<QWidget*> { shown.editor.tokenField(), shown.editor.usernameField(),
             shown.editor.keyField(), shown.editor.valueField() })
        EXPECT_FALSE(field->isVisible());

    // Once left, the kind is no longer offered; the raw auth stays in the value.
    shown.pick("No Auth");
    // The extra entry exists only while that kind is the current one, so leaving it shortens the
    // list.
    EXPECT_FALSE(shown.titles().contains("oauth2"));
    EXPECT_EQ(shown.edits.back().raw, other.raw);
}

TEST(AuthEditor, theInheritSentenceFollowsWhatIsGivenAndAFolderWithoutOneReadsNone)
{
    ShownAuth shown;
    shown.editor.setAuth(Auth::inherit());
    shown.editor.setInherited(Auth::basic("alice", "pw"));
    // The sentence names the kind and the user but leaves out the password.
    EXPECT_EQ(shown.editor.sentence(), "Uses the folder\u2019s or collection\u2019s auth: Basic, alice.");
    shown.editor.setInherited(std::nullopt);
    EXPECT_EQ(shown.editor.sentence(), "Uses the folder\u2019s or collection\u2019s auth: none.");

    // A collection's own auth: no Inherit entry, and a stored inherit still shows its sentence.
    ShownAuth collection(false);
    collection.editor.setAuth(Auth::inherit());
    EXPECT_FALSE(collection.titles().contains("Inherit"));
    // This picker has no Inherit entry to match the stored mode, and -1 is how a combo box says
    // that nothing is selected.
    EXPECT_EQ(collection.editor.modePicker()->currentIndex(), -1);
    EXPECT_EQ(collection.editor.sentence(), "Uses the folder\u2019s or collection\u2019s auth: none.");
}

TEST(AuthEditor, aFinishedSecretAsksTheOwnerToCommitAndARevealedValueIsMaskedAfterSwitching)
{
    ShownAuth shown;
    shown.editor.setAuth(Auth::apikey("X-Key", "", Auth::Placement::header));
    QLineEdit& value = *shown.editor.valueField()->field();
    value.setFocus();
    QTest::keyClicks(&value, "k3y");
    QTest::keyClick(&value, Qt::Key_Return);
    // Return in the inner entry has to reach the owner as a single request from the editor, with
    // the typed value already reported as an edit.
    EXPECT_EQ(shown.commits, 1);
    EXPECT_EQ(shown.edits.back().value, "k3y");

    shown.editor.valueField()->toggleReveal();
    EXPECT_TRUE(shown.editor.valueField()->isRevealed());
    shown.pick("No Auth");
    shown.pick("API Key");
    // Leaving the mode and coming back masks the value again, so a revealed secret does not
    // reappear in plain text.
    EXPECT_FALSE(shown.editor.valueField()->isRevealed());

    shown.editor.placementPicker()->setCurrentIndex(1);
    // As in pick, the signal is emitted by hand because setting the index alone does not send it;
    // index 1 is the query placement.
    emit shown.editor.placementPicker()->activated(1);
    EXPECT_EQ(shown.edits.back().placement, Auth::Placement::query);
}

} // namespace
} // namespace vellumbry::app
