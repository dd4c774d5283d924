/*
 * Finds installed applications by reading desktop entry files afresh on each call. all() walks the
 * folders from applicationFolders() in order of precedence, gives every file an id, and passes its
 * text through parse(), which relies on readFields() for the keys and splitCommand() for the
 * argument list. find() and forWindowClass() are searches over the result of all(), so each costs
 * a full scan of the folders. Nothing is kept between calls.
 */
#include "Linux/Xdg/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

namespace zindle {
namespace {

// A file kde/term.desktop below the folder gets the id "kde-term.desktop", so the same relative
// path in two folders gives the same id, which all() relies on to detect overrides.
QString idForFile(const QString& folder, const QString& path)
{
    return QDir(folder).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
}

// The value of `key` in the [Desktop Entry] group, without a locale suffix.
struct EntryFields
{
    QString type, name, exec, wmClass;
    bool noDisplay = false;
    bool hidden = false;
};

// Keys count while the current group is [Desktop Entry], so the Exec or Name of a later group such
// as an action does not overwrite the application's own. A key repeated within the group takes its
// last value.
EntryFields readFields(const QByteArray& text)
{
    EntryFields fields;
    bool inEntry = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#')))
            continue;
        // The first "=" divides the line, so "Exec=env A=1 app" keeps "env A=1 app" as its value.
        // A translated key such as "Name[de]" matches none of the names below and is skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Type"))
            fields.type = value;
        else if (key == QLatin1String("Name"))
            fields.name = value;
        else if (key == QLatin1String("Exec"))
            fields.exec = value;
        else if (key == QLatin1String("StartupWMClass"))
            fields.wmClass = value;
        else if (key == QLatin1String("NoDisplay"))
            fields.noDisplay = value == QLatin1String("true");
        else if (key == QLatin1String("Hidden"))
            fields.hidden = value == QLatin1String("true");
    }
    return fields;
}

} // namespace

// The order is the precedence: the user's folder comes first. An empty variable counts as unset,
// and empty parts are skipped, so "/a::/b" adds /a/applications and /b/applications.
QStringList DesktopEntries::applicationFolders()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList folders{home + QStringLiteral("/applications")};
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir + QStringLiteral("/applications");
    return folders;
}

std::optional<DesktopEntry> DesktopEntries::parse(const QString& id, const QString& path, const QByteArray& text)
{
    const EntryFields fields = readFields(text);
    if (fields.type != QLatin1String("Application") || fields.exec.isEmpty())
        return std::nullopt;
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    entry.name = fields.name;
    entry.startupWMClass = fields.wmClass;
    entry.command = splitCommand(fields.exec);
    entry.hidden = fields.noDisplay || fields.hidden;
    // Exec can be non-empty and still leave no command, for instance when it is just "%f".
    if (entry.command.isEmpty())
        return std::nullopt;
    return entry;
}

QStringList DesktopEntries::splitCommand(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    // Tells an empty argument from no argument: "" in quotes sets it and yields an empty string,
    // while a run of spaces or a lone field code leaves it false and yields nothing.
    bool started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            started = true;
        } else if (c.isSpace()) {
            if (started)
                arguments << current;
            current.clear();
            started = false;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            // The code letter is consumed with its percent sign. "app --file=%f %U" becomes "app"
            // and "--file=", and "50%%" becomes "50%".
            const QChar code = exec[++i];
            if (code == QLatin1Char('%')) {
                current += code;
                started = true;
            }
        } else {
            current += c;
            started = true;
        }
    }
    // The last argument has no space after it to end it.
    if (started)
        arguments << current;
    return arguments;
}

std::vector<DesktopEntry> DesktopEntries::all()
{
    std::vector<DesktopEntry> entries;
    QSet<QString> seen;
    for (const QString& folder : applicationFolders()) {
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString id = idForFile(folder, path);
            if (seen.contains(id))
                continue;
            // Recorded before the file is opened or parsed, so a user's entry that is unreadable
            // or not an application still masks the system's entry of the same id. Entries marked
            // hidden are returned too, with their flag set.
            seen.insert(id);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            if (auto entry = parse(id, path, file.readAll()))
                entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::optional<DesktopEntry> DesktopEntries::find(const QString& desktopId)
{
    for (DesktopEntry& entry : all()) {
        if (entry.id == desktopId)
            return std::move(entry);
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::forWindowClass(const QString& windowClass)
{
    // Without this check an empty class would match the first entry that has no StartupWMClass.
    if (windowClass.isEmpty())
        return std::nullopt;
    // Two passes over one scan: an explicit StartupWMClass in any entry wins over a file name
    // match in an earlier one.
    const std::vector<DesktopEntry> entries = all();
    for (const DesktopEntry& entry : entries) {
        if (entry.startupWMClass.compare(windowClass, Qt::CaseInsensitive) == 0)
            return entry;
    }
    const QString fileName = windowClass.toLower() + QStringLiteral(".desktop");
    for (const DesktopEntry& entry : entries) {
        // "org.gnome.Mousepad.desktop" and "vendor-term.desktop" belong to "Mousepad" and "term".
        if (entry.id.compare(fileName, Qt::CaseInsensitive) == 0 ||
            entry.id.endsWith(QLatin1Char('.') + fileName, Qt::CaseInsensitive) ||
            entry.id.endsWith(QLatin1Char('-') + fileName, Qt::CaseInsensitive))
            return entry;
    }
    return std::nullopt;
}

} // namespace zindle
