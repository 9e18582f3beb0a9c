// A tab bar as a screen reader is given it: a page-tab list named by its purpose, whose children
// are its tabs only, the current one selected, each pressed to show it.
#include "widgets/Accessibility.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QTabBar>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

TEST(TabBarAccessible, aNarrowBarReadsAsItsTabsAloneWithTheCurrentOneSelected)
{
    QTabBar bar;
    bar.setAccessibleName(QStringLiteral("Show"));
    bar.setExpanding(false);
    // A title shows "&&" as one ampersand.
    for (const char* title : { "Tools (1)", "Resources", "Prompts", "Result", "Files && Checks" })
        bar.addTab(QLatin1String(title));
    // Too narrow for five tabs: Qt adds its two scroll buttons.
    bar.resize(120, bar.sizeHint().height());
    bar.show();
    bar.setCurrentIndex(1);

    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::PageTabList);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Show"));
    ASSERT_EQ(row->childCount(), 5);
    QStringList names;
    QStringList selected;
    for (int index = 0; index < row->childCount(); ++index) {
        QAccessibleInterface* tab = row->child(index);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(row->indexOfChild(tab), index);
        EXPECT_EQ(tab->parent(), row);
        EXPECT_FALSE(tab->state().checked);
        names << tab->text(QAccessible::Name);
        if (tab->state().selected)
            selected << tab->text(QAccessible::Name);
    }
    EXPECT_EQ(names, (QStringList { "Tools (1)", "Resources", "Prompts", "Result", "Files & Checks" }));
    EXPECT_EQ(selected, QStringList { "Resources" });

    // A press shows the tab; the selection follows.
    QAccessibleActionInterface* press = row->child(3)->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bar.currentIndex(), 3);
    EXPECT_TRUE(row->child(3)->state().selected);
    EXPECT_FALSE(row->child(1)->state().selected);
}

} // namespace
} // namespace vellumbry::app
