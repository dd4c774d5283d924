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

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Qt is not built with the thread sanitizer, so it cannot see the locks and atomics by which Qt's network thread
// hands its results to the thread that owns a reply, nor those by which Qt frees a disconnected slot on whichever
// thread next touches the sender, or by which Qt's painting hands image work to its thread pool and a finished
// thread to its deletion. Nor are the desktop's libraries: GDBus and libdbus hand each message to their
// own worker thread, and xcb its replies to Qt's reader thread, by means the sanitizer does not see, and some take
// locks before it starts. What those libraries do is left out; our code stays checked. PulseAudio's locks must stay
// seen, because our queries rely on them: only the lock's own memory, which its thread allocates, is left out.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Network.so.6\n"
           "called_from_lib:libQt6DBus.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgio-2.0.so.0\n"
           "called_from_lib:libdbus-1.so.3\n"
           "called_from_lib:libxcb.so.1\n"
           "called_from_lib:libQt6XcbQpa.so.6\n"
           "called_from_lib:libatspi.so.0\n"
           "called_from_lib:libsecret-1.so.0\n"
           "race:pa_mutex_lock\n"
           "race:~QFunctorSlotObject\n"
           "race:QtPrivate::QSlotObject\n";
}
#endif
#endif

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
