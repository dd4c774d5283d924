// The thread sanitizer's settings for every test program, linked into each whether or not it has a Qt application
// object, and empty in other builds: which libraries' own threading it leaves out, and how a child process starts.

#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Qt is not built with the thread sanitizer, so it cannot see the locks and atomics by which Qt's network thread
// hands its results to the thread that owns a reply, nor those by which Qt frees a disconnected slot on whichever
// thread next touches the sender, or by which Qt's painting hands image work to its thread pool and a finished
// thread to its deletion. Nor are the desktop's libraries: GDBus and libdbus hand each message to their
// own worker thread, and xcb its replies to Qt's reader thread, by means the sanitizer does not see, and some take
// locks before it starts. Nor does it see Qt's own locks, which wait in the kernel: glib's wake-up descriptor, which
// Qt writes from one thread as another thread's loop ends and closes it, looks unguarded. What those libraries do is
// left out; our code stays checked. PulseAudio's locks must stay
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

// QProcess starts each program with clone(CLONE_VM | CLONE_VFORK): the child runs in the parent's memory, on the
// parent's thread state, until it execs. The sanitizer's clone interceptor does its fork bookkeeping in that child as
// if it were a copy, so the child attaches the parent's own thread state, and the parent, resuming, stops in the
// sanitizer's CHECK "((!thr->slot)) != (0)". As the sanitizer itself does with vfork, such a child here gets a memory
// of its own; it keeps its pidfd, and the parent still waits for its exec. Other clones pass unchanged.
extern "C" int __interceptor_clone(
    int (*run)(void*), void* stack, int flags, void* argument, pid_t* parentTid, void* tls, pid_t* childTid);

extern "C" int clone(int (*run)(void*), void* stack, int flags, void* argument, ...) noexcept
{
    va_list rest;
    va_start(rest, argument);
    auto* parentTid = va_arg(rest, pid_t*);
    auto* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    constexpr int vforkLike = CLONE_VM | CLONE_VFORK;
    if ((flags & vforkLike) == vforkLike)
        flags &= ~CLONE_VM;
    return __interceptor_clone(run, stack, flags, argument, parentTid, tls, childTid);
}
#endif
#endif
