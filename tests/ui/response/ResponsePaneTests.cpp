// The response side of a request as the run state moves on: the prompt, sending, a stream that
// arrives, the response with its tabs, and a send that failed.
#include "ResponseFixture.h"

#include "response/BodyTextView.h"
#include "response/BodyView.h"
#include "response/ErrorView.h"
#include "response/ResponseContent.h"
#include "response/ResponseLists.h"
#include "response/ResponsePane.h"
#include "response/StatusLine.h"

#include "widgets/EmptyStatePanel.h"
#include "widgets/TabButton.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace vellumbry::app::testing {
namespace {

using PaneTests = ResponseFixture;

std::vector<QString> buttonTexts(const QWidget& widget)
{
    std::vector<QString> texts;
    for (const QPushButton* button : widget.findChildren<QPushButton*>())
        texts.push_back(button->text());
    return texts;
}

// The send as the model makes it: begun, events, then the outcome.
void finish(RunState& state, std::optional<HTTPResponse> response, std::optional<std::string> error = std::nullopt)
{
    state.running = false;
    state.response = std::move(response);
    state.error = std::move(error);
    emit state.changed();
}

TEST_F(PaneTests, followsTheRunStateFromThePromptThroughSendingAndTheStreamToTheResponse)
{
    ResponsePane pane(*model, *workspace, "a.yml");
    ASSERT_EQ(pane.shownContent(), PaneContent::empty);
    ASSERT_NE(pane.prompt(), nullptr);
    EXPECT_EQ(pane.prompt()->title(), "No Response Yet");
    EXPECT_EQ(pane.prompt()->description(), "Send the request (Ctrl+Return) to see what comes back.");
    EXPECT_EQ(pane.prompt()->actionButton()->text(), "Send");

    // Sending shows whatever else the state still holds from the last send.
    RunState& run = state();
    run.response = response(200);
    const UUID token = run.begin();
    EXPECT_EQ(pane.shownContent(), PaneContent::sending);
    ASSERT_NE(pane.cancelButton(), nullptr);
    EXPECT_EQ(pane.cancelButton()->text(), "Cancel");
    EXPECT_EQ(pane.responseContent(), nullptr);

    // The first event switches to the stream; later ones are added to the same list, all those
    // that came before the event loop comes round at once.
    run.appendEvent(token, event("one"));
    ASSERT_EQ(pane.shownContent(), PaneContent::streaming);
    EventsList* live = pane.liveEvents();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(pane.cancelButton()->text(), "Stop");
    run.appendEvent(token, event("two", "7"));
    run.appendEvent(token, event("three"));
    EXPECT_EQ(pane.liveEvents(), live);
    ASSERT_TRUE(waitFor([&] { return live->rowCount() == 3; }));
    EXPECT_EQ(live->row(2).copyText, "three");

    // Done: the response, opening on Events when the chosen tab is not offered.
    model->setResponseTab(ResponseTab::console);
    HTTPResponse streamed = response(200, { { "Content-Type", "text/event-stream" } });
    streamed.events.assign(run.liveEvents.begin(), run.liveEvents.end());
    finish(run, streamed);
    ASSERT_EQ(pane.shownContent(), PaneContent::response);
    ASSERT_NE(pane.responseContent(), nullptr);
    EXPECT_EQ(pane.responseContent()->currentTab(), ResponseTab::events);
    EXPECT_EQ(model->responseTab(), ResponseTab::console);
    auto* events = qobject_cast<EventsList*>(pane.responseContent()->tabView());
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->rowCount(), 3);
    EXPECT_EQ(pane.responseContent()->tabButton(ResponseTab::events)->count(), 3);

    // Another change of the same send keeps the view (and its tab's state) as it is.
    ResponseContent* shown = pane.responseContent();
    emit run.changed();
    EXPECT_EQ(pane.responseContent(), shown);
}

