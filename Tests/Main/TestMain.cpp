// The main of every test program: GoogleTest on a Qt application, so that tasks, timers and sockets have a loop.

#ifdef ZINDLE_TEST_WIDGETS
#include <QApplication>
using Application = QApplication;
#else
#include <QCoreApplication>
using Application = QCoreApplication;
#endif

#include "Doubles/RunLoop.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef ZINDLE_TEST_WIDGETS
    // Widget tests outside a desktop (and CTest's listing of their cases) draw off screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    Application app(argc, argv);
    const int result = RUN_ALL_TESTS();
    zindle::testing::settle();
    return result;
}
