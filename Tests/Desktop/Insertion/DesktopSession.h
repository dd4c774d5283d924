#pragma once
// The real desktop services on the headless desktop, one TextInserter on them, and the programs under test, which
// it starts and ends. Everything waits on conditions with the Qt loop running, never by sleeping.

#include "Insertion/TextInserter.h"

#include <QProcess>
#include <QStringList>

#include <memory>

namespace zindle {
class AtSpiAccessibility;
class X11Clipboard;
class X11PasteKeys;
class X11RunningApps;
} // namespace zindle

namespace zindle::testing {

class DesktopSession
{
public:
    DesktopSession();
    ~DesktopSession();

    // Starts a program and waits until one of its windows is in front; its pid, or 0.
    qint64 launch(const QString& program, const QStringList& arguments);
    void end(qint64 pid);
    // Captures until a target of that process turns up and holds still (a page or a terminal may still be drawing
    // when it first shows), within a generous limit.
    std::optional<InsertionTarget> captureIn(qint64 pid);
    // Reads the field again until it shows `expected`; what it last showed.
    QString valueOnceItShows(const ElementRef& field, const QString& expected);
    // The title of the active window, as the window manager shows it.
    QString activeWindowTitle();
    QString waitForTitle(const QString& expected);

    template <class T>
    T await(Task<T> task);

    std::unique_ptr<AtSpiAccessibility> accessibility;
    std::unique_ptr<X11RunningApps> apps;
    std::unique_ptr<X11Clipboard> clipboard;
    std::unique_ptr<X11PasteKeys> keys;
    std::unique_ptr<TextInserter> inserter;

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace zindle::testing

#include "Doubles/RunLoop.h"

template <class T>
T zindle::testing::DesktopSession::await(Task<T> task)
{
    return runTask(std::move(task), std::chrono::seconds(60));
}
