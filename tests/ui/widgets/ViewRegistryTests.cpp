/*
 * Checks that a sheet's factory is found by the case the Sheet holds, not by the values inside it,
 * and that a placeholder shows its name as plain text.
 */
#include "widgets/ViewRegistry.h"

#include "AppModel.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vellumbry::app {
namespace {

TEST(ViewRegistry, sheetsAreFoundByTheirCaseWhateverTheirPayload)
{
    ViewRegistry views;
    views.addSheet<Sheet::Burst>([](const ViewContext&, const Sheet&, std::function<void()>, QWidget* parent) {
        return new QWidget(parent);
    });

    EXPECT_NE(views.sheet(Sheet { Sheet::Burst { UUID::random(), "a.yml" } }), nullptr);
    EXPECT_NE(views.sheet(Sheet { Sheet::Burst { UUID::random(), "b.yml" } }), nullptr);
    // Paginate is built from the same kind of values as Burst, here even the same file name, but
    // no factory was added for it, so the lookup gives null.
    EXPECT_EQ(views.sheet(Sheet { Sheet::Paginate { UUID::random(), "a.yml" } }), nullptr);
    EXPECT_EQ(views.sheet(Sheet { Sheet::Curl {} }), nullptr);
}

TEST(ViewRegistry, anEmptyPlaceShowsAPlainPlaceholder)
{
    QWidget parent;
    auto* made = ViewRegistry::placeholder(QStringLiteral("<b>Response</b>"), &parent);
    auto* label = qobject_cast<QLabel*>(made);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parent(), &parent);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace vellumbry::app
