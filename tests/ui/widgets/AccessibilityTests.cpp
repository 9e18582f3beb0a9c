// The shared widgets as assistive technology sees them, through the interfaces Qt hands it: tab
// rows as page tabs whose press switches the page, combo boxes named by their purpose, menu
// buttons that open their menus, plain descriptions, and Ctrl+Tab out of a code editor.
#include "widgets/CodeEditor.h"
#include "widgets/CodeTextEdit.h"
#include "widgets/PageTabs.h"
#include "widgets/PlainText.h"
#include "widgets/TabButton.h"

#include "support/WaitFor.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using testing::waitFor;

// Qt keeps the interface in a cache of its own and drops it with the object, so callers neither
// free it nor hold it beyond the widget's life. They use the result straight away, so the object
// must be a live one that Qt has an interface for.
QAccessibleInterface* described(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// Belongs to the same cached interface. A press by assistive technology arrives here, so the tests
// drive widgets through it and not by mouse events.
QAccessibleActionInterface* actions(QObject* object)
{
    return described(object)->actionInterface();
}

TEST(PageTabs, tabsOfEveryKindArePageTabsSelectedWhileChosenAndAPressChoosesThem)
{
    QWidget window;
    // A row whose owner decides what is chosen (TabButton), and one of segments in an exclusive
    // group (the Pretty | Raw choice).
    auto* owned = new PageTabList(QStringLiteral("Request tabs"), &window);
    auto* ownedRow = new QHBoxLayout(owned);
    std::vector<TabButton*> tabs;
    QString chosen = QStringLiteral("Params");
    for (const QString& title : { QStringLiteral("Params"), QStringLiteral("Body"), QStringLiteral("Headers") }) {
        auto* tab = new TabButton(
            title, title == QStringLiteral("Headers") ? std::optional(2) : std::nullopt, title == chosen, owned);
        // The title is captured by value because the loop variable is gone by the time of a click.
        // The handler plays the owner: it sets the choice, then tells each tab whether its text
        // matches, which needs text() to be the bare title without the count.
        QObject::connect(tab, &TabButton::clicked, tab, [&, title] {
            chosen = title;
            for (TabButton* each : tabs)
                each->setSelected(each->text() == chosen);
        });
        ownedRow->addWidget(tab);
        tabs.push_back(tab);
    }
    auto* segments = new PageTabList(QStringLiteral("View"), &window);
    auto* segmentRow = new QHBoxLayout(segments);
    // A button group is exclusive by default, so checking Raw later unchecks Pretty with no
    // handler.
    QButtonGroup group;
    for (const QString& title : { QStringLiteral("Pretty"), QStringLiteral("Raw") }) {
        auto* segment = new QPushButton(title, segments);
        segment->setCheckable(true);
        segment->setChecked(title == QStringLiteral("Pretty"));
        group.addButton(segment);
        segmentRow->addWidget(segment);
    }
    auto* column = new QVBoxLayout(&window);
    column->addWidget(owned);
    column->addWidget(segments);
    window.show();

    for (PageTabList* list : { owned, segments }) {
        QAccessibleInterface* row = described(list);
        EXPECT_EQ(row->role(), QAccessible::PageTabList);
        // An empty row would pass this loop unseen, so the number of tabs is checked on its own
        // for the first row, and the selected names below show that neither is empty.
        for (int index = 0; index < row->childCount(); ++index) {
            QAccessibleInterface* tab = row->child(index);
            EXPECT_EQ(tab->role(), QAccessible::PageTab);
            EXPECT_EQ(row->indexOfChild(tab), index);
            // The segments are checkable buttons underneath, yet a page tab must report selected
            // in place of checkable and offer press in place of toggle, or it would be announced
            // like a check box.
            EXPECT_FALSE(tab->state().checkable);
            EXPECT_EQ(tab->actionInterface()->actionNames().first(), QAccessibleActionInterface::pressAction());
            EXPECT_FALSE(tab->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        }
    }
    EXPECT_EQ(described(owned)->childCount(), 3);
    EXPECT_EQ(described(tabs[2])->text(QAccessible::Name), QStringLiteral("Headers, 2"));

    // All selected names are gathered, not just the first, so two tabs selected at once or none at
    // all fail the comparison as well.
    const auto selected = [](PageTabList* list) {
        QStringList names;
        QAccessibleInterface* row = described(list);
        for (int index = 0; index < row->childCount(); ++index)
            if (row->child(index)->state().selected)
                names << row->child(index)->text(QAccessible::Name);
        return names;
    };
    EXPECT_EQ(selected(owned), QStringList { "Params" });
    actions(tabs[1])->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, QStringLiteral("Body"));
    EXPECT_EQ(selected(owned), QStringList { "Body" });

    EXPECT_EQ(selected(segments), QStringList { "Pretty" });
    actions(group.buttons().last())->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selected(segments), QStringList { "Raw" });
}

