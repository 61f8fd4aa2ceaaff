#include <gtest/gtest.h>

#include <QCoreApplication>

// Transports and timers need an application object, even in tests that never run the loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
