// A button that starts work is disabled while the work runs (Call, Read, Add): Qt would hand its
// focus on to the next control, which a screen reader reads out, and on again as that one is
// disabled too. The focus goes to no one meanwhile and comes back as the work ends.
#include "widgets/FocusLending.h"

#include "support/WaitFor.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

struct Buttons {
    Buttons()
    {
        auto* column = new QVBoxLayout(&window);
        for (QPushButton** button : { &first, &second, &other }) {
            *button = new QPushButton(QStringLiteral("Read"), &window);
            column->addWidget(*button);
        }
        window.show();
        QApplication::setActiveWindow(&window);
        QObject::connect(qApp, &QApplication::focusChanged, &window, [this](QWidget*, QWidget* now) {
            if (now)
                focused.push_back(now);
        });
    }

    bool focus(QWidget* button)
    {
        button->setFocus(Qt::OtherFocusReason);
        const bool done = testing::waitFor([&] { return button->hasFocus(); });
        focused.clear();
        return done;
    }

    // Two of them disabled while their work runs, as a list of Read buttons is.
    void working(bool on)
    {
        setEnabledKeepingFocus(*first, !on);
        setEnabledKeepingFocus(*second, !on);
    }

    QWidget window;
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    QPushButton* other = nullptr;
    std::vector<QWidget*> focused;
};

TEST(FocusLending, theFocusGoesToNoOneWhileTheWorkRunsAndBackAfter)
{
    Buttons shown;
    ASSERT_TRUE(shown.focus(shown.first));
    shown.working(true);
    EXPECT_EQ(shown.focused, std::vector<QWidget*> {});
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(holdsLentFocus(shown.window));
    shown.working(false);
    EXPECT_TRUE(shown.first->hasFocus());
    EXPECT_EQ(shown.focused, std::vector<QWidget*> { shown.first });
    EXPECT_FALSE(holdsLentFocus(shown.window));

    // Where the user put the focus meanwhile, it stays.
    shown.working(true);
    ASSERT_TRUE(shown.focus(shown.other));
    EXPECT_FALSE(holdsLentFocus(shown.window));
    shown.working(false);
    EXPECT_TRUE(shown.other->hasFocus());
    EXPECT_EQ(shown.focused, std::vector<QWidget*> {});

    // A control without the focus leaves it where it is.
    shown.working(true);
    EXPECT_TRUE(shown.other->hasFocus());
    shown.working(false);
    EXPECT_TRUE(shown.other->hasFocus());
}

} // namespace
} // namespace vellumbry::app
