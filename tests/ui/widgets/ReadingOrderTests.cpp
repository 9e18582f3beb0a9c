// Tab in reading order: the layouts' order whatever the order the widgets were made in, pages
// made later where they stand, one stop per radio choice.
#include "widgets/ReadingOrder.h"

#include "support/WaitFor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

QStringList namesOf(const std::vector<QWidget*>& widgets)
{
    QStringList names;
    for (const QWidget* widget : widgets)
        names << widget->objectName();
    return names;
}

QWidget* named(QWidget* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

TEST(ReadingOrder, followsTheLayoutsWhateverTheOrderTheWidgetsWereMadeIn)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // The row below is made first, as a page made after the window is.
    auto* below = named(new QPushButton(QStringLiteral("Add"), &window), QStringLiteral("add"));
    auto* form = new QFormLayout;
    auto* value = named(new QLineEdit(&window), QStringLiteral("value"));
    auto* name = named(new QLineEdit(&window), QStringLiteral("name"));
    form->addRow(QStringLiteral("Value"), value);
    form->insertRow(0, QStringLiteral("Name"), name);
    auto* grid = new QGridLayout;
    grid->addWidget(named(new QPushButton(&window), QStringLiteral("b2")), 1, 1);
    grid->addWidget(named(new QPushButton(&window), QStringLiteral("a2")), 1, 0);
    grid->addWidget(named(new QPushButton(&window), QStringLiteral("b1")), 0, 1);
    grid->addWidget(named(new QPushButton(&window), QStringLiteral("a1")), 0, 0);
    column->addLayout(form);
    column->addLayout(grid);
    column->addWidget(below);
    // A label takes no Tab; a field that hands its focus to another is read as that one.
    column->insertWidget(0, new QLabel(QStringLiteral("Title"), &window));
    auto* holder = named(new QWidget(&window), QStringLiteral("holder"));
    holder->setFocusPolicy(Qt::StrongFocus);
    auto* inside = named(new QLineEdit(holder), QStringLiteral("inside"));
    holder->setFocusProxy(inside);
    (new QHBoxLayout(holder))->addWidget(inside);
    column->insertWidget(1, holder);

    EXPECT_EQ(namesOf(ReadingOrder::tabStops(&window)),
        (QStringList { "inside", "name", "value", "a1", "b1", "a2", "b2", "add" }));
}

TEST(ReadingOrder, widgetsPlacedByHandAreReadTopDownThenLeftToRight)
{
    // Two panes side by side whose tops differ by a pixel, a divider between them, a bar above.
    QWidget window;
    auto* right = named(new QLineEdit(&window), QStringLiteral("right"));
    auto* divider = named(new QPushButton(&window), QStringLiteral("divider"));
    auto* left = named(new QLineEdit(&window), QStringLiteral("left"));
    auto* bar = named(new QLineEdit(&window), QStringLiteral("bar"));
    bar->setGeometry(0, 0, 600, 20);
    right->setGeometry(305, 30, 295, 200);
    divider->setGeometry(298, 31, 7, 199);
    left->setGeometry(0, 31, 298, 199);
    EXPECT_EQ(namesOf(ReadingOrder::tabStops(&window)), (QStringList { "bar", "left", "divider", "right" }));
}

struct Shown : ::testing::Test {
    QWidget window;
    ReadingOrderTabs tabs;

    void SetUp() override { qApp->installEventFilter(&tabs); }
    void TearDown() override { qApp->removeEventFilter(&tabs); }

    void show()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QString pressTab(Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
};

TEST_F(Shown, tabTakesAPageMadeLaterWhereItStandsAndARadioChoiceAtItsCheckedButton)
{
    auto* column = new QVBoxLayout(&window);
    auto* first = named(new QLineEdit(&window), QStringLiteral("first"));
    auto* pages = new QStackedWidget(&window);
    auto* last = named(new QPushButton(QStringLiteral("Done"), &window), QStringLiteral("last"));
    column->addWidget(first);
    column->addWidget(pages);
    column->addWidget(last);
    show();

    // The page comes after the window: Qt alone would put it after "last".
    auto* page = new QWidget;
    auto* rows = new QVBoxLayout(page);
    auto* choice = new QButtonGroup(page);
    std::vector<QRadioButton*> transports;
    for (const char* transport : { "stdio", "http", "sse" }) {
        transports.push_back(new QRadioButton(QLatin1String(transport), page));
        transports.back()->setObjectName(QLatin1String(transport));
        choice->addButton(transports.back());
        rows->addWidget(transports.back());
    }
    transports[1]->setChecked(true);
    rows->addWidget(named(new QLineEdit(page), QStringLiteral("command")));
    pages->addWidget(page);
    pages->setCurrentWidget(page);
    ASSERT_TRUE(testing::waitFor([&] { return page->isVisible(); }));

    first->setFocus();
    EXPECT_EQ(pressTab(), QStringLiteral("http"));
    EXPECT_EQ(pressTab(), QStringLiteral("command"));
    EXPECT_EQ(pressTab(), QStringLiteral("last"));
    EXPECT_EQ(pressTab(Qt::ShiftModifier), QStringLiteral("command"));
    EXPECT_EQ(pressTab(Qt::ShiftModifier), QStringLiteral("http"));
    // The arrows move the choice, and Tab comes back to where it now stands.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("sse"));
    EXPECT_TRUE(static_cast<QRadioButton*>(QApplication::focusWidget())->isChecked());
    EXPECT_EQ(pressTab(Qt::ShiftModifier), QStringLiteral("first"));
    EXPECT_EQ(pressTab(), QStringLiteral("sse"));
}

} // namespace
} // namespace vellumbry::app
