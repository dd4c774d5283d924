/*
 * Tells which desktop the session runs and presses keys in it by one of two routes, picked once in
 * the CompositorKeys constructor. A non-empty DESKTOP_KEYS names a pipe that takes one text line
 * per key event; otherwise an InjectedKeys object takes the events. The waiting functions poll
 * through runUntil, and awaitBound calls answerShortcutRequest only on GNOME.
 */
#include "CompositorKeys.h"

#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/Wayland/AtSpiRunningApps.h"
#include "Linux/Wayland/PortalShortcutTap.h"
#include "Linux/Xdg/DesktopEntries.h"

#include "Desktop/ZindleProgram.h"
#include "Doubles/RunLoop.h"
#include "InjectedKeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace zindle::testing {

SessionDesktop sessionDesktop()
{
    // The variable may list several names, such as "ubuntu:GNOME", so a part of it is enough.
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QStringLiteral("GNOME")))
        return SessionDesktop::gnome;
    // A session may leave its version untold: the compositor tells it then.
    QString version = qEnvironmentVariable("KDE_SESSION_VERSION");
    if (version.isEmpty()) {
        const QDBusMessage reply =
            QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"),
                QStringLiteral("/KWin"), QStringLiteral("org.kde.KWin"), QStringLiteral("supportInformation")));
        // An error reply lacks the searched text too, so it counts as 6.
        version = reply.arguments().value(0).toString().contains(u"KWin version: 5.") ? u"5"_s : u"6"_s;
    }
    return version == u"5" ? SessionDesktop::plasma5 : SessionDesktop::plasma6;
}

const char* sessionName()
{
    switch (sessionDesktop()) {
    case SessionDesktop::plasma5:
        return "KWin 5.27";
    case SessionDesktop::plasma6:
        return "Plasma 6";
    case SessionDesktop::gnome:
        return "GNOME 48";
    }
    return "";
}

CompositorKeys::CompositorKeys()
{
    if (const QString pipe = qEnvironmentVariable("DESKTOP_KEYS"); !pipe.isEmpty()) {
        pipe_.setFileName(pipe);
        if (!pipe_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            failure_ = QStringLiteral("the session's key pipe does not open");
        // injected_ stays null here, and down() and up() choose the pipe by that.
        return;
    }
    injected_ = std::make_unique<InjectedKeys>();
    failure_ = injected_->failure();
}

// Defined here, where InjectedKeys is a complete type, as the unique_ptr needs to delete it.
CompositorKeys::~CompositorKeys() = default;

void CompositorKeys::down(int key)
{
    if (injected_)
        return injected_->down(key);
    // Key 29 goes out as "down 29" and a newline; the unbuffered pipe passes it on at once, which
    // keeps presses in order and on time.
    pipe_.write(QStringLiteral("down %1\n").arg(key).toLatin1());
}

void CompositorKeys::up(int key)
{
    if (injected_)
        return injected_->up(key);
    pipe_.write(QStringLiteral("up %1\n").arg(key).toLatin1());
}

bool answerShortcutRequest(AtSpiAccessibility& accessibility, std::chrono::milliseconds patience)
{
    const std::unique_ptr<AtSpiRunningApps> apps = AtSpiRunningApps::create();
    if (!apps)
        return false;
    // The window is GNOME Settings' shortcut provider's, gnome-control-center-global-shortcuts-provider, a name
    // that the system cuts to its first 15 characters.
    return runUntil(
        [&] {
            // The list is read anew each round, since the window may show late; a press that fails
            // is tried again until patience ends.
            for (const RunningApp& app : apps->running()) {
                if (app.name.startsWith(QStringLiteral("gnome-control")))
                    return pressIn(accessibility, app.pid, QStringLiteral("Add"));
            }
            return false;
        },
        patience);
}

bool awaitBound(const PortalShortcutTap& tap, AtSpiAccessibility& accessibility, std::chrono::milliseconds patience)
{
    QElapsedTimer waited;
    waited.start();
    // A desktop that binds without asking gets two seconds to do so. The answer's own result is
    // dropped, because only isBound() decides.
    if (sessionDesktop() == SessionDesktop::gnome && !runUntil([&] { return tap.isBound(); }, 2s))
        answerShortcutRequest(accessibility, patience);
    // Both waits share one patience: of 10 s with 4 s spent, 6 s remain. If 12 s went by, the
    // difference is -2 s and becomes 1 ms.
    return runUntil(
        [&] { return tap.isBound(); }, std::max(1ms, patience - std::chrono::milliseconds(waited.elapsed())));
}

void installDesktopEntry()
{
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(folder);
    QFile entry(folder + u'/' + QString::fromLatin1(zindleDesktopId) + QStringLiteral(".desktop"));
    // An entry from an earlier call stays untouched.
    if (entry.exists())
        return;
    // The desktop's portal looks for the program in its own root, where Zindle is not installed: the entry names a
    // program found there, which the portal never starts.
    entry.open(QIODevice::WriteOnly);
    entry.write("[Desktop Entry]\nType=Application\nName=Zindle\nExec=env Zindle\nIcon=zindle\n");
}

} // namespace zindle::testing
