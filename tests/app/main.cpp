#include <QCoreApplication>

#include <gtest/gtest.h>

// One QCoreApplication for the whole run: the model's objects and timers need it.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
