/*
 * Drives real programs on an X11 desktop and runs one TextInserter against them, on services that
 * the constructor builds and every call shares. A test launches a program, captures a target in
 * the pid that launch() gives, inserts, reads the field or the window title back and ends the
 * program. The waits poll through runUntil(), and await() turns the inserter's tasks into plain
 * results. Programs stay in processes_ until the session goes, even after end().
 */
#include "DesktopSession.h"

#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/X11/X11Clipboard.h"
#include "Linux/X11/X11PasteKeys.h"
#include "Linux/X11/X11RunningApps.h"

#include <QElapsedTimer>

#include <csignal>

using namespace std::chrono_literals;

namespace zindle::testing {

DesktopSession::DesktopSession() : apps(X11RunningApps::create()), clipboard(X11Clipboard::create())
{
    accessibility = std::make_unique<AtSpiAccessibility>(apps.get());
    keys = X11PasteKeys::create([apps = apps.get()] { return apps->activeWindowPid(); });
    inserter = std::make_unique<TextInserter>(TextInserter::Services{*accessibility, *apps, *clipboard, *keys});
}

DesktopSession::~DesktopSession()
{
    inserter.reset();
    for (auto& process : processes_) {
        // A test that failed between its SIGSTOP and SIGCONT leaves its program stopped. The pid
        // is 0 once a process has ended, and kill(0, ...) would signal the tests' own process
        // group.
        if (process->processId() > 0)
            ::kill(pid_t(process->processId()), SIGCONT);
        process->kill();
        process->waitForFinished(5000);
    }
}

qint64 DesktopSession::launch(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, arguments);
    if (!process->waitForStarted(10000))
        return 0;
    QProcess* started = process.get();
    processes_.push_back(std::move(process));
    // A program may run its window from a child process of its own (browsers do): any new app in front will do.
    const qint64 own = apps->ownPid();
    qint64 front = 0;
    runUntil(
        [&] {
            const auto app = apps->frontmost();
            // The list without its last entry holds the programs launched earlier: a window of
            // theirs that is still in front doesn't count, while the new program's own pid does.
            // Once the new program has exited nothing matches, and the wait runs out with 0.
            if (app && app->pid != own && started->state() == QProcess::Running &&
                std::none_of(processes_.begin(), processes_.end() - 1,
                    [&](const auto& other) { return other->processId() == app->pid; }))
                front = app->pid;
            return front != 0;
        },
        60s);
    return front;
}

void DesktopSession::end(qint64 pid)
{
    for (auto& process : processes_) {
        if (process->processId() == pid) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

std::optional<InsertionTarget> DesktopSession::captureIn(qint64 pid)
{
    std::optional<InsertionTarget> target;
    runUntil(
        [&] {
            target = await(inserter->capture());
            if (!target || target->pid != pid)
                return false;
            // Firefox replaces a field's node once more while a fresh page settles; a second without change will do.
            QElapsedTimer stable;
            stable.start();
            bool unchanged = true;
            // Ends early as soon as the destination changes, which sends the outer wait back to a
            // fresh capture.
            runUntil([&] {
                unchanged = await(inserter->destinationUnchanged(*target));
                return !unchanged || stable.elapsed() > 1000;
            });
            return unchanged;
        },
        60s);
    // When the time runs out, the last capture may be one from another app.
    return target && target->pid == pid ? target : std::nullopt;
}

QString DesktopSession::valueOnceItShows(const ElementRef& field, const QString& expected)
{
    QString last;
    runUntil(
        [&] {
            last = await(field->value()).value_or(QString());
            return last == expected;
        },
        10s);
    return last;
}

QString DesktopSession::activeWindowTitle()
{
    QProcess name;
    name.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
    name.waitForFinished(5000);
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

QString DesktopSession::waitForTitle(const QString& expected)
{
    QString last;
    runUntil(
        [&] {
            last = activeWindowTitle();
            return last.contains(expected);
        },
        10s);
    return last;
}

} // namespace zindle::testing