TEST(ComboBoxes, areNamedByTheirPurposeAndValuedByTheirEntry)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("&Body"), &window);
    auto* byLabel = new QComboBox(&window);
    byLabel->addItems({ QStringLiteral("None"), QStringLiteral("JSON") });
    byLabel->setCurrentIndex(1);
    // This combo box has no name of its own. The buddy label lends it one, without the ampersand
    // that marks the shortcut key: "&Body" becomes "Body".
    label->setBuddy(byLabel);
    auto* byName = new QComboBox(&window);
    byName->addItems({ QStringLiteral("Inherit"), QStringLiteral("Bearer Token") });
    byName->setAccessibleName(QStringLiteral("Auth"));
    for (QWidget* part : std::initializer_list<QWidget*> { label, byLabel, byName })
        layout->addWidget(part);
    window.show();

    // The second combo box has had no index set: adding the first item to an empty one selects it,
    // hence "Inherit".
    const struct {
        QComboBox* combo;
        QString name;
        QString value;
    } cases[] = { { byLabel, "Body", "JSON" }, { byName, "Auth", "Inherit" } };
    for (const auto& each : cases) {
        QAccessibleInterface* combo = described(each.combo);
        EXPECT_EQ(combo->role(), QAccessible::ComboBox);
        EXPECT_EQ(combo->text(QAccessible::Name), each.name);
        EXPECT_EQ(combo->text(QAccessible::Value), each.value);
        ASSERT_TRUE(combo->textInterface());
        EXPECT_EQ(combo->textInterface()->text(0, -1), each.value);
        ASSERT_EQ(combo->childCount(), 1);
        EXPECT_EQ(combo->child(0)->object(), static_cast<QObject*>(each.combo->view()));
    }
    byName->setCurrentIndex(1);
    EXPECT_EQ(described(byName)->text(QAccessible::Value), QStringLiteral("Bearer Token"));

    // The list may take a turn of the event loop to become visible, so the expanded state is read
    // after the wait. It is closed again before the window goes.
    actions(byLabel)->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(waitFor([&] { return byLabel->view()->isVisible(); }));
    EXPECT_TRUE(described(byLabel)->state().expanded);
    byLabel->hidePopup();
}

TEST(MenuButtons, pressAndShowMenuOpenTheMenuOfAButtonThatOpensItAtOnce)
{
    // Each action gets a window, button and menu of its own, so a menu shown for the first cannot
    // make the second pass.
    for (const QString& action :
        { QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction() }) {
        QWidget window;
        auto* button = new QToolButton(&window);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setText(QStringLiteral("GET"));
        button->setAccessibleName(QStringLiteral("Method, GET"));
        auto* menu = new QMenu(button);
        menu->addAction(QStringLiteral("POST"));
        button->setMenu(menu);
        window.show();

        EXPECT_EQ(described(button)->text(QAccessible::Name), QStringLiteral("Method, GET"));
        EXPECT_TRUE(described(button)->state().hasPopup);
        // The menu runs an event loop of its own while open: it is closed as soon as it shows.
        bool shown = false;
        QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
            shown = true;
            // aboutToShow comes before the menu is visible, so a direct close() would have nothing
            // to close. Queued, it runs inside the menu's own loop and ends it; without it the
            // open menu would hold up the test.
            QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
        });
        actions(button)->doAction(action);
        EXPECT_TRUE(waitFor([&] { return shown; })) << action.toStdString();
    }
}

TEST(Descriptions, aPlainToolTipIsAPlainDescription)
{
    QPushButton send(QStringLiteral("Send"));
    // The angle brackets look like markup. The description has to carry them as typed, neither
    // dropped nor escaped.
    setPlainToolTip(&send, QStringLiteral("Send the request (Ctrl+Return) <now>"));
    EXPECT_EQ(described(&send)->text(QAccessible::Description), QStringLiteral("Send the request (Ctrl+Return) <now>"));
}

TEST(CodeEditorKeys, tabTypesATabAndCtrlTabMovesTheFocusOnAndBack)
{
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* editor = new CodeEditor(CodeEditor::Language::json, &window);
    auto* after = new QLineEdit(&window);
    auto* column = new QVBoxLayout(&window);
    for (QWidget* part : std::initializer_list<QWidget*> { before, editor, after })
        column->addWidget(part);
    window.show();
    // Focus is only given inside the active window, so this comes before setFocus(). Focusing the
    // editor has to end up at the text view inside it, which is where the keys are sent.
    QApplication::setActiveWindow(&window);
    editor->setFocus();
    ASSERT_TRUE(waitFor([&] { return editor->textView()->hasFocus(); }));
    EXPECT_TRUE(described(editor->textView())->text(QAccessible::Description).contains(QStringLiteral("Ctrl+Tab")));

    // Plain Tab goes into the text, so Ctrl+Tab has to be the way out. The text is compared again
    // further down to show that leaving twice typed nothing more.
    QTest::keyClick(editor->textView(), Qt::Key_Tab);
    EXPECT_EQ(editor->text(), QStringLiteral("\t"));
    QTest::keyClick(editor->textView(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(after->hasFocus());
    editor->setFocus();
    // Qt delivers Shift+Tab as the key Backtab with Shift still held, so the way back is sent in
    // that form.
    QTest::keyClick(editor->textView(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
    EXPECT_EQ(editor->text(), QStringLiteral("\t"));

    // Read-only, Tab moves on by itself, and there is nothing to say about it.
    editor->setEditable(false);
    EXPECT_TRUE(described(editor->textView())->text(QAccessible::Description).isEmpty());
}

} // namespace
} // namespace vellumbry::app
