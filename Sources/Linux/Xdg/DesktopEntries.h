#pragma once
// The desktop's installed applications, from their desktop entries in $XDG_DATA_HOME/applications and each
// $XDG_DATA_DIRS/applications, the first found winning, as the desktop entry standard says. An app's
// desktop-file id is its file name, with any subfolder joined by "-" ("org.gnome.Mousepad.desktop"). Any thread;
// the folders are read on each call, so new installations are seen at once.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zindle {

// Zindle's own desktop-file id, without ".desktop": what the desktop names its windows by, and the app that GNOME binds
// its shortcuts for. A reverse domain name, as GNOME requires of the apps that it binds shortcuts for.
inline constexpr auto zindleDesktopId = "com.tarnwick.Zindle";

struct DesktopEntry
{
    QString id; // "org.gnome.Mousepad.desktop"
    QString path; // the file
    QString name;
    QString startupWMClass;
    QStringList command; // Exec, split into arguments, with its field codes removed
    bool hidden = false; // NoDisplay or Hidden
};

class DesktopEntries
{
public:
    static std::vector<DesktopEntry> all();
    static std::optional<DesktopEntry> find(const QString& desktopId);
    // The entry of a running window's WM_CLASS (class or instance name), by StartupWMClass or by file name.
    static std::optional<DesktopEntry> forWindowClass(const QString& windowClass);

    // Parses one entry's text; nothing when it is not an application entry with a command.
    static std::optional<DesktopEntry> parse(const QString& id, const QString& path, const QByteArray& text);
    // Exec's quoting rules: arguments split at spaces, "..." quoted with \ escapes, %% a percent sign, and the
    // field codes (%f %F %u %U %i %c %k and the deprecated ones) dropped.
    static QStringList splitCommand(const QString& exec);

    static QStringList applicationFolders();
};

} // namespace zindle
