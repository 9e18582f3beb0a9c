#include "MCPViewFixture.h"

#include "mcp/MCPPane.h"
#include "mcp/MCPResultView.h"
#include "mcp/MCPViews.h"
#include "response/BodyTextView.h"
#include "response/ResponseViews.h"
#include "support/Screenshot.h"
#include "widgets/ViewRegistry.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>

namespace vellumbry::app::testing {
namespace {

using MCPResultViewTest = MCPViewFixture;

std::string pngBase64(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

MCPResult result(const std::string& json)
{
    return MCPResult::fromJSON(Tree::parseJSON(json));
}

std::vector<std::string> blockNames(const MCPResultView& view)
{
    std::vector<std::string> names;
    for (const MCPContentView* block :
        view.blocks()->findChildren<MCPContentView*>(QString(), Qt::FindDirectChildrenOnly))
        names.push_back(utf8(block->objectName()));
    return names;
}

} // namespace

TEST_F(MCPResultViewTest, ShowsEveryKindOfBlockAsPlainTextAndCopiesTheRawResult)
{
    MCPResultView view(session());
    view.show();
    EXPECT_TRUE(view.showsEmptyState());
    ASSERT_TRUE(connectPeer());

    const std::string png = pngBase64(40, 400);
    const std::string json = R"({"isError": true, "content": [
        {"type": "text", "text": "<b>not bold</b>"},
        {"type": "image", "mimeType": "image/png", "data": ")"
        + png + R"("},
        {"type": "image", "mimeType": "image/png", "data": "iVBO\nRw0K"},
        {"type": "image", "mimeType": "image/png", "data": ")"
        + pngBase64(1800, 90) + R"("},
        {"type": "audio", "mimeType": "audio/wav", "data": ")"
        + std::string(1000, 'A') + R"("},
        {"type": "resource_link", "uri": "test://notes/1", "name": "note 1"},
        {"type": "resource", "resource": {"uri": "file:///a.txt", "mimeType": "text/plain", "text": "hello"}},
        {"type": "mystery", "x": 1}],
        "structuredContent": {"city": "Paris"}})";
    ASSERT_TRUE(runResult("weather", result(json)));
    EXPECT_FALSE(view.showsEmptyState());
    EXPECT_EQ(view.title()->text(), QStringLiteral("weather"));
    EXPECT_TRUE(view.errorBadge()->isVisible());
    EXPECT_TRUE(view.elapsed()->text().endsWith(QStringLiteral(" ms")));
    EXPECT_EQ(blockNames(view),
        (std::vector<std::string> { "text", "image", "image", "image", "audio", "link", "resource", "other" }));

    // Server texts are plain text, never markup.
    for (const QLabel* label : view.blocks()->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << utf8(label->text());
        }
    }
    EXPECT_TRUE(showsText(view, "<b>not bold</b>"));
    EXPECT_TRUE(showsText(view, "Audio (audio/wav), 750 bytes."));
    EXPECT_TRUE(showsText(view, "note 1 \u2014 test://notes/1"));
    EXPECT_TRUE(showsText(view, "file:///a.txt (text/plain)"));
    EXPECT_TRUE(showsText(view, "Structured content"));
    EXPECT_TRUE(showsText(view, "{\n  \"city\": \"Paris\"\n}"));

    // The images decode on a worker: the sound one at most 320 high, the broken one says so.
    ASSERT_TRUE(waitFor([&] { return showsText(view, "An image (image/png) that couldn\u2019t be shown."); }));
    ASSERT_TRUE(waitFor([&] { return !view.findChildren<QLabel*>(QStringLiteral("picture")).isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return view.findChildren<QLabel*>(QStringLiteral("picture")).size() == 2; }));
    settle();
    const QList<QLabel*> pictures = view.findChildren<QLabel*>(QStringLiteral("picture"));
    // The tall one at most 320 high; the wide one no wider than the view, both in shape.
    EXPECT_EQ(pictures[0]->pixmap().size(), QSize(32, 320));
    EXPECT_EQ(pictures[0]->accessibleName(), QStringLiteral("Image, image/png"));
    EXPECT_LE(pictures[1]->pixmap().width(), view.blocks()->width());
    EXPECT_NEAR(pictures[1]->pixmap().width(), pictures[1]->pixmap().height() * 20, 20);

    // Copy gives the raw result whatever the switch shows; Raw shows only that.
    const QString raw = qString(session().result()->raw.jsonString(true));
    view.copyRaw();
    EXPECT_EQ(QApplication::clipboard()->text(), raw);
    view.rawSwitch()->click();
    settle();
    EXPECT_TRUE(blockNames(view).empty());
    EXPECT_TRUE(showsText(view, utf8(raw)));
    view.copyRaw();
    EXPECT_EQ(QApplication::clipboard()->text(), raw);
}

