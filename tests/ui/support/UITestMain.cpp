// The entry of every window test program: one QApplication for the whole run, then the tests.
#include "widgets/Icons.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // As the app does at start: icons from a complete theme where no desktop chose one.
    vellumbry::app::chooseFallbackIconTheme();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
