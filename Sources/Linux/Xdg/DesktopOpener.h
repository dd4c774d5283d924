#pragma once
// Opener the freedesktop way: addresses and folders through the desktop's handler (xdg-open), apps from their
// desktop entries (raised instead when one of their windows is open), and settings pages through whichever
// settings program the desktop has. Programs are started directly with their argument lists, never through a
// shell. Main thread.

#include "Platform/Opener.h"

#include <QStringList>

#include <vector>

namespace zindle {

class RunningApps;

class DesktopOpener final : public Opener
{
public:
    explicit DesktopOpener(RunningApps& apps);

    bool openUrl(const QUrl& url) override;
    bool openFolder(const QString& path) override;
    bool openSettings(const QString& page) override;
    bool openApplication(const QString& desktopId) override;

    // The commands that may show a settings page, in the order tried; the first whose program is installed runs.
    static std::vector<QStringList> settingsCommands(const QString& page);

private:
    RunningApps& apps_;
};

} // namespace zindle
