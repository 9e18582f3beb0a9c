// The WebSocket messages tab over a real session to a local echo server.
#include "ScreenHarness.h"

#include "request/MessagesEditor.h"
#include "request/RequestBinding.h"
#include "widgets/CodeEditor.h"
#include "widgets/CodeTextEdit.h"
#include "widgets/EmptyStatePanel.h"

#include "support/TestWebSocketServer.h"
#include "support/WaitFor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

// The request's path inside the fixture collection, which is also its id.
constexpr auto socketID = "Realtime/Socket.yml";

// The editor in a window of its own, bound to the harness's model. The harness must outlive it:
// the session is a reference obtained from that model, not a copy.
struct ShownMessages {
    ShownMessages(ScreenHarness& harness, const std::string& id)
        : binding(*harness.model, *harness.workspace, id)
        , session(harness.model->socketSession(id, *harness.workspace))
    {
        // The window owns the editor. As binding is declared before window, the editor is deleted
        // first and never refers to a binding that is gone.
        editor = new MessagesEditor(binding, session, &window);
        window.resize(800, 400);
        editor->setGeometry(0, 0, 800, 400);
        window.show();
        // Key presses and shortcuts go to the active window, so the window is activated before a
        // test types.
        window.activateWindow();
        settle();
    }
    QStringList pickerEntries() const
    {
        QStringList entries;
        for (int index = 0; index < editor->picker()->count(); ++index)
            entries.push_back(editor->picker()->itemText(index));
        return entries;
    }
    RequestBinding binding;
    SocketSession& session;
    QWidget window;
    MessagesEditor* editor = nullptr;
};