TEST_F(PaneTests, aFailedSendShowsWhyWithItsNamesAndScriptErrorsAndNeverALocalNetworkButton)
{
    ResponsePane pane(*model, *workspace, "a.yml");
    RunState& run = state();
    run.begin();
    run.unresolved = { "baseUrl", "token", "baseUrl" };
    run.scriptErrors = { "ReferenceError: x is not defined", "TypeError: y" };
    run.localNetworkBlocked = true;
    run.unreadableFile = "/gone/body.json";
    finish(run, std::nullopt, "The file \u201C/gone/body.json\u201D couldn\u2019t be read.");

    ASSERT_EQ(pane.shownContent(), PaneContent::error);
    ErrorView* view = pane.errorView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->message(), "The file \u201C/gone/body.json\u201D couldn\u2019t be read.");
    ASSERT_NE(view->unresolvedNote(), nullptr);
    EXPECT_EQ(view->unresolvedNote()->text(),
        "No value for {{baseUrl}}, {{token}}, {{baseUrl}}. Set it in the environment, the collection\u2019s settings "
        "or Secrets.");
    ASSERT_EQ(view->scriptErrorLabels().size(), 2u);
    EXPECT_EQ(view->scriptErrorLabels()[0]->text(), "ReferenceError: x is not defined");
    EXPECT_EQ(view->scriptErrorLabels()[1]->textFormat(), Qt::PlainText);
    // Linux asks no permission for the local network: choosing the file again is the one remedy.
    EXPECT_EQ(buttonTexts(*view), std::vector<QString> { "Choose File\u2026" });
    EXPECT_TRUE(view->chooseFileButton()->isEnabled());

    // Choosing the file again: the panel opens; cancelled, nothing changes.
    view->chooseFileButton()->click();
    EXPECT_EQ(harness.dialogs->filePanels.size(), 1u);
    EXPECT_EQ(pane.shownContent(), PaneContent::error);
}

TEST_F(PaneTests, chooseFileIsOfferedOnlyForAnUnreadableFileAndEnabledOnlyWhereTheCollectionCanBeWritten)
{
    Settings settings(harness.home / "other-settings.json");
    APICollection bru("Old");
    bru.format = CollectionFormat::bru;
    Workspace readOnly(harness.home / "old", bru, "old-secrets", settings);

    struct Case {
        const char* name;
        bool unreadable;
        const Workspace* workspace;
        bool shown;
        bool enabled;
    };
    for (const Case& expected : std::vector<Case> {
             { "writable collection", true, workspace, true, true },
             { "read-only collection", true, &readOnly, true, false },
             { "no workspace", true, nullptr, true, false },
             { "nothing unreadable", false, workspace, false, false },
         }) {
        ErrorView::Details details { {}, {}, expected.workspace, {} };
        if (expected.unreadable)
            details.chooseFile = [] {};
        ErrorView view("Failed", std::move(details));
        ASSERT_EQ(view.chooseFileButton() != nullptr, expected.shown) << expected.name;
        if (expected.shown) {
            EXPECT_EQ(view.chooseFileButton()->isEnabled(), expected.enabled) << expected.name;
        }
        EXPECT_EQ(view.unresolvedNote(), nullptr);
        EXPECT_TRUE(view.scriptErrorLabels().empty());
    }
}

TEST_F(PaneTests, tabButtonsWriteTheAppsChoiceWhichAResponseWithoutThatTabKeeps)
{
    ResponsePane pane(*model, *workspace, "a.yml");
    RunState& run = state();
    run.begin();
    run.tests = { TestResult("status is 200", true), TestResult("has id", false, "expected 1") };
    run.logs = { LogLine("log", "hello"), LogLine("warn", "careful") };
    run.scriptErrors = { "TypeError" };
    finish(run, response(200, {}, "ok"));

    ResponseContent* content = pane.responseContent();
    ASSERT_NE(content, nullptr);
    using enum ResponseTab;
    EXPECT_EQ(content->tabs(), (std::vector<ResponseTab> { body, headers, timing, tests, console }));
    EXPECT_EQ(content->tabButton(headers)->count(), 0);
    EXPECT_EQ(content->tabButton(console)->count(), 3);
    for (ResponseTab uncounted : { body, timing, tests })
        EXPECT_EQ(content->tabButton(uncounted)->count(), std::nullopt);
    EXPECT_EQ(content->tabButton(events), nullptr);
    EXPECT_TRUE(content->tabButton(body)->isSelected());
    ASSERT_NE(content->statusLine()->testsSummary(), nullptr);
    EXPECT_EQ(content->statusLine()->testsSummary()->text(), "1/2 passed");

    content->tabButton(tests)->click();
    EXPECT_EQ(model->responseTab(), tests);
    EXPECT_TRUE(content->tabButton(tests)->isSelected());
    EXPECT_FALSE(content->tabButton(body)->isSelected());
    auto* list = qobject_cast<TestsList*>(content->tabView());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->row(1).accessibleName, "Failed: has id, expected 1");

    // Choosing the chosen tab again tells no one.
    QSignalSpy changes(model.get(), &AppModel::responseTabChanged);
    content->tabButton(tests)->click();
    EXPECT_EQ(changes.count(), 0);

    content->tabButton(console)->click();
    auto* consoleList = qobject_cast<ConsoleList*>(content->tabView());
    ASSERT_NE(consoleList, nullptr);
    ASSERT_EQ(consoleList->rowCount(), 3);
    EXPECT_EQ(consoleList->row(0).copyText, "TypeError");
    content->tabButton(tests)->click();

    // A response without tests shows its body and leaves the choice; the next with tests opens on
    // Tests again.
    run.begin();
    finish(run, response(204));
    EXPECT_EQ(pane.responseContent()->currentTab(), body);
    EXPECT_EQ(model->responseTab(), tests);
    EXPECT_EQ(pane.responseContent()->statusLine()->testsSummary(), nullptr);
    run.begin();
    run.skippedScripts = true;
    finish(run, response(200));
    EXPECT_EQ(pane.responseContent()->currentTab(), tests);
    EXPECT_TRUE(qobject_cast<TestsList*>(pane.responseContent()->tabView()));
}

