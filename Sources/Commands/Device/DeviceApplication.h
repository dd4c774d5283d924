#pragma once
// One installed app as voice commands know it: its desktop entry and the names a speaker may call it by (the file
// stem, the entry's names, and a few names people use for well-known apps). resolve() turns a spoken name into
// exactly one app. Any thread.

#include <QStringList>

#include <vector>

namespace zindle {

struct DeviceApplication
{
    QString id; // the desktop-file id, "org.gnome.Settings.desktop"
    QString path; // the desktop entry
    QStringList names;

    // The app of a desktop entry, with the file stem first, then `entryNames`, then the catalogue's names.
    static DeviceApplication fromEntry(const QString& id, const QString& path, const QStringList& entryNames);

    // The one app whose names share the spoken name's letters and digits (case and accents aside); throws
    // ZindleError when none or several do.
    static DeviceApplication resolve(const QString& name, const std::vector<DeviceApplication>& applications);
};

} // namespace zindle
