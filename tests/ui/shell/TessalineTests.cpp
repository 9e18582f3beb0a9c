/*
 * Drives the window helpers with real Qt widgets: a close command that works on the active window,
 * a guard that can veto closing, and two readers that report a window or its undo stack through a
 * callback. The close tests set the active window first, since the command chooses its target from
 * it, then look at visibility to see whether the close went through. The reader tests collect the
 * reports in a vector and check both their values and their number.
 */
#include "Tessaline/CloseGuard.h"
#include "Tessaline/Tessaline.h"
#include "Tessaline/WindowReader.h"
#include "Tessaline/WindowUndoManagerReader.h"

#include "support/WaitFor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

// A window that may refuse to close, as one with unsaved work would.
class Refusing : public QWidget {
public:
    // Read again at each close attempt, so a test can flip it while the window is open.
    bool refuse = true;

protected:
    // An event left unaccepted makes QWidget::close() return false and keeps the window on screen.
    void closeEvent(QCloseEvent* event) override { event->setAccepted(!refuse); }
};

// The window is shown before it is made active, and pending events are handled before the caller
// goes on, so that activeWindow() can be relied on.
void activate(QWidget& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
}

} // namespace

TEST(Tessaline, closeWindowActsOnTheActiveWindowAsItsCloseButtonWould)
{
    Refusing window;
    activate(window);
    ASSERT_EQ(QApplication::activeWindow(), &window);
    tessaline::CloseWindowAction::keyWindow().run();
    EXPECT_TRUE(window.isVisible());
    window.refuse = false;
    tessaline::CloseWindowAction::keyWindow().run();
    EXPECT_FALSE(window.isVisible());
}

TEST(Tessaline, theGuardVetoesClosingItsWindowFromTheButtonAndTheCommand)
{
    tessaline::CloseGuard guard;
    bool allow = false;
    // The callback holds allow by reference, so setting the variable later changes the guard's
    // answer without registering again.
    guard.setShouldClose([&] { return allow; });
    QWidget main;
    QWidget settings;
    guard.attach(&main);
    EXPECT_EQ(guard.main(), &main);

    activate(main);
    EXPECT_FALSE(main.close());
    tessaline::CloseWindowAction::guarded(guard).run();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(guard.closeIfAllowed(&main));

    // Another window still closes through the command.
    activate(settings);
    // The settings window was never attached, so it closes although allow is still false.
    tessaline::CloseWindowAction::guarded(guard).run();
    EXPECT_FALSE(settings.isVisible());

    allow = true;
    activate(main);
    tessaline::CloseWindowAction::guarded(guard).run();
    EXPECT_FALSE(main.isVisible());

    // A second window attached becomes the main one; the first stays guarded.
    QWidget second;
    guard.attach(&second);
    EXPECT_EQ(guard.main(), &second);
    allow = false;
    main.show();
    EXPECT_FALSE(main.close());
}

TEST(Tessaline, closeWindowWithNoActiveWindowActsOnTheMainWindowThroughTheGuard)
{
    tessaline::CloseGuard guard;
    bool allow = false;
    // Counts the questions put to the guard, which tells a window closed after asking from one
    // closed without asking.
    int asked = 0;
    guard.setShouldClose([&] {
        ++asked;
        return allow;
    });
    QMainWindow main;
    guard.attach(&main);
    main.show();
    // With no active window the command has to find a target itself, and here that is the window
    // attached to the guard.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);

    tessaline::CloseWindowAction::guarded(guard).run();
    EXPECT_EQ(asked, 1) << "the guard was asked about the main window";
    EXPECT_TRUE(main.isVisible());
    allow = true;
    tessaline::CloseWindowAction::guarded(guard).run();
    EXPECT_FALSE(main.isVisible());

    // With the guarded window gone from the screen, a main window on screen is the one; with
    // none on screen, nothing happens.
    QMainWindow other;
    other.show();
    QApplication::setActiveWindow(nullptr);
    tessaline::CloseWindowAction::guarded(guard).run();
    EXPECT_FALSE(other.isVisible());
    // Both windows are hidden by now, so this run finds nothing to close. The count stays at 2:
    // one refusal and one consent for the guarded window, none for the other.
    tessaline::CloseWindowAction::guarded(guard).run();
    EXPECT_EQ(asked, 2) << "only the guarded window asks";
}

TEST(Tessaline, theUndoManagerReaderReportsOnAppearanceAndOnEachChangeOnly)
{
    // Declared before the windows and so destroyed after them, which keeps the vector alive for as
    // long as the reader's callback can refer to it.
    std::vector<QUndoStack*> reported;
    QWidget window;
    auto* first = new QUndoStack(&window);
    auto* reader = new tessaline::WindowUndoManagerReader(
        [&](QUndoStack* stack) { reported.push_back(stack); }, new QWidget(&window));
    EXPECT_TRUE(reported.empty()) << "nothing before it comes on screen";

    window.show();
    // No events are processed between show() and this check, so the report has to come during
    // show() itself.
    ASSERT_EQ(reported, std::vector<QUndoStack*> { first });
    window.hide();
    window.show();
    EXPECT_EQ(reported.size(), 1U) << "the same stack is not reported again";

    // The window swaps its stack, then has none; each change once, after the event loop.
    delete first;
    // The old stack goes and the new one arrives before the event loop runs, so the swap yields
    // one report of the second stack, with no null in between.
    auto* second = new QUndoStack(&window);
    EXPECT_TRUE(waitFor([&] { return reported.size() == 2; }));
    EXPECT_EQ(reported.back(), second);
    delete second;
    EXPECT_TRUE(waitFor([&] { return reported.size() == 3; }));
    EXPECT_EQ(reported.back(), nullptr);

    // Moved into another window, the reader reports that window's stack.
    QWidget other;
    auto* third = new QUndoStack(&other);
    other.show();
    reader->setParent(&other);
    // Read straight after setParent(), so the report may not wait for the event loop. It is the
    // fourth, after first, second and null.
    EXPECT_EQ(reported.back(), third);
    new QObject(&other);
    QCoreApplication::processEvents();
    EXPECT_EQ(reported.size(), 4U) << "another child of the window is no change";
}

TEST(Tessaline, theWindowReaderReportsTheWindowItMovesInto)
{
    std::vector<QWidget*> reported;
    auto* reader = new tessaline::WindowReader([&](QWidget* window) { reported.push_back(window); });
    EXPECT_TRUE(reported.empty());
    QWidget window;
    auto* inner = new QWidget(&window);
    new QVBoxLayout(inner);
    reader->setParent(inner);
    // Stops the test here if nothing was reported, because back() on an empty vector is undefined.
    // The exact number of reports is left open.
    ASSERT_FALSE(reported.empty());
    // The reader sits inside an inner widget, yet the report names the top-level window and not
    // the direct parent.
    EXPECT_EQ(reported.back(), &window);
    window.show();
    EXPECT_EQ(reported.back(), &window);
}

} // namespace vellumbry::app::testing
