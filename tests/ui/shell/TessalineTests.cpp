#include "Tessaline/CloseGuard.h"
#include "Tessaline/Tessaline.h"
#include "Tessaline/WindowReader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

// A window that may refuse to close, as one with unsaved work would.
class Refusing : public QWidget {
public:
    bool refuse = true;

protected:
    void closeEvent(QCloseEvent* event) override { event->setAccepted(!refuse); }
};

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

TEST(Tessaline, theWindowReaderReportsTheWindowItMovesInto)
{
    std::vector<QWidget*> reported;
    auto* reader = new tessaline::WindowReader([&](QWidget* window) { reported.push_back(window); });
    EXPECT_TRUE(reported.empty());
    QWidget window;
    auto* inner = new QWidget(&window);
    new QVBoxLayout(inner);
    reader->setParent(inner);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), &window);
    window.show();
    EXPECT_EQ(reported.back(), &window);
}

} // namespace vellumbry::app::testing
