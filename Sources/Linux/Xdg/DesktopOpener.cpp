/*
 * Opens things by starting other programs detached, so a true result from a launch means that the
 * program started, not that it showed what was asked. Addresses and folders go through xdgOpen(),
 * settings pages through a list of candidate commands, and applications through the running apps
 * first and their desktop entry second. All launches end in startDetached().
 */
#include "Linux/Xdg/DesktopOpener.h"

#include "Linux/Xdg/DesktopEntries.h"
#include "Platform/RunningApps.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace zindle {
namespace {

// Looking the program up first makes a missing one a plain false, which lets openSettings() go on
// to the next candidate. The child starts in the home folder rather than in this process's working
// directory.
bool startDetached(const QStringList& command)
{
    if (command.isEmpty() || QStandardPaths::findExecutable(command.first()).isEmpty())
        return false;
    return QProcess::startDetached(command.first(), command.mid(1), QDir::homePath());
}

bool xdgOpen(const QString& target)
{
    return startDetached({QStringLiteral("xdg-open"), target});
}

} // namespace

// Keeps a reference, so `apps` must outlive the opener.
DesktopOpener::DesktopOpener(RunningApps& apps) : apps_(apps)
{}

bool DesktopOpener::openUrl(const QUrl& url)
{
    // A scheme is required: "example.com" alone parses as a relative address and is refused here.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return xdgOpen(url.toString(QUrl::FullyEncoded));
}

bool DesktopOpener::openFolder(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return false;
    return xdgOpen(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

// Page names are matched exactly, case included. An unknown or empty page falls through to the
// settings programs' main windows, so the list is never empty.
std::vector<QStringList> DesktopOpener::settingsCommands(const QString& page)
{
    const auto gnome = [](const QString& panel) { return QStringList{QStringLiteral("gnome-control-center"), panel}; };
    if (page == QLatin1String("Privacy_Microphone") || page == QLatin1String("Sound")) {
        return {gnome(QStringLiteral("sound")), {QStringLiteral("pavucontrol"), QStringLiteral("--tab=4")},
            {QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")}};
    }
    if (page == QLatin1String("Bluetooth")) {
        return {gnome(QStringLiteral("bluetooth")), {QStringLiteral("blueman-manager")},
            {QStringLiteral("systemsettings"), QStringLiteral("kcm_bluetooth")}};
    }
    if (page == QLatin1String("Displays")) {
        return {gnome(QStringLiteral("display")), {QStringLiteral("xfce4-display-settings")},
            {QStringLiteral("systemsettings"), QStringLiteral("kcm_kscreen")}};
    }
    if (page == QLatin1String("Network") || page == QLatin1String("Wi-Fi")) {
        return {gnome(QStringLiteral("network")), {QStringLiteral("nm-connection-editor")},
            {QStringLiteral("systemsettings"), QStringLiteral("kcm_networkmanagement")}};
    }
    if (page == QLatin1String("Keyboard")) {
        return {gnome(QStringLiteral("keyboard")), {QStringLiteral("xfce4-keyboard-settings")},
            {QStringLiteral("systemsettings"), QStringLiteral("kcm_keyboard")}};
    }
    return {{QStringLiteral("gnome-control-center")}, {QStringLiteral("xfce4-settings-manager")},
        {QStringLiteral("systemsettings")}};
}

bool DesktopOpener::openSettings(const QString& page)
{
    for (const QStringList& command : settingsCommands(page)) {
        if (startDetached(command))
            return true;
    }
    return false;
}

bool DesktopOpener::openApplication(const QString& desktopId)
{
    for (const RunningApp& app : apps_.running()) {
        // A running app is raised and the result of activate() is final: when it fails, no second
        // copy is started.
        if (app.bundleID == desktopId)
            return apps_.activate(app);
    }
    const std::optional<DesktopEntry> entry = DesktopEntries::find(desktopId);
    return entry && startDetached(entry->command);
}

} // namespace zindle
