/*
 * Checks an editable table of name and value rows at two levels: pure functions that turn a list
 * of rows and one edit into a new list, and widgets that send such edits and read the rows back.
 * HeadersTable plays the owner: the table gets its rows through one callback and hands every
 * edited list to another, which may refuse it. After a write or a refresh the lines must match the
 * owner's rows again, reusing the widgets of rows that remain. The last tests cover a section
 * title and a tab button, which share no state with the table.
 */
#include "widgets/RowsTable.h"
#include "widgets/SectionTitle.h"
#include "widgets/TabButton.h"

#include "model/RequestRows.h"

#include "support/AccessibleActions.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

TEST(EditableRow, editsTouchOnlyTheNameValueAndSwitchOfTheirRow)
{
    KeyValue header("Accept", "*/*", true, "what we take");
    Param path("id", "7", Param::Kind::path, true, "the user");
    Variable secret("token", "abc", true, true);
    secret.rawName = "token";

    // The last argument is the function that makes a new row. Only AddRow needs it, so the other
    // edits pass an empty one.
    const auto headers = editedRows<KeyValue>({ header }, SetRowValue { header.id, "application/json" }, {});
    EXPECT_EQ(headers[0].value, "application/json");
    EXPECT_EQ(headers[0].description, "what we take");
    EXPECT_EQ(headers[0].id, header.id);

    const auto params = editedRows<Param>({ path }, SetRowEnabled { path.id, false }, {});
    EXPECT_FALSE(params[0].enabled);
    EXPECT_EQ(params[0].kind, Param::Kind::path);
    EXPECT_EQ(params[0].description, "the user");

    const auto variables = editedRows<Variable>({ secret }, SetRowName { secret.id, "key" }, {});
    EXPECT_EQ(variables[0].name, "key");
    EXPECT_TRUE(variables[0].secret);
    // Renaming changes name but not rawName, which still holds "token" after the name became
    // "key".
    EXPECT_EQ(variables[0].rawName, "token");

    // An edit of an id that is gone changes nothing.
    EXPECT_EQ(editedRows<KeyValue>({ header }, SetRowName { UUID::random(), "x" }, {})[0].name, "Accept");
}

TEST(EditableRow, removingTakesTheRowByIdAndAddingAppendsDistinctRows)
{
    // Two rows alike in all but id are two rows.
    const KeyValue a("X", "1"), b("X", "1"), c("Y", "2");
    // All three rows have their own id, so removing b leaves a and c, although a and b hold the
    // same name and value.
    auto rows = editedRows<KeyValue>({ a, b, c }, RemoveRow { b.id }, {});
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].id, a.id);
    EXPECT_EQ(rows[1].id, c.id);

    const std::function<KeyValue()> make = [] { return KeyValue(); };
    // The inner call appends the third row and the outer one the fourth. Each calls make once, so
    // the two blank rows get different ids.
    rows = editedRows(editedRows(rows, AddRow {}, make), AddRow {}, make);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_NE(rows[2].id, rows[3].id);
    EXPECT_TRUE(rows[3].enabled);
    EXPECT_TRUE(rows[3].name.empty());
    EXPECT_EQ(editedRows<KeyValue>({}, AddRow {}, {}).size(), 0U) << "nothing to make, nothing added";
}

TEST(RowsTableText, labelsNameTheNounAndTheRow)
{
    using namespace RowsTableText;
    EXPECT_EQ(enabledLabel("Header", "Accept"), "Use header Accept");
    // An empty name leaves the trailing space here, while valueLabel drops its whole " for" part
    // when the name is empty.
    EXPECT_EQ(enabledLabel("Path param", ""), "Use path param ");
    EXPECT_EQ(nameLabel("Header"), "Header name");
    EXPECT_EQ(valueLabel("Header", "Accept"), "Header value for Accept");
    EXPECT_EQ(valueLabel("Header", ""), "Header value");
    EXPECT_EQ(removeLabel("Field", "q"), "Remove field q");
    EXPECT_EQ(addTitle("Param"), "Add Param");
}

// A table over rows kept here, the way an editor keeps them in the request.
struct HeadersTable {
    explicit HeadersTable(std::vector<KeyValue> initial, RowsTableOptions options = { "Header", "Name", "Value" })
        : rows(std::move(initial))
    {
        table = new RowsTable(std::move(options), &window);
        // The callbacks capture this, so the fixture must stay where it was built; its QWidget
        // member already rules out copies.
        bindRows<KeyValue>(
            *table, [this] { return rows; },
            [this](std::vector<KeyValue> edited) {
                // Counted before the refusal is decided, so a test can tell a refused edit from
                // one that was never sent.
                ++writes;
                if (!readOnly)
                    rows = std::move(edited);
            },
            [] { return KeyValue(); });
        window.resize(500, 300);
        window.show();
    }

