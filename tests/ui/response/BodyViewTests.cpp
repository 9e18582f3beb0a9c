// The Body tab on screen: coloured JSON where it is drawn, Pretty and Raw, a new response always
// rendered anew, images, notes, selection and search, and the body actions.
#include "ResponseFixture.h"

#include "widgets/FindBar.h"
#include "response/BodyTextView.h"
#include "response/BodyView.h"

#include "widgets/CodeTheme.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/PlainText.h"

#include "base/AtomicFile.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace vellumbry::app::testing {
namespace {

using BodyViewTests = ResponseFixture;

// The response is held by a shared pointer to const, the form setResponse() takes, so a test can
// keep its own hold on the body and compare with it later.
std::shared_ptr<const HTTPResponse> typed(std::optional<std::string> contentType, std::string body, int status = 200)
{
    HTTPResponse made(status);
    if (contentType)
        made.headers.push_back({ "Content-Type", *contentType });
    made.body = std::move(body);
    return std::make_shared<const HTTPResponse>(std::move(made));
}

// Rendering a body of megabytes takes seconds in the sanitizer build on a busy machine.
bool renderedNow(const BodyView& view)
{
    // Both conditions are needed. Before the first rendering there is no shape yet, and after a
    // second setResponse() the old shape still stands, so there isRendering() has to tell that the
    // new one is pending. False means that a minute passed.
    return waitFor([&] { return !view.isRendering() && view.shownShape(); }, std::chrono::seconds(60));
}

// Returns a copy, which stays as it was when the view later shows another text.
std::string shownText(const BodyView& view)
{
    return view.textView()->text().text();
}

// A JSON body of about `size` bytes on one line.
std::string largeJSON(std::size_t size)
{
    std::string json = "[";
    // The length is checked before an element is added, so the result passes the size by less than
    // one element and the closing bracket. For size 20 the first element, 22 bytes long, ends the
    // loop and the result has 24 bytes.
    for (int index = 0; json.size() < size; ++index)
        json += (index ? "," : "") + std::string(R"({"id":)") + std::to_string(index) + R"(,"name":"item"})";
    return json + "]";
}

TEST_F(BodyViewTests, prettyJsonIsColouredWhereItIsDrawnAndRawShowsTheBytesAsReceived)
{
    BodyView view(*model);
    view.resize(500, 300);
    view.show();
    view.setResponse(typed("application/json", R"({"a":[1,2],"b":"x"})"));
    ASSERT_TRUE(renderedNow(view));
    EXPECT_EQ(view.shownShape(), BodyShape::text);
    EXPECT_EQ(shownText(view), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": \"x\"\n}");
    EXPECT_TRUE(view.viewChoice()->isVisible());
    EXPECT_TRUE(view.prettyButton()->isChecked());
    EXPECT_EQ(view.textView()->accessibleName(), "Response body");

    // Colours are checked as drawn, so the view has to paint first. grab() paints it at once,
    // without waiting for the event loop.
    view.textView()->grab();
    const QPalette palette = view.textView()->palette();
    // Binding the returned copy to a const reference keeps it alive to the end of the test. The
    // offsets found in it are those of the pretty text, not of the body received.
    const std::string& text = shownText(view);
    EXPECT_EQ(view.textView()->drawnColourAt(text.find("\"a\"")), codeColor(CodeRole::key).resolve(palette));
    EXPECT_EQ(view.textView()->drawnColourAt(text.find('1')), codeColor(CodeRole::number).resolve(palette));
    EXPECT_EQ(view.textView()->drawnColourAt(text.find("\"x\"")), codeColor(CodeRole::string).resolve(palette));

    // Switching to Raw renders again in the background, so the text may be compared only after
    // another wait.
    QTest::mouseClick(view.rawButton(), Qt::LeftButton);
    ASSERT_TRUE(renderedNow(view));
    EXPECT_TRUE(view.raw());
    EXPECT_EQ(shownText(view), R"({"a":[1,2],"b":"x"})");
}

TEST_F(BodyViewTests, switchingPrettyAndRawQuicklyEndsOnTheLastChoice)
{
    // At 1.5 million bytes the body stays under the rendering limit, so Pretty is possible, but it
    // is large enough for renderings to overlap.
    const auto body = typed("application/json", largeJSON(1'500'000));
    for (const bool lastRaw : { true, false }) {
        BodyView view(*model);
        view.setResponse(body);
        // Even flips choose Raw, so the loop ends on Raw. The final call then repeats that choice
        // in the first round and reverses it in the second. Nothing waits between the calls, so
        // earlier renderings may still be under way when the last choice is made.
        for (int flip = 0; flip < 7; ++flip)
            view.setRaw(flip % 2 == 0);
        view.setRaw(lastRaw);
        ASSERT_TRUE(renderedNow(view));
        // Results of earlier choices that come back later are dropped.
        settle(std::chrono::milliseconds(200));
        EXPECT_EQ(view.raw(), lastRaw);
        EXPECT_EQ(view.rawButton()->isChecked(), lastRaw);
        // Raw is compared in full. For Pretty the first 16 characters are enough to tell the two
        // apart: the received text has no line feed after its bracket.
        if (lastRaw)
            EXPECT_EQ(shownText(view), body->body);
        else
            EXPECT_EQ(shownText(view).substr(0, 16), "[\n  {\n    \"id\": ");
    }
}

TEST_F(BodyViewTests, aNewResponseIsRenderedAnewHoweverAlikeItLooks)
{
    // Same status, size and time: only the bytes differ.
    BodyView view(*model);
    // This body and the next are both 10 bytes long, with the same type and status. A view that
    // skipped a response because it looked like the last one would keep showing this text.
    view.setResponse(typed("text/plain", "first body"));
    ASSERT_TRUE(renderedNow(view));
    view.setResponse(typed("text/plain", "other body"));
    ASSERT_TRUE(renderedNow(view));
    EXPECT_EQ(shownText(view), "other body");

    // Until the next rendering comes back the previous text stays.
    view.setResponse(typed("text/plain", "third"));
    // Checked without a wait on purpose: setResponse() returns before the rendering is back, and
    // the view must not go blank in between.
    EXPECT_EQ(shownText(view), "other body");
    ASSERT_TRUE(renderedNow(view));
    EXPECT_EQ(shownText(view), "third");
}

TEST_F(BodyViewTests, imagesNotesAndTextThatClaimsToBeAnImage)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    struct Case {
        const char* name;
        std::shared_ptr<const HTTPResponse> response;
        BodyShape shape;
        QString note; // the image's name, or the note's title and description
    };
    const std::vector<Case> cases {
        { "image", typed("IMAGE/PNG", png.toStdString()), BodyShape::image, "Image response, 40 by 30" },
        { "text claiming an image", typed("image/png", "not a picture"), BodyShape::text, {} },
        { "bytes claiming an image", typed("image/png", std::string("\x89PNG\0\0\xff\xfe", 8)), BodyShape::binary,
            "Binary Data: 8 bytes of image/png. Use Save Body to keep it." },
        { "binary without a type", typed(std::nullopt, std::string("\0\1\2", 3)), BodyShape::binary,
            "Binary Data: 3 bytes of unknown type. Use Save Body to keep it." },
        { "empty JSON", typed("application/json", ""), BodyShape::empty, "Empty Body: The response has no body." },
    };
    for (const Case& expected : cases) {
        // A new view for each case, so that nothing left from the one before can satisfy the
        // checks.
        BodyView view(*model);
        // A child of a hidden window is never visible, so without this the check that the Pretty
        // and Raw choice is hidden would pass whatever the view did.
        view.show();
        view.setResponse(expected.response);
        ASSERT_TRUE(renderedNow(view)) << expected.name;
        EXPECT_EQ(view.shownShape(), expected.shape) << expected.name;
        // The choice belongs to JSON text. It stays hidden for plain text too, not just for images
        // and notes.
        EXPECT_FALSE(view.viewChoice()->isVisible()) << expected.name;
        switch (expected.shape) {
        case BodyShape::image:
            EXPECT_EQ(view.imageLabel()->pixmap().size(), QSize(40, 30));
            EXPECT_EQ(view.imageLabel()->accessibleName(), expected.note);
            break;
        case BodyShape::text:
            EXPECT_EQ(shownText(view), expected.response->body);
            break;
        case BodyShape::empty:
        case BodyShape::binary:
            // Empty and binary bodies share one panel and differ in its words. The assertion stops
            // the test before a null panel is used.
            ASSERT_NE(view.notePanel(), nullptr);
            EXPECT_EQ(view.notePanel()->title() + ": " + view.notePanel()->description(), expected.note);
            break;
        }
    }
}