TEST(MessagesEditor, anEmptyListOffersToAddAndNamesMessagesByTheirCount)
{
    ScreenHarness harness;
    const std::string id = harness.add(RequestKind::websocket, "wss://");
    ShownMessages shown(harness, id);
    MessagesEditor& editor = *shown.editor;
    EXPECT_TRUE(editor.emptyState()->isVisible());
    EXPECT_FALSE(editor.titleField()->isVisible());
    EXPECT_FALSE(editor.kindPicker()->isVisible());
    EXPECT_FALSE(editor.deleteButton()->isEnabled());
    EXPECT_FALSE(editor.sendButton()->isEnabled());

    // Adding from the empty panel writes through to the request, so the result is read from the
    // model and not from the widgets.
    QTest::mouseClick(editor.emptyState()->actionButton(), Qt::LeftButton);
    std::vector<WSMessage> messages = harness.request(id).messages;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Message 1");
    EXPECT_TRUE(messages[0].selected);
    EXPECT_EQ(messages[0].kind, WSMessage::Kind::text);
    EXPECT_TRUE(editor.messageEditor()->isVisible());
    EXPECT_EQ(editor.titleField()->text(), "Message 1");

    QTest::mouseClick(editor.addButton(), Qt::LeftButton);
    messages = harness.request(id).messages;
    ASSERT_EQ(messages.size(), 2u);
    // Only the first message of an empty list is flagged. The second is shown for editing, at
    // index 1, but leaves the flag where it was.
    EXPECT_FALSE(messages[1].selected);
    EXPECT_EQ(editor.currentIndex(), 1u);
    EXPECT_EQ(editor.titleField()->text(), "Message 2");

    // An empty title is listed as "Message" while the field stays empty.
    editor.titleField()->selectAll();
    QTest::keyClick(editor.titleField(), Qt::Key_Backspace);
    EXPECT_EQ(shown.pickerEntries(), QStringList({ "Message 1", "Message" }));
    EXPECT_TRUE(editor.titleField()->text().isEmpty());

    // Two deletes without a pick in between: after the first, the remaining message must become
    // current, or the second click would have nothing to act on.
    QTest::mouseClick(editor.deleteButton(), Qt::LeftButton);
    QTest::mouseClick(editor.deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(harness.request(id).messages.empty());
    EXPECT_TRUE(editor.emptyState()->isVisible());
}

TEST(MessagesEditor, theFlaggedMessageShowsFirstAndPickingChangesNoFlag)
{
    ScreenHarness harness;
    // The flags are moved before the editor exists, because they decide which message it opens on.
    harness.edit(socketID, [](APIRequest& request) {
        request.messages[0].selected = false;
        request.messages[1].selected = true;
    });
    ShownMessages shown(harness, socketID);
    MessagesEditor& editor = *shown.editor;
    EXPECT_EQ(editor.currentIndex(), 1u);
    EXPECT_EQ(editor.messageEditor()->text(), "bye");
    EXPECT_EQ(editor.messageEditor()->language(), CodeEditor::Language::plain);

    editor.picker()->setCurrentIndex(0);
    // Sent by hand, as setCurrentIndex does not report a user's pick.
    emit editor.picker()->activated(0);
    EXPECT_EQ(editor.currentIndex(), 0u);
    EXPECT_EQ(editor.messageEditor()->language(), CodeEditor::Language::json);
    EXPECT_EQ(editor.kindPicker()->currentText(), "JSON");
    // Picking only changes what is being looked at. The flag is part of the request and stays on
    // message 1, so browsing does not alter the file.
    EXPECT_TRUE(harness.request(socketID).messages[1].selected);
    EXPECT_FALSE(harness.request(socketID).messages[0].selected);

    QTest::keyClicks(editor.messageEditor()->textView(), "!");
    // The caret of a freshly shown message is at the start, so the key lands before the opening
    // brace.
    EXPECT_EQ(harness.request(socketID).messages[0].data, "!{\"type\": \"hello\"}");
}

TEST(MessagesEditor, sendIsOnlyForAnOpenSessionAndSendsTheTextAsWritten)
{
    vellumbry::testing::TestWebSocketServer server;
    ScreenHarness harness;
    harness.edit(socketID, [&](APIRequest& request) {
        request.url = server.url("/socket");
        request.headers.clear();
        // The placeholder is left in the text on purpose: if it were filled in or dropped before
        // sending, the echo below would not match.
        request.messages[0].data = "hello {{name}}";
    });
    ShownMessages shown(harness, socketID);
    MessagesEditor& editor = *shown.editor;
    EXPECT_FALSE(editor.sendButton()->isEnabled());

    harness.model->connectWebSocket(socketID, *harness.workspace, false);
    // Connecting runs over a real local socket and finishes later, hence the wait before the
    // button is checked.
    ASSERT_TRUE(
        waitFor([&] { return shown.session.status() == SocketSession::Status::open; }, std::chrono::seconds(10)));
    EXPECT_TRUE(editor.sendButton()->isEnabled());

    editor.messageEditor()->textView()->setFocus();
    QTest::keyClick(editor.messageEditor()->textView(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    const auto echoed = [&] {
        for (const WSEvent& event : shown.session.events()) {
            // Only received events count. Matching on the text alone could be satisfied by the
            // message going out, without the server ever answering.
            if (event.kind == WSEvent::Kind::received && event.text == "hello {{name}}")
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitFor(echoed, std::chrono::seconds(10)));
    EXPECT_EQ(harness.request(socketID).messages[0].data, "hello {{name}}"); // the shortcut typed nothing

    shown.session.close();
    // Closing also takes a round of events, so the button is polled until it goes grey again.
    ASSERT_TRUE(waitFor([&] { return !editor.sendButton()->isEnabled(); }, std::chrono::seconds(10)));
}

TEST(MessagesEditor, aNarrowToolbarTakesTwoRowsAndHidesThePickersTitle)
{
    ScreenHarness harness;
    ShownMessages shown(harness, socketID);
    EXPECT_FALSE(shown.editor->isNarrow());
    shown.editor->resize(380, 400);
    settle();
    EXPECT_TRUE(shown.editor->isNarrow());
    // The picker ending above the top of the title field is what shows that the toolbar has broken
    // into two rows.
    EXPECT_LT(shown.editor->picker()->geometry().bottom(), shown.editor->titleField()->geometry().top());
    // The last button must still end inside the 380 pixels, so that nothing is cut off at the
    // narrow width.
    EXPECT_LE(shown.editor->sendButton()->geometry().right(), 380);
}

} // namespace
} // namespace vellumbry::app::testing