    QLineEdit* nameField(int line) const { return visible<QLineEdit>()[static_cast<std::size_t>(line) * 2]; }
    QLineEdit* valueField(int line) const { return visible<QLineEdit>()[static_cast<std::size_t>(line) * 2 + 1]; }
    QCheckBox* box(int line) const { return visible<QCheckBox>()[static_cast<std::size_t>(line)]; }
    std::vector<QToolButton*> buttons() const { return visible<QToolButton>(); }

    // The controls of lines that are shown, top to bottom.
    template <class Control> std::vector<Control*> visible() const
    {
        std::vector<Control*> found;
        for (Control* control : table->findChildren<Control*>()) {
            // Asks whether the control would show if the window did, so controls the table has
            // hidden drop out without waiting for the window to appear on screen.
            if (control->isVisibleTo(&window))
                found.push_back(control);
        }
        // Child order follows creation and parenting rather than the screen, so the controls are
        // sorted by their place in window coordinates, top first and then left. Mapping to the
        // window matters because controls may have different parents. Controls of one kind on one
        // line must share the same top for the index arithmetic above to hold.
        std::sort(found.begin(), found.end(), [this](Control* a, Control* b) {
            const QPoint pa = a->mapTo(&window, QPoint()), pb = b->mapTo(&window, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return found;
    }

    QWidget window;
    RowsTable* table = nullptr;
    std::vector<KeyValue> rows;
    int writes = 0;
    bool readOnly = false;
};

TEST(RowsTable, everyKeystrokeIsWrittenAndTheCaretStays)
{
    HeadersTable shown({ KeyValue("Accept", "*/*", true, "kept") });
    QLineEdit* value = shown.valueField(0);
    value->setFocus();
    value->setCursorPosition(1);
    QTest::keyClicks(value, QStringLiteral("xy"));
    EXPECT_EQ(shown.writes, 2);
    EXPECT_EQ(shown.rows[0].value, "*xy/*");
    EXPECT_EQ(shown.rows[0].description, "kept");
    EXPECT_EQ(value->cursorPosition(), 3);
    EXPECT_EQ(shown.valueField(0), value) << "the line stays the same line";

    // Return adds nothing.
    QTest::keyClick(value, Qt::Key_Return);
    EXPECT_EQ(shown.rows.size(), 1U);

    QTest::mouseClick(shown.box(0), Qt::LeftButton);
    EXPECT_FALSE(shown.rows[0].enabled);
}

TEST(RowsTable, removingAndAddingKeepTheOtherLines)
{
    HeadersTable shown({ KeyValue("A", "1"), KeyValue("B", "2"), KeyValue("C", "3") });
    // Kept as a pointer so that the check after the removal can prove that C's line is the same
    // widget moved up, not a new one with the same text.
    QLineEdit* third = shown.nameField(2);
    // Buttons: one remove per line, then the add button.
    ASSERT_EQ(shown.buttons().size(), 4U);
    EXPECT_EQ(shown.buttons()[1]->accessibleName(), QStringLiteral("Remove header B"));
    QTest::mouseClick(shown.buttons()[1], Qt::LeftButton);
    ASSERT_EQ(shown.rows.size(), 2U);
    EXPECT_EQ(shown.rows[1].name, "C");
    // Runs pending deleteLater calls now, as no event loop does it here, so that no control
    // waiting for deletion is still among the table's children when they are looked up again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown.nameField(1), third);
    EXPECT_EQ(shown.nameField(1)->text(), QStringLiteral("C"));

    // The add button stands below every line, so the sort by position puts it last.
    QToolButton* add = shown.buttons().back();
    EXPECT_EQ(add->text(), QStringLiteral("Add Header"));
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(shown.rows.size(), 4U);
    EXPECT_NE(shown.rows[2].id, shown.rows[3].id);
    // Four rows with two line edits each give eight.
    EXPECT_EQ(shown.visible<QLineEdit>().size(), 8U);
}

TEST(RowsTable, aRefusedEditSpringsBack)
{
    HeadersTable shown({ KeyValue("Accept", "json") });
    shown.readOnly = true;
    QTest::keyClicks(shown.valueField(0), QStringLiteral("x"));
    // The edit did reach the owner, which kept "json"; the field then has to show the owner's
    // value again instead of the typed text.
    EXPECT_EQ(shown.writes, 1);
    EXPECT_EQ(shown.valueField(0)->text(), QStringLiteral("json"));
}

TEST(RowsTable, fixedNamesCannotBeEditedNorRemovedButValuesCan)
{
    // With these two flags the names are fixed, and neither remove buttons nor an add button are
    // shown.
    HeadersTable shown({ KeyValue("id", "7") }, { "Path param", "Name", "Value", true, false });
    EXPECT_FALSE(shown.nameField(0)->isEnabled());
    EXPECT_TRUE(shown.buttons().empty()) << "no remove and no add button";
    QTest::keyClicks(shown.valueField(0), QStringLiteral("8"));
    // The caret starts at the end of "7", so typing "8" gives "78".
    EXPECT_EQ(shown.rows[0].value, "78");
    QTest::mouseClick(shown.box(0), Qt::LeftButton);
    EXPECT_FALSE(shown.rows[0].enabled);

    EXPECT_EQ(shown.box(0)->accessibleName(), QStringLiteral("Use path param id"));
    EXPECT_EQ(shown.nameField(0)->accessibleName(), QStringLiteral("Path param name"));
    EXPECT_EQ(shown.valueField(0)->accessibleName(), QStringLiteral("Path param value for id"));
}

TEST(RowsTable, anEmptyTableShowsOnlyItsAddButtonOrNothing)
{
    HeadersTable adding({});
    EXPECT_TRUE(adding.visible<QLineEdit>().empty());
    ASSERT_EQ(adding.buttons().size(), 1U);
    EXPECT_EQ(adding.buttons()[0]->text(), QStringLiteral("Add Header"));

    HeadersTable fixed({}, { "Path param", "Name", "Value", true, false });
    // Looks for any visible descendant of the table, so even a leftover column heading would fail
    // here.
    EXPECT_TRUE(fixed.visible<QWidget>().empty());
    // A height of zero keeps the empty table from taking up room in a layout.
    EXPECT_EQ(fixed.table->sizeHint().height(), 0);
}

// A screen reader's Toggle changes the box without a click: the row follows it all the same,
// a refused change springs back, and a box set from rows changed elsewhere edits nothing.
TEST(RowsTable, theUseBoxAppliesAsAScreenReaderTogglesItAndAChangeShownIsNoEdit)
{
    HeadersTable shown({ KeyValue("Accept", "json") });
    ASSERT_TRUE(testing::toggleAsAssistiveTechnology(shown.box(0)));
    EXPECT_FALSE(shown.rows[0].enabled);
    EXPECT_EQ(shown.writes, 1);

    shown.readOnly = true;
    ASSERT_TRUE(testing::toggleAsAssistiveTechnology(shown.box(0)));
    // The second toggle asks to switch the row back on. The write is counted but refused, so the
    // row stays off and the box has to return to unchecked.
    EXPECT_EQ(shown.writes, 2);
    EXPECT_FALSE(shown.rows[0].enabled);
    EXPECT_FALSE(shown.box(0)->isChecked());

    shown.rows[0].enabled = true;
    shown.table->refresh();
    EXPECT_TRUE(shown.box(0)->isChecked());
    // The count is still 2 because refresh only brings the box in line with the row; if setting
    // the box counted as an edit, each refresh would write back to the owner.
    EXPECT_EQ(shown.writes, 2);
}

TEST(RowsTable, linesFollowRowsChangedElsewhere)
{
    HeadersTable shown({ KeyValue("A", "1") });
    QLineEdit* name = shown.nameField(0);
    name->setFocus();
    name->setCursorPosition(1);
    shown.rows[0].value = "changed";
    // The new row goes in front, so A moves from index 0 to 1. Lines have to follow their row and
    // not their index: the line edit that showed A must now be on the second line, with its caret
    // unmoved.
    shown.rows.insert(shown.rows.begin(), KeyValue("Z", "0"));
    shown.table->refresh();
    EXPECT_EQ(shown.nameField(0)->text(), QStringLiteral("Z"));
    EXPECT_EQ(shown.nameField(1), name);
    EXPECT_EQ(shown.valueField(1)->text(), QStringLiteral("changed"));
    EXPECT_EQ(name->cursorPosition(), 1);
}

// Add Header, Add Param, Add Variable: typing goes on in the new row's name, and Tab walks the
// fields as they stand on screen, also through rows made after the table.
TEST(RowsTable, theAddedRowTakesTheKeysInItsNameAndTabGoesDownTheLines)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    layout->addWidget(before);
    std::vector<KeyValue> rows { KeyValue("A", "1") };
    auto* table = new RowsTable({ "Header", "Name", "Value" }, &window);
    layout->addWidget(table);
    bindRows<KeyValue>(
        *table, [&] { return rows; }, [&](std::vector<KeyValue> edited) { rows = std::move(edited); },
        [] { return KeyValue(); });
    auto* after = new QPushButton(QStringLiteral("After"), &window);
    layout->addWidget(after);
    window.show();

    // Finds the button by its text, because the remove buttons are tool buttons too.
    const auto add = [&] {
        for (auto* button : table->findChildren<QToolButton*>()) {
            if (button->text() == QStringLiteral("Add Header"))
                return button;
        }
        return static_cast<QToolButton*>(nullptr);
    };
    ASSERT_NE(add(), nullptr);
    for (int round = 0; round < 2; ++round) {
        // The focus starts on the add button, so finding it in the new name field afterwards shows
        // that the table moved it.
        add()->setFocus();
        QTest::mouseClick(add(), Qt::LeftButton);
        // One row at the start plus one per round: 2 after the first, 3 after the second.
        ASSERT_EQ(rows.size(), 2U + round);
        // The window's own focusWidget is set even while the window is inactive, so this test
        // needs no wait for activation.
        auto* focused = qobject_cast<QLineEdit*>(window.focusWidget());
        ASSERT_NE(focused, nullptr) << round;
        EXPECT_EQ(focused->accessibleName(), QStringLiteral("Header name"));
        EXPECT_TRUE(focused->text().isEmpty());
        QTest::keyClicks(focused, QStringLiteral("X-New"));
        EXPECT_EQ(rows.back().name, "X-New");
    }

    // The Tab stops from the field before the table to the button after it, and where they stand.
    std::vector<QWidget*> stops { before };
    // The focus chain is a ring, so the walk ends on coming back to its start; the limit also ends
    // it once 40 stops are gathered.
    for (QWidget* next = before->nextInFocusChain(); next != before && stops.size() < 40;
         next = next->nextInFocusChain()) {
        // The chain also holds hidden and disabled widgets and ones that take no Tab, none of
        // which a user would stop at.
        if (next->isVisibleTo(&window) && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus))
            stops.push_back(next);
    }
    // The field before, three rows of four stops (box, name, value, remove), the add button and
    // the button after: 1 + 12 + 1 + 1 = 15.
    ASSERT_EQ(stops.size(), 1U + 3 * 4 + 1 + 1);
    EXPECT_EQ(stops.back(), after);
    EXPECT_EQ(stops[stops.size() - 2], add());
    const auto place = [&](QWidget* stop) { return QRect(stop->mapTo(&window, QPoint()), stop->size()); };
    for (std::size_t index = 1; index < stops.size(); ++index) {
        const QRect here = place(stops[index]);
        const QRect previous = place(stops[index - 1]);
        // Controls on one line can differ in height, so lines are told apart by vertical overlap
        // and not by equal tops: spans 10 to 30 and 12 to 28 are one line. On one line the next
        // stop must start further right, otherwise wholly below the previous one.
        const bool sameLine = here.top() <= previous.bottom() && previous.top() <= here.bottom();
        EXPECT_TRUE(sameLine ? here.left() > previous.left() : here.top() > previous.bottom())
            << index << ": " << stops[index]->metaObject()->className() << " at " << here.x() << "," << here.y();
    }
}

TEST(SectionTitle, showsItsTextAsWritten)
{
    SectionTitle title(QStringLiteral("<b>Checks</b> & more"));
    // With Qt's automatic text format the tags would be taken as markup and the word drawn bold
    // without them.
    EXPECT_EQ(title.textFormat(), Qt::PlainText);
    EXPECT_EQ(title.text(), QStringLiteral("<b>Checks</b> & more"));
    EXPECT_GT(title.font().weight(), QFont::Normal);
    EXPECT_EQ(title.contentsMargins().top(), 6);
}

TEST(TabButton, aClickAsksAndTheOwnerChooses)
{
    TabButton tab(QStringLiteral("Headers"), 2, false);
    EXPECT_EQ(tab.accessibleName(), QStringLiteral("Headers, 2"));
    EXPECT_EQ(tabButtonAccessibleName(QStringLiteral("Body"), std::nullopt), QStringLiteral("Body"));
    QSignalSpy clicks(&tab, &TabButton::clicked);
    tab.resize(tab.sizeHint());
    tab.show();
    QTest::mouseClick(&tab, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_FALSE(tab.isSelected()) << "a click alone chooses nothing";
    tab.setSelected(true);
    EXPECT_TRUE(tab.isChecked());
    // An ordinary checkable button would switch off on this second click; the tab must stay
    // selected, since only setSelected may change that.
    QTest::mouseClick(&tab, Qt::LeftButton);
    EXPECT_TRUE(tab.isSelected());

    // Measured with the count shown, so that the narrower hint afterwards proves the count gave up
    // its space as well as its place in the accessible name.
    const int withCount = tab.sizeHint().width();
    tab.setCount(std::nullopt);
    EXPECT_LT(tab.sizeHint().width(), withCount);
    EXPECT_EQ(tab.accessibleName(), QStringLiteral("Headers"));
}

} // namespace
} // namespace vellumbry::app
