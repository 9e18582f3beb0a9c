#include "MCPViewFixture.h"

#include "mcp/MCPCallEditor.h"
#include "mcp/MCPRequestLink.h"
#include "support/AccessibleActions.h"
#include "widgets/CodeEditor.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace vellumbry::app::testing {
namespace {

using MCPCallEditorTest = MCPViewFixture;

MCPFieldRow* row(const MCPCallEditor& editor, const std::string& name)
{
    for (MCPFieldRow* row : editor.rows()) {
        if (row->field().name == name)
            return row;
    }
    return nullptr;
}

} // namespace

TEST_F(MCPCallEditorTest, BeforeAnyServerTheToolIsTypedAndTheArgumentsAreJSON)
{
    edit([](APIRequest& request) { request.mcp.arguments = "{\"a\": {{count}}}"; });
    MCPCallEditor editor(*model, *workspace, id);
    editor.show();
    EXPECT_TRUE(editor.toolNameField()->isVisible());
    EXPECT_FALSE(editor.toolPicker()->isVisible());
    EXPECT_TRUE(editor.connectNote()->isVisible());
    EXPECT_FALSE(editor.formMode()->isEnabled());
    EXPECT_TRUE(editor.jsonEditor()->isVisible());
    EXPECT_FALSE(editor.callButton()->isEnabled());
    EXPECT_FALSE(editor.fillInButton()->isVisible());
    // A bare {{variable}} is filled in only when the call runs: as typed, it is no JSON.
    EXPECT_TRUE(editor.jsonError()->isVisible());

    // A typed name goes into the request and leaves the arguments alone.
    QTest::keyClicks(editor.toolNameField(), "echo");
    EXPECT_EQ(request().mcp.tool, "echo");
    EXPECT_EQ(request().mcp.arguments, "{\"a\": {{count}}}");
    EXPECT_FALSE(editor.callButton()->isEnabled());
}