TEST_F(MCPResultViewTest, AnEmptyResultAndAFailedOneAfterIt)
{
    ASSERT_TRUE(connectPeer());
    MCPResultView view(session());
    view.show();
    ASSERT_TRUE(runResult("nothing", result(R"({"content": []})")));
    EXPECT_TRUE(showsText(view, "An empty result."));
    EXPECT_FALSE(view.errorBadge()->isVisible());

    // A failed operation leaves no result: the tab says so, the pane's error line says why.
    session().run("broken", [](MCPClient&, const CancelToken&) -> MCPResult { throw std::runtime_error("No."); });
    ASSERT_TRUE(waitFor([&] { return !session().busy(); }));
    settle();
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_EQ(session().error(), "No.");
}

// A text of megabytes in one word-wrapped label is laid out whole on the main thread: a long text
// goes to the response body's view, which lays out only the lines on screen, and takes the tab's
// height. The pane comes from the registry, as the window makes it.
TEST_F(MCPResultViewTest, ALongTextGoesToTheResponseBodysViewAndShortOnesStayLabels)
{
    ViewRegistry views;
    registerResponseViews(views);
    registerMCPViews(views);
    const ViewContext context { *model, views };
    std::unique_ptr<QWidget> pane(views.makeResponseSide(context, RequestKind::mcp, *workspace, id, nullptr));
    pane->resize(700, 600);
    pane->show();
    ASSERT_TRUE(connectPeer());

    std::string lines;
    for (int line = 0; lines.size() < 300'000; ++line)
        lines += "line " + std::to_string(line) + " of a long answer\n";
    Tree structured = Tree::array({});
    for (int index = 0; index < 2000; ++index)
        structured.arrayValue()->push_back(Tree::object({ { "id", Tree(index) }, { "name", Tree::string("item") } }));
    const Tree raw = Tree::object(
        { { "content",
              Tree::array({ Tree::object({ { "type", Tree::string("text") }, { "text", Tree::string(lines) } }),
                  Tree::object({ { "type", Tree::string("text") }, { "text", Tree::string("short") } }) }) },
            { "structuredContent", Tree::object({ { "items", structured } }) } });
    ASSERT_TRUE(runResult("long", MCPResult::fromJSON(raw)));
    auto* view = qobject_cast<MCPResultView*>(static_cast<MCPPane*>(pane.get())->content());
    ASSERT_TRUE(view);

    const auto shownTexts = [&] {
        std::vector<std::string> texts;
        for (const BodyTextView* text : view->findChildren<BodyTextView*>())
            texts.push_back(text->text().text());
        return texts;
    };
    const std::string structuredJSON = Tree::object({ { "items", structured } }).jsonString(true);
    ASSERT_TRUE(waitFor([&] {
        return shownTexts() == std::vector<std::string> { lines, structuredJSON };
    })) << shownTexts().size();
    EXPECT_TRUE(showsText(*view, "short"));
    for (const QLabel* label : view->findChildren<QLabel*>())
        EXPECT_LE(label->text().size(), static_cast<int>(MCPTextBlock::labelLimit));
    // With no stretch below, the long views take the height the tab leaves.
    const QList<QWidget*> large = view->findChildren<QWidget*>(QStringLiteral("largeText"));
    ASSERT_EQ(large.size(), 2);
    EXPECT_GT(large[0]->height(), 200);
    settle();
    EXPECT_TRUE(pane->grab().save(screenshotFolder() + QStringLiteral("/mcp-long-result.png")));

    // The raw result is one long JSON text, in the same view.
    view->rawSwitch()->click();
    EXPECT_TRUE(waitFor([&] { return shownTexts() == std::vector<std::string> { raw.jsonString(true) }; }));
}

} // namespace vellumbry::app::testing
