// The code editor in a real window on a virtual X display, typed into with real key presses.
#include "widgets/CodeEditor.h"
#include "widgets/CodeTextEdit.h"
#include "widgets/CodeTheme.h"

#include "support/Screenshot.h"
#include "support/TextColours.h"
#include "support/WaitFor.h"
#include "support/XdoTool.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace vellumbry::app {
namespace {

using namespace testing;

// The colour most pixels of an area have: the background the text is drawn on.
QColor mostCommonColour(const QImage& image, const QRect& area)
{
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    const auto most = std::max_element(
        counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor(most->first);
}

// How many pixels of an area are drawn in this ink over this background. Text is smoothed, so
// the pixels of a letter mix the two: a pixel counts when it lies on the way from the background
// to the ink (give or take rounding) and at least half way along. Thin fonts (Noto Sans Mono,
// Liberation Mono) have hardly a pixel of the ink itself.
int pixelsOfInk(const QImage& image, const QRect& area, const QColor& ink, const QColor& background)
{
    const double toInk[3] = { double(ink.red() - background.red()), double(ink.green() - background.green()),
        double(ink.blue() - background.blue()) };
    const double length = toInk[0] * toInk[0] + toInk[1] * toInk[1] + toInk[2] * toInk[2];
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const double toPixel[3] = { double(pixel.red() - background.red()),
                double(pixel.green() - background.green()), double(pixel.blue() - background.blue()) };
            const double along = (toPixel[0] * toInk[0] + toPixel[1] * toInk[1] + toPixel[2] * toInk[2]) / length;
            if (along < 0.5 || along > 1.05)
                continue;
            double off = 0;
            for (int channel = 0; channel < 3; ++channel)
                off = std::max(off, std::abs(toPixel[channel] - along * toInk[channel]));
            if (off <= 10)
                ++count;
        }
    }
    return count;
}

TEST(CodeEditorTyping, sixtyCharactersTypedWithRealKeysAreTheTextAndAreColoured)
{
    ASSERT_TRUE(XdoTool::available()) << "run under scripts/with-xvfb.sh";

    QWidget window;
    window.setWindowTitle(QStringLiteral("Code editor"));
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new CodeEditor(CodeEditor::Language::json, &window);
    editor->setLabel(QStringLiteral("Body, as JSON"));
    layout->addWidget(editor);
    std::vector<QString> edits;
    QObject::connect(editor, &CodeEditor::textEdited, editor, [&](const QString& text) {
        edits.push_back(text);
        editor->setText(text);
    });
    window.resize(640, 240);
    window.move(40, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setFocus();

    const QString typed = QStringLiteral(R"({"name": "Vellumbry", "port": 8080, "tls": true, "ids": [7]})");
    ASSERT_EQ(typed.size(), 60);
    XdoTool::type(typed);

    ASSERT_TRUE(waitFor([&] { return editor->text() == typed; })) << editor->text().toStdString();
    EXPECT_EQ(edits.size(), 60U) << "one edit per key";
    EXPECT_EQ(edits.back(), typed);
    EXPECT_EQ(editor->textView()->textCursor().position(), 60) << "the caret follows the typing";
    EXPECT_FALSE(editor->textView()->textCursor().hasSelection());

    // The key "name" is drawn in the key colour on the display itself.
    const QColor keyColour = codeColor(CodeRole::key).resolve(editor->textView()->palette());
    ASSERT_TRUE(waitFor([&] { return colourAt(*editor->textView(), 2) == keyColour; }));
    settle();
    const QImage shot = screenshot(&window, QStringLiteral("code-editor-typed-json"));
    QTextCursor start(editor->textView()->document());
    start.setPosition(1);
    QTextCursor end(start);
    end.setPosition(7);
    const QRect keyArea = editor->textView()->cursorRect(start).united(editor->textView()->cursorRect(end));
    const QPoint offset = editor->textView()->viewport()->mapTo(&window, QPoint());
    const qreal scale = shot.devicePixelRatio();
    const QRect keyPixels(QPointF(keyArea.topLeft() + offset).toPoint() * scale, keyArea.size() * scale);
    const QColor background = mostCommonColour(shot, keyPixels);
    EXPECT_GT(pixelsOfInk(shot, keyPixels, keyColour, background), 5) << "no pixel of the key colour where \"name\" is";
    // And nowhere in the first line's number: that is blue.
    const QColor numberColour = codeColor(CodeRole::number).resolve(editor->textView()->palette());
    EXPECT_EQ(pixelsOfInk(shot, keyPixels, numberColour, background), 0);
    const QRect textPixels(QPointF(offset).toPoint() * scale, editor->textView()->viewport()->size() * scale);
    EXPECT_GT(pixelsOfInk(shot, textPixels, numberColour, mostCommonColour(shot, textPixels)), 5);

    // A real Return and more typing go on from the caret.
    XdoTool::key({ QStringLiteral("Return") });
    XdoTool::type(QStringLiteral("{}"));
    ASSERT_TRUE(waitFor([&] { return editor->text() == typed + QStringLiteral("\n{}"); }));
    EXPECT_EQ(editor->textView()->textCursor().position(), 63);
}

} // namespace
} // namespace vellumbry::app