TEST_F(BodyViewTests, searchFindsAndSelectsMatchesAndCopyingGivesTheSelectedText)
{
    BodyView view(*model);
    view.resize(600, 200);
    view.show();
    std::string body;
    // One line out of 2000 holds the word, far below the first screen, so finding it proves both
    // the search and the scrolling. Its capital letter shows that the search ignores case.
    for (int line = 0; line < 2000; ++line)
        body += "line " + std::to_string(line) + (line == 1500 ? " Needle here\n" : "\n");
    view.setResponse(typed("text/plain", body));
    ASSERT_TRUE(renderedNow(view));
    // Only what is on screen is laid out.
    view.textView()->grab();
    EXPECT_TRUE(view.textView()->isLaidOut(0));
    EXPECT_FALSE(view.textView()->isLaidOut(1500));

    std::vector<std::string> copied;
    view.textView()->setCopier([&](const QString& text) { copied.push_back(utf8(text)); });
    view.textView()->setFocus();
    QTest::keyClick(view.textView(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(view.findBar()->isVisible());
    QTest::keyClicks(view.findBar()->field(), "needle");
    // The selection is a pair of byte offsets with an exclusive end, so it cuts the match straight
    // out of the body.
    const auto [from, to] = view.textView()->selection();
    EXPECT_EQ(body.substr(from, to - from), "Needle");
    EXPECT_GT(view.textView()->topLine(), 1000u);
    view.textView()->copy();
    EXPECT_EQ(copied, std::vector<std::string> { "Needle" });
    // The window's Edit menu takes Ctrl+A and Ctrl+C first and calls the focused view by name.
    ASSERT_TRUE(QMetaObject::invokeMethod(view.textView(), "selectAll"));
    ASSERT_TRUE(QMetaObject::invokeMethod(view.textView(), "copy"));
    EXPECT_EQ(copied.back(), body);

    // The field still holds "needle", so this key makes it "needles", which the body does not
    // contain.
    QTest::keyClicks(view.findBar()->field(), "s");
    EXPECT_EQ(view.findBar()->status(), "No matches");
    QTest::keyClick(view.findBar()->field(), Qt::Key_Escape);
    EXPECT_FALSE(view.findBar()->isVisible());
}

// A body past the rendering limit: the note that it is cut stands above the text, Find says it
// searched only the part shown, and a JSON body shown as it is reads Raw, with Pretty off.
TEST_F(BodyViewTests, aCutBodySaysSoAtTheTopInFindAndInPrettyOrRaw)
{
    BodyView view(*model);
    view.resize(600, 300);
    view.show();
    // The body is 3,000,013 bytes long. The part shown ends within the run of letters, after the
    // bracket, the quote and 2,999,998 of them, so "needle" lies beyond the cut.
    const std::string json = "[\"" + std::string(renderingLimit, 'a') + "\",\"needle\"]";
    view.setResponse(typed("application/json", json));
    ASSERT_TRUE(renderedNow(view));
    QLabel* note = view.findChild<QLabel*>(QStringLiteral("cutNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), cutNote());
    // Both positions are mapped to the view, because the y of widgets with different parents
    // cannot be compared directly.
    EXPECT_LT(note->mapTo(&view, QPoint()).y(), view.textView()->mapTo(&view, QPoint()).y());
    EXPECT_EQ(shownText(view).size(), renderingLimit);
    EXPECT_TRUE(view.rawButton()->isChecked());
    EXPECT_FALSE(view.prettyButton()->isChecked());
    // Pretty is switched off, not just unchecked, since a body of this size is not formatted even
    // on request.
    EXPECT_FALSE(view.prettyButton()->isEnabled());

    view.textView()->setFocus();
    QTest::keyClick(view.textView(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(view.findBar()->field(), "needle");
    EXPECT_EQ(view.findBar()->status(), "No matches in the part shown");
    // Selects the old search term, so that the next keys replace it instead of adding to it.
    QTest::keyClick(view.findBar()->field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(view.findBar()->field(), "aaa");
    // The number of matches is left open; what counts is that the status names the first match and
    // still says that just a part was searched.
    EXPECT_TRUE(view.findBar()->status().startsWith(QStringLiteral("1 of ")));
    EXPECT_TRUE(view.findBar()->status().endsWith(QStringLiteral(" in the part shown")))
        << view.findBar()->status().toStdString();

    // A body shown whole: no note, and Find as ever.
    view.setResponse(typed("application/json", R"(["needle"])"));
    ASSERT_TRUE(renderedNow(view));
    // The same label is asked again, so the view has to hide the note and keep it; deleting it
    // would leave this pointer dangling.
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(view.prettyButton()->isChecked());
    EXPECT_TRUE(view.prettyButton()->isEnabled());
    QTest::keyClick(view.findBar()->field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(view.findBar()->field(), "haystack");
    EXPECT_EQ(view.findBar()->status(), "No matches");
}

TEST_F(BodyViewTests, copyBodyGivesTheTextAsReceivedAndSaveBodyWritesTheBytesAtomicallyOrSaysWhyNot)
{
    BodyActions actions(*model);
    EXPECT_EQ(actions.accessibleName(), "Body actions");
    EXPECT_EQ(actions.toolTip(), "Copy or save the body");
    std::vector<QString> items;
    for (const QAction* action : actions.menu()->actions())
        items.push_back(action->text());
    EXPECT_EQ(items, (std::vector<QString> { "Copy Body", "Save Body\u2026" }));

    // The uneven spacing and the line feed are deliberate: formatting the body before copying or
    // saving it would change them and fail the comparisons.
    const std::string json = "{\"a\": [1,\n 2]}";
    actions.setResponse(typed("application/json; charset=utf-8", json));
    actions.copyBody();
    EXPECT_EQ(harness.desktop->copied, std::vector<std::string> { json });

    const std::filesystem::path target = harness.home / "saved.json";
    // The answer has to be in place before saveBody() opens the save panel.
    harness.dialogs->nextSaveFile = target;
    actions.saveBody();
    ASSERT_EQ(harness.dialogs->savePanels.size(), 1u);
    EXPECT_EQ(harness.dialogs->savePanels[0].suggestedName, "response.json");
    // The write finishes after saveBody() returns, hence the wait. The text is read as soon as the
    // file exists, which works because an atomic write lets it appear under its name complete.
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(target); }));
    EXPECT_EQ(readTextFile(target), json);

    // Cancelled: nothing is written. Into a folder that is not there: an alert, no file.
    actions.saveBody();
    actions.setResponse(typed(std::nullopt, "plain"));
    harness.dialogs->nextSaveFile = harness.home / "missing" / "saved.txt";
    actions.saveBody();
    EXPECT_EQ(harness.dialogs->savePanels.back().suggestedName, "response.txt");
    // The failure arrives later as well, as an alert on the model that the actions share with the
    // rest of the app.
    ASSERT_TRUE(waitFor([&] { return model->alert().has_value(); }));
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t save the body");
    // Saving must not create the folder that is not there, nor leave a partial file behind in it.
    EXPECT_FALSE(std::filesystem::exists(harness.home / "missing"));
}

} // namespace
} // namespace vellumbry::app::testing