// A send again shows the body as the reader left it, Raw or Pretty, its choice on screen before
// the rendering comes back, so that the focus that was on it can go back there. A Body tab shown
// anew still starts at Pretty.
TEST_F(PaneTests, aSendAgainOpensTheBodyInTheViewTheReaderChose)
{
    ResponsePane pane(*model, *workspace, "a.yml");
    RunState& run = state();
    const auto json = [] { return response(200, { { "Content-Type", "application/json" } }, R"({"id":1})"); };
    run.begin();
    finish(run, json());
    ASSERT_NE(pane.responseContent()->bodyView(), nullptr);

    for (const bool raw : { true, false }) {
        pane.responseContent()->bodyView()->setRaw(raw);
        run.begin();
        finish(run, json());
        BodyView* body = pane.responseContent()->bodyView();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->raw(), raw);
        EXPECT_EQ(body->rawButton()->isChecked(), raw);
        EXPECT_TRUE(body->viewChoice()->isVisibleTo(&pane));
        ASSERT_TRUE(waitFor([&] { return !body->isRendering(); }));
        EXPECT_EQ(body->textView()->text().text().find('\n') != std::string::npos, !raw) << "raw " << raw;
    }

    pane.responseContent()->bodyView()->setRaw(true);
    pane.responseContent()->tabButton(ResponseTab::headers)->click();
    pane.responseContent()->tabButton(ResponseTab::body)->click();
    ASSERT_NE(pane.responseContent()->bodyView(), nullptr);
    EXPECT_FALSE(pane.responseContent()->bodyView()->raw());
}

TEST_F(PaneTests, theStatusLineReadsTheResponseAndAnErrorAndUnresolvedNamesStandOverTheTabs)
{
    ResponsePane pane(*model, *workspace, "a.yml");
    RunState& run = state();
    run.begin();
    run.unresolved = { "token" };
    HTTPResponse answer = response(503, { { "Content-Type", "text/plain" } }, std::string(2500, 'x'));
    answer.timing.total = 0.0855;
    answer.httpVersion = "h2";
    finish(run, answer, "<b>after-response script</b> timed out");

    ResponseContent* content = pane.responseContent();
    ASSERT_NE(content, nullptr);
    StatusLine* line = content->statusLine();
    EXPECT_EQ(line->badge()->text(), "503 Service Unavailable");
    EXPECT_EQ(line->badge()->accessibleName(), "Status 503, Service Unavailable");
    EXPECT_EQ(line->time()->text(), "86 ms");
    EXPECT_EQ(line->time()->accessibleName(), "Took 86 ms");
    EXPECT_EQ(line->size()->text(), "3 KB");
    ASSERT_NE(line->protocol(), nullptr);
    EXPECT_EQ(line->protocol()->text(), "H2");
    EXPECT_EQ(line->rateLimit(), nullptr);
    // Texts from outside are shown as they stand, never as markup.
    ASSERT_NE(content->errorLine(), nullptr);
    EXPECT_EQ(content->errorLine()->text(), "<b>after-response script</b> timed out");
    EXPECT_EQ(content->errorLine()->textFormat(), Qt::PlainText);
    ASSERT_NE(content->unresolvedNote(), nullptr);
    EXPECT_EQ(content->unresolvedNote()->text(),
        "No value for {{token}}. Set it in the environment, the collection\u2019s settings or Secrets.");
}

} // namespace
} // namespace vellumbry::app::testing
