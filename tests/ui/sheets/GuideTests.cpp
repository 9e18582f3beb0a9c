/*
 * Checks text shown in sheets: shipped guides, the document that draws Markdown, and the fixed
 * script reference card. Guide text goes through the block parser and then the span parser, so a
 * stray mark shows up as literal text in the result. The drawing tests read the finished text
 * document back block by block and fragment by fragment. The sheet tests count calls to a dismiss
 * callback to prove that the Done action ran.
 */
#include "SheetTestSupport.h"

#include "sheets/GuideView.h"
#include "sheets/MarkdownDocument.h"
#include "sheets/ScriptAPIView.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace vellumbry::app::testing {
namespace {

class Guides : public ::testing::TestWithParam<const char*> { };

TEST_P(Guides, areShippedInTheRenderersSubsetWithHTTPSLinksOnly)
{
    const QString text = GuideView::guideText(QString::fromUtf8(GetParam()));
    ASSERT_FALSE(text.isEmpty());
    const auto blocks = MarkdownText::blocks(text);
    // An assertion that ends the test, because front() on an empty vector is undefined.
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().kind, MarkdownText::Block::Kind::heading);
    EXPECT_EQ(blocks.front().level, 1);
    int links = 0;
    for (const MarkdownText::Block& block : blocks) {
        // Nothing the renderer would leave as raw marks: no fences, tables, quotes or HTML.
        EXPECT_FALSE(block.text.contains(QStringLiteral("```"))) << block.text.toStdString();
        // A '>' or '|' is refused only where the block starts, so either may appear inside a
        // sentence, while '<' is refused anywhere.
        EXPECT_FALSE(block.text.startsWith(u'>') || block.text.startsWith(u'|') || block.text.contains(u'<'))
            << block.text.toStdString();
        for (const MarkdownText::Span& span : MarkdownText::spans(block.text)) {
            EXPECT_FALSE(span.text.contains(QStringLiteral("](")) || span.text.contains(QStringLiteral("**")))
                << span.text.toStdString();
            if (span.link) {
                ++links;
                EXPECT_EQ(span.link->scheme(), QStringLiteral("https"));
            }
        }
    }
    EXPECT_EQ(links, text.count(QStringLiteral("](https://")));
    // The guides must not use macOS terms or the Command key sign, U+2318.
    EXPECT_FALSE(text.contains(QStringLiteral("Keychain")) || text.contains(QStringLiteral("Finder"))
        || text.contains(QStringLiteral("\u2318")));
}

INSTANTIATE_TEST_SUITE_P(Resources, Guides, ::testing::Values("moving-from-paw", "mcp-requests"));

TEST(Guide, aMissingGuideShowsAnEmptyPageWithItsDoneButton)
{
    int dismissed = 0;
    // The callback holds a reference to the counter, which is declared first so that it outlives
    // the view.
    GuideView view(QStringLiteral("no-such-guide"), [&] { ++dismissed; });
    EXPECT_TRUE(view.document()->blocks().empty());
    EXPECT_TRUE(view.document()->toPlainText().isEmpty());
    // The button is found by its object name, so renaming it means changing this lookup too.
    view.findChild<QPushButton*>(QStringLiteral("done"))->click();
    EXPECT_EQ(dismissed, 1);
}

TEST(MarkdownDocumentView, drawsBlocksWithTheirOwnFormattingAndNoMarkup)
{
    MarkdownDocument document(QStringLiteral("# Title\n<b>not bold</b> and **bold**\n- one\n10. ten\n"
                                             "[site](https://example.com) [local](file:///etc/passwd)"));
    const QTextDocument* text = document.document();
    QStringList lines;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
        lines << block.text();
    // An item is drawn as tab, marker, tab, words. The HTML tags stay visible as typed, and the
    // file link keeps its word but loses its address.
    EXPECT_EQ(
        lines, (QStringList { "Title", "<b>not bold</b> and bold", "\t\u2022\tone", "\t10.\tten", "site local" }));
    EXPECT_EQ(text->begin().blockFormat().headingLevel(), 1);

    QStringList anchors;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        // A fragment is a run of characters sharing one format, so "bold" and "site" each arrive
        // alone, apart from their neighbours.
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isAnchor())
                anchors << fragment.fragment().text() + QStringLiteral(" ") + format.anchorHref();
            if (fragment.fragment().text() == QStringLiteral("bold")) {
                EXPECT_EQ(format.fontWeight(), QFont::Bold);
            }
        }
    }
    EXPECT_EQ(anchors, (QStringList { "site https://example.com" }));
}

TEST(MarkdownDocumentView, opensOnlyHTTPSLinks)
{
    MarkdownDocument document(QStringLiteral("[a](https://example.com)"));
    std::vector<QUrl> opened;
    QObject::connect(&document, &MarkdownDocument::linkActivated, [&](const QUrl& url) { opened.push_back(url); });
    // Emitting the signal directly stands in for a click, which lets the filter meet addresses
    // that drawing would never turn into anchors.
    emit document.anchorClicked(QUrl(QStringLiteral("https://example.com")));
    emit document.anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit document.anchorClicked(QUrl(QStringLiteral("http://example.com")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://example.com")));
}

class ScriptAPISheet : public SheetTest { };

TEST_F(ScriptAPISheet, showsTheFixedCardSelectableAndReturnPressesDone)
{
    auto* view = showSheet<ScriptAPIView>();
    const QString card = view->cardView()->toPlainText();
    EXPECT_EQ(card, ScriptAPIView::card());
    const QStringList lines = card.split(u'\n');
    ASSERT_EQ(lines.size(), 36);
    EXPECT_EQ(lines[0], QStringLiteral("req.getUrl() \u00B7 req.setUrl(url)"));
    EXPECT_EQ(lines[13], QStringLiteral("  (values set here last until you quit;"));
    EXPECT_EQ(lines[14], QStringLiteral("   they're never written to your files)"));
    EXPECT_EQ(lines[35], QStringLiteral("No require(), network or file access."));
    EXPECT_FALSE(card.endsWith(u'\n'));
    EXPECT_TRUE(view->cardView()->isReadOnly());
    EXPECT_TRUE(view->cardView()->textInteractionFlags() & Qt::TextSelectableByMouse);

    view->cardView()->setFocus();
    view->cardView()->selectAll();
    // QTextCursor separates blocks with U+2029 instead of a newline, so 36 selected lines hold 35
    // separators.
    EXPECT_EQ(view->cardView()->textCursor().selectedText().count(QChar::ParagraphSeparator), 35);
    // The key goes to the focused card, not the button, so this proves that the text widget does
    // not swallow Return.
    QTest::keyClick(view->cardView(), Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
}

} // namespace
} // namespace vellumbry::app::testing
