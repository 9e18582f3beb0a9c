/*
 * Checks the panel shown in place of missing content, and the lookup from symbol names to icons
 * that it draws on. The panel test reads the texts back, sets an action twice and clicks its
 * button. The icon tests go from name to freedesktop name, then to bundled resource, then to the
 * pixels of a tinted picture.
 */
#include "widgets/EmptyStatePanel.h"
#include "widgets/Icons.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

TEST(EmptyStatePanel, showsItsTextsAsWrittenAndRunsItsAction)
{
    EmptyStatePanel panel(QStringLiteral("Not Connected"), "point.3.connected.trianglepath.dotted",
        QStringLiteral("Connect (Ctrl+Return), then send <b>messages</b> from the left."));
    EXPECT_EQ(panel.title(), QStringLiteral("Not Connected"));
    EXPECT_EQ(panel.description(), QStringLiteral("Connect (Ctrl+Return), then send <b>messages</b> from the left."));
    // Plain text format keeps the <b> in the description visible as typed. Labels without text are
    // passed over, as their format shows nothing.
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_EQ(panel.actionButton(), nullptr);

    int runs = 0;
    panel.setAction(QStringLiteral("Connect"), [&runs] { ++runs; });
    // The second call replaces the action and keeps a single button: one click gives 10, where 1
    // would mean the old action ran and 11 both.
    panel.setAction(QStringLiteral("Connect"), [&runs] { runs += 10; });
    ASSERT_NE(panel.actionButton(), nullptr);
    EXPECT_EQ(panel.findChildren<QPushButton*>().size(), 1);
    panel.resize(400, 300);
    panel.show();
    QTest::mouseClick(panel.actionButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 10);
}

TEST(Icons, everySymbolHasAFreedesktopNameAndTheBundledOnesAnIcon)
{
    for (const char* symbol : { "eye", "eye.slash", "plus", "minus.circle", "trash", "clock", "globe", "terminal",
             "link", "doc.on.doc", "square.and.arrow.up", "exclamationmark.triangle.fill", "checkmark.circle.fill",
             "gauge.with.dots.needle.0percent", "gauge.with.dots.needle.50percent", "xmark.circle.fill" }) {
        SCOPED_TRACE(symbol);
        EXPECT_TRUE(freedesktopIconName(symbol).has_value());
    }
    EXPECT_FALSE(freedesktopIconName("no.such.symbol").has_value());
    EXPECT_TRUE(symbolIcon("no.such.symbol").isNull());

    // A subset of the list above: names such as "link" and "trash" need a freedesktop name there,
    // but no bundled file is asked of them here.
    for (const char* symbol : { "eye", "eye.slash", "plus", "minus.circle", "exclamationmark.triangle.fill",
             "gauge.with.dots.needle.0percent", "gauge.with.dots.needle.50percent", "checkmark.circle.fill",
             "xmark.circle.fill" }) {
        SCOPED_TRACE(symbol);
        ASSERT_TRUE(bundledIconPath(symbol).has_value());
        EXPECT_FALSE(QImage(*bundledIconPath(symbol)).isNull()) << "the resource is in the program";
        EXPECT_FALSE(symbolIcon(symbol).isNull());
    }
}

TEST(Icons, aTintedSymbolIsDrawnInItsColourWithItsCutOutsClear)
{
    const QColor orange(255, 149, 0);
    // A device pixel ratio of 1.0 makes the picture exactly 48 by 48, so the coordinates below are
    // real pixels. ARGB32 holds colours not multiplied by alpha, so the tint can be compared
    // directly.
    const QImage image = symbolIcon("exclamationmark.triangle.fill", orange)
                             .pixmap(QSize(48, 48), 1.0)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(48, 48));
    // Low in the triangle, off the mark: solid orange. On the mark's bar: clear.
    const QColor body = image.pixelColor(12, 40);
    // QColor::rgb() leaves out the real alpha, which is why opacity has its own check.
    EXPECT_EQ(body.rgb(), orange.rgb());
    EXPECT_GT(body.alpha(), 240);
    EXPECT_LT(image.pixelColor(24, 24).alpha(), 20);
    // Outside the triangle: clear.
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
}

} // namespace
} // namespace vellumbry::app
