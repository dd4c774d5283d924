/*
 * Matches a spoken app name to one installed app. fromEntry() gathers the names an app answers to,
 * and resolve() compares them with the spoken name through keyOf(), so both sides are folded in
 * the same way.
 */
#include "Commands/Device/DeviceApplication.h"

#include "Commands/Files/CommandWords.h"
#include "Core/ZindleError.h"

#include <QFileInfo>

#include <map>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

// Joins the folded words without spaces, so "VS Code", "vs-code" and "VSCode" all become "vscode".
QString keyOf(const QString& name)
{
    return foldedWords(name).join(QString());
}

// Extra spoken names, looked up by the exact desktop-file id.
const std::map<QString, QStringList>& catalogueNames()
{
    static const std::map<QString, QStringList> names{
        {u"google-chrome.desktop"_s, {u"Chrome"_s}},
        {u"code.desktop"_s, {u"VS Code"_s, u"Visual Studio Code"_s}},
        {u"org.gnome.Settings.desktop"_s, {u"Settings"_s, u"System Preferences"_s}},
        {u"gnome-control-center.desktop"_s, {u"Settings"_s, u"System Preferences"_s}},
        {u"systemsettings.desktop"_s, {u"Settings"_s, u"System Preferences"_s}},
        {u"xfce-settings-manager.desktop"_s, {u"Settings"_s, u"System Preferences"_s}},
    };
    return names;
}

} // namespace

DeviceApplication DeviceApplication::fromEntry(const QString& id, const QString& path, const QStringList& entryNames)
{
    DeviceApplication application{id, path, {}};
    QString stem = id;
    // The suffix ".desktop" has 8 characters; an id without it is kept whole.
    if (stem.endsWith(".desktop"_L1))
        stem.chop(8);
    // The order matters: openApplication reports the name at index 1 and falls back to this stem
    // at index 0.
    application.names.append(stem);
    application.names.append(entryNames);
    if (const auto added = catalogueNames().find(id); added != catalogueNames().end())
        application.names.append(added->second);
    return application;
}

DeviceApplication DeviceApplication::resolve(const QString& name, const std::vector<DeviceApplication>& applications)
{
    const QString wanted = keyOf(name);
    std::map<QString, const DeviceApplication*> matches; // by the entry's real path, so a linked entry counts once
    for (const DeviceApplication& application : applications) {
        const bool named = std::any_of(application.names.begin(), application.names.end(),
            [&](const QString& candidate) { return keyOf(candidate) == wanted; });
        if (!named)
            continue;
        // canonicalFilePath() is empty for a file that does not exist. Falling back to the plain
        // path keeps such entries apart instead of merging them under one empty key.
        const QString real = QFileInfo(application.path).canonicalFilePath();
        matches.emplace(real.isEmpty() ? application.path : real, &application);
    }
    if (matches.empty())
        throw ZindleError(u"I couldn’t find an installed app named “%1”. Try its full name."_s.arg(name));
    // Two different files with a matching name are refused rather than guessed between.
    if (matches.size() > 1)
        throw ZindleError(u"More than one installed app matches “%1”. Use a more specific app name."_s.arg(name));
    return *matches.begin()->second;
}

} // namespace zindle
