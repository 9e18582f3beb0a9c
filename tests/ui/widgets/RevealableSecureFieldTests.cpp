/*
 * Drives a masked text field and its eye button with real key and mouse events, checking that a
 * reveal changes only how the text is drawn, not the text, the caret or the focus. Each test
 * builds its own ShownField, whose second line edit gives the focus somewhere else to be. The free
 * functions for the button's symbol and help text are also called directly, with the revealed
 * state as their argument.
 */
#include "widgets/RevealableSecureField.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

struct ShownField {
    ShownField()
    {
        field = new RevealableSecureField(QStringLiteral("Password"), QStringLiteral("password"), &window);
        other = new QLineEdit(&window);
        other->move(0, 40);
        window.resize(300, 80);
        window.show();
        window.activateWindow();
        // The hasFocus checks need an active window, since Qt gives keyboard focus only to widgets
        // in one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    RevealableSecureField* field = nullptr;
    QLineEdit* other = nullptr;
};

TEST(RevealableSecureField, startsMaskedAndTheEyeSaysWhatItWillDo)
{
    ShownField shown;
    EXPECT_FALSE(shown.field->isRevealed());
    EXPECT_EQ(shown.field->field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(shown.field->revealButton()->toolTip().contains(QStringLiteral("Show password")), true);
    EXPECT_EQ(shown.field->revealButton()->accessibleName(), QStringLiteral("Show password"));
    EXPECT_EQ(revealButtonSymbol(false), "eye");
    EXPECT_EQ(revealButtonSymbol(true), "eye.slash");
    EXPECT_EQ(revealButtonHelp(true, QStringLiteral("value")), QStringLiteral("Hide value"));
    EXPECT_EQ(shown.field->field()->placeholderText(), QStringLiteral("Password"));
}

TEST(RevealableSecureField, revealingWhileTypingKeepsCaretFocusAndText)
{
    ShownField shown;
    QSignalSpy edits(shown.field, &RevealableSecureField::textEdited);
    // The focus is set on the outer widget, yet the inner line edit is later expected to have it,
    // so the outer one must pass it on.
    shown.field->setFocus();
    QTest::keyClicks(shown.field->field(), QStringLiteral("s3cr"));
    QTest::mouseClick(shown.field->revealButton(), Qt::LeftButton);

    EXPECT_TRUE(shown.field->isRevealed());
    EXPECT_EQ(shown.field->field()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(shown.field->field()->hasFocus());
    EXPECT_EQ(shown.field->field()->cursorPosition(), 4);
    EXPECT_EQ(shown.field->revealButton()->accessibleName(), QStringLiteral("Hide password"));

    QTest::keyClicks(shown.field->field(), QStringLiteral("et"));
    EXPECT_EQ(shown.field->text(), QStringLiteral("s3cret"));
    // Four keys before the click and two after it make six signals; a seventh would mean the
    // reveal was reported as an edit. The assert also guards last() below, which needs a non-empty
    // list.
    ASSERT_EQ(edits.count(), 6);
    EXPECT_EQ(edits.last().at(0).toString(), QStringLiteral("s3cret"));

    QTest::mouseClick(shown.field->revealButton(), Qt::LeftButton);
    EXPECT_EQ(shown.field->field()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(shown.field->field()->hasFocus());
}

TEST(RevealableSecureField, revealingLeavesTheFocusWhereverItIs)
{
    ShownField shown;
    shown.field->setText(QStringLiteral("token"));
    shown.other->setFocus();
    QTest::mouseClick(shown.field->revealButton(), Qt::LeftButton);
    EXPECT_TRUE(shown.field->isRevealed());
    EXPECT_TRUE(shown.other->hasFocus());
    EXPECT_EQ(shown.field->text(), QStringLiteral("token"));
}

TEST(RevealableSecureField, theOwnersTextDoesNotMoveTheCaretAndTheLabelNamesTheField)
{
    ShownField shown;
    shown.field->setText(QStringLiteral("abcdef"));
    shown.field->field()->setCursorPosition(2);
    // A plain QLineEdit::setText moves the caret to the end, here from 2 to 6, so setting equal
    // text again must leave the line edit alone.
    shown.field->setText(QStringLiteral("abcdef"));
    EXPECT_EQ(shown.field->field()->cursorPosition(), 2);

    EXPECT_EQ(shown.field->field()->accessibleName(), QStringLiteral("Password"));
    shown.field->setLabel(QStringLiteral("Certificate password"));
    EXPECT_EQ(shown.field->field()->accessibleName(), QStringLiteral("Certificate password"));
    // An empty label brings back "Password", the title given to the constructor, so the field is
    // never left without an accessible name.
    shown.field->setLabel(QString());
    EXPECT_EQ(shown.field->field()->accessibleName(), QStringLiteral("Password"));
}

} // namespace
} // namespace vellumbry::app
