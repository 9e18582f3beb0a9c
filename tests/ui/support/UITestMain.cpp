// The entry of every window test program: one QApplication for the whole run, then the tests.
#include "widgets/Accessibility.h"
#include "widgets/Icons.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // As the app does at start: icons from a complete theme where no desktop chose one, and the
    // app's own interfaces for assistive technology.
    vellumbry::app::chooseFallbackIconTheme();
    vellumbry::app::installAccessibleInterfaces();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