TEST_F(MCPCallEditorTest, TheFormWritesOnlyWhatTheUserEditsAndOnlyThatValue)
{
    ASSERT_TRUE(connectPeer());
    // A layout of the user's own, and a member the schema doesn't know.
    const std::string typed = "{ \"text\" :  \"hi\" ,\n  \"extra\": [1,2] }";
    edit([&](APIRequest& request) {
        request.mcp.tool = "echo";
        request.mcp.arguments = typed;
    });
    MCPCallEditor editor(*model, *workspace, id);
    editor.show();
    ASSERT_TRUE(editor.form()->isVisible());
    ASSERT_EQ(editor.rows().size(), 1U);
    MCPFieldRow* text = row(editor, "text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->lineEdit()->text(), QStringLiteral("hi"));
    // Showing the form, and coming back to it, writes nothing.
    EXPECT_EQ(request().mcp.arguments, typed);
    editor.setRaw(true);
    editor.setRaw(false);
    EXPECT_EQ(request().mcp.arguments, typed);
    EXPECT_TRUE(editor.callButton()->isEnabled());

    QTest::keyClicks(row(editor, "text")->lineEdit(), "!");
    EXPECT_EQ(request().mcp.arguments, "{ \"text\" :  \"hi!\" ,\n  \"extra\": [1,2] }");

    // An edit elsewhere shows in the row at once.
    edit([](APIRequest& request) { request.mcp.arguments = "{\"text\": \"from JSON\"}"; });
    EXPECT_EQ(row(editor, "text")->lineEdit()->text(), QStringLiteral("from JSON"));

    // Arguments that are no object: the form says why and its rows can't be edited.
    edit([](APIRequest& request) { request.mcp.arguments = "[1]"; });
    EXPECT_TRUE(editor.formError()->isVisible());
    EXPECT_TRUE(editor.formError()->text().endsWith(QStringLiteral(" Fix it on the JSON side to use the form.")));
    EXPECT_FALSE(row(editor, "text")->lineEdit()->isEnabled());
}

// A screen reader's Toggle changes a switch or a choice without a click: the arguments follow a
// switch all the same, and the JSON choice shows the JSON; a switch shown from arguments edited
// elsewhere writes nothing back.
TEST_F(MCPCallEditorTest, ASwitchOrAChoiceToggledByAScreenReaderIsApplied)
{
    edit([](APIRequest& request) { request.mcp.arguments = "{\"text\": \"hi\"}"; });
    MCPRequestLink link(*model, *workspace, id);
    MCPFieldRow loud(MCPField("loud", MCPField::Kind::boolean, std::nullopt, false, {}), link);
    loud.argumentsChanged(request().mcp.arguments);
    ASSERT_TRUE(toggleAsAssistiveTechnology(loud.checkBox()));
    EXPECT_EQ(request().mcp.arguments, "{\"text\": \"hi\",\"loud\": true}");
    const std::string elsewhere = "{\"loud\": false, \"text\": \"hi\"}";
    edit([&](APIRequest& request) { request.mcp.arguments = elsewhere; });
    loud.argumentsChanged(request().mcp.arguments);
    EXPECT_FALSE(loud.checkBox()->isChecked());
    EXPECT_EQ(request().mcp.arguments, elsewhere);

    ASSERT_TRUE(connectPeer());
    edit([](APIRequest& request) { request.mcp.tool = "echo"; });
    MCPCallEditor editor(*model, *workspace, id);
    editor.show();
    ASSERT_TRUE(editor.form()->isVisible());
    ASSERT_TRUE(toggleAsAssistiveTechnology(editor.jsonMode()));
    EXPECT_TRUE(editor.jsonEditor()->isVisible());
    EXPECT_FALSE(editor.form()->isVisible());
    ASSERT_TRUE(toggleAsAssistiveTechnology(editor.formMode()));
    EXPECT_TRUE(editor.form()->isVisible());
}

TEST_F(MCPCallEditorTest, ANumberHalfTypedWaitsAndAToolChosenStartsItsRequiredArguments)
{
    ASSERT_TRUE(connectPeer());
    edit([](APIRequest& request) {
        request.mcp.tool = "sleep";
        request.mcp.arguments = "{}";
    });
    MCPCallEditor editor(*model, *workspace, id);
    editor.show();
    MCPFieldRow* ms = row(editor, "ms");
    ASSERT_TRUE(ms);
    // A screen reader hears the field's kind as the row shows it, not its placeholder "0".
    QAccessibleInterface* said = QAccessible::queryAccessibleInterface(ms->lineEdit());
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->text(QAccessible::Name), QStringLiteral("ms"));
    EXPECT_EQ(said->text(QAccessible::Description), QStringLiteral("number"));
    QTest::keyClicks(ms->lineEdit(), "12a");
    EXPECT_TRUE(ms->message()->isVisible());
    EXPECT_EQ(ms->message()->text(), QStringLiteral("Not a number yet."));
    EXPECT_EQ(request().mcp.arguments, "{\n  \"ms\": 12\n}");
    QTest::keyClick(ms->lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(ms->message()->isVisible());
    EXPECT_EQ(request().mcp.arguments, "{\n  \"ms\": 12\n}");
    // Clearing the field removes the member.
    ms->lineEdit()->selectAll();
    QTest::keyClick(ms->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(request().mcp.arguments, "{}");

    // The picker lists every tool; choosing another replaces the arguments with its required ones.
    QComboBox* picker = editor.toolPicker();
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->count(), 3);
    const int echo = picker->findData(QStringLiteral("echo"));
    ASSERT_GE(echo, 0);
    picker->setCurrentIndex(echo);
    emit picker->activated(echo);
    EXPECT_EQ(request().mcp.tool, "echo");
    EXPECT_EQ(request().mcp.arguments, "{\n  \"text\": \"\"\n}");

    // The JSON side offers the required arguments while the text is blank.
    editor.setRaw(true);
    EXPECT_FALSE(editor.fillInButton()->isVisible());
    edit([](APIRequest& request) { request.mcp.arguments = " \n "; });
    ASSERT_TRUE(editor.fillInButton()->isVisible());
    editor.fillInButton()->click();
    EXPECT_EQ(request().mcp.arguments, "{\n  \"text\": \"\"\n}");
    EXPECT_FALSE(editor.fillInButton()->isVisible());

    // A stored name the server doesn't list stays first and chosen.
    edit([](APIRequest& request) { request.mcp.tool = "retired"; });
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(picker->currentText(), QStringLiteral("retired"));
    EXPECT_EQ(picker->count(), 4);
}

} // namespace vellumbry::app::testing
