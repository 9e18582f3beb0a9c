/*
 * Checks a label that leaves out the middle of a text too long for its width, while the uncut text
 * stays reachable through the tool tip, the accessible name and the copy key. Both tests wait
 * until the window is exposed before they read or press anything. The first then narrows the label
 * and counts the layout requests reaching its parent; the second presses Ctrl+C with copying off
 * and on.
 */
#include "widgets/ElidedLabel.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

// Counts the layout requests a widget receives.
struct LayoutRequests : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::LayoutRequest ? 1 : 0;
        // False passes the event on to the widget, so counting leaves the layout's behaviour as it
        // was.
        return false;
    }
    int count = 0;
};

TEST(ElidedLabel, keepsBothEndsAndCutsAgainOnAResizeWithoutANewLayout)
{
    const QString whole
        = QStringLiteral("GET https://example.com/") + QString(300, QLatin1Char('p')) + QStringLiteral("/end");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new ElidedLabel(whole, &window);
    layout->addWidget(line);
    window.resize(300, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(line->fullText(), whole);
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("GET https://")));
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("/end")));
    EXPECT_TRUE(line->text().contains(QChar(0x2026)));
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
    EXPECT_TRUE(line->toolTip().contains(whole));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(line); // owned by Qt
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->text(QAccessible::Name), whole);

    // A burst's sheet resizes while it runs: the line is drawn anew, and nothing around it is laid out again.
    QCoreApplication::sendPostedEvents();
    LayoutRequests requests;
    // Installed after the flush above, so requests posted while the window was being shown are not
    // counted.
    window.installEventFilter(&requests);
    const QString before = line->text();
    line->resize(line->width() - 80, line->height());
    // Qt posts layout requests instead of sending them at once: without this flush the count would
    // be 0 whatever the label did.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(requests.count, 0);
    EXPECT_LT(line->text().size(), before.size());
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("/end")));
}

TEST(ElidedLabel, onlyACopyableLineCopiesAndThenTheWholeText)
{
    for (const bool copyable : { false, true }) {
        SCOPED_TRACE(copyable);
        QWidget window;
        auto* line
            = new ElidedLabel(QStringLiteral("a/") + QString(200, QLatin1Char('b')) + QStringLiteral("/c"), &window);
        line->setCopyable(copyable);
        std::vector<QString> copied;
        line->setCopier([&](const QString& text) { copied.push_back(text); });
        line->resize(120, 20);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        EXPECT_EQ(line->focusPolicy(), copyable ? Qt::ClickFocus : Qt::NoFocus);
        QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
        // The 204 characters do not fit in 120 pixels, so comparing with fullText() tells the
        // whole from the cut text.
        EXPECT_EQ(copied, copyable ? std::vector<QString> { line->fullText() } : std::vector<QString> {});
    }
}

} // namespace
} // namespace vellumbry::app
