/*
 * Holds two fixed sets of desktop-file ids, each built on its first use and then shared by
 * reference.
 */
#include "Insertion/InsertionApps.h"

namespace zindle::InsertionApps {
namespace {

// Names are listed without the suffix, which is added here: "kitty" becomes "kitty.desktop". An id
// passed to the lookups must therefore carry it.
QSet<QString> desktopIds(std::initializer_list<const char*> names)
{
    QSet<QString> ids;
    for (const char* name : names)
        ids.insert(QString::fromLatin1(name) + QStringLiteral(".desktop"));
    return ids;
}

} // namespace

const QSet<QString>& webAppIDs()
{
    static const QSet<QString> ids = desktopIds(
        {"chromium", "google-chrome", "google-chrome-stable", "microsoft-edge", "microsoft-edge-stable", "firefox",
            "firefox-esr", "org.mozilla.firefox", "slack", "com.slack.Slack", "code", "com.visualstudio.code"});
    return ids;
}

// Lookup is exact and case-sensitive, which is why "Alacritty" and "alacritty" both stand here.
const QSet<QString>& terminalAppIDs()
{
    static const QSet<QString> ids = desktopIds({"xfce4-terminal", "org.gnome.Terminal", "org.gnome.Console",
        "org.kde.konsole", "xterm", "uxterm", "kitty", "Alacritty", "alacritty", "com.mitchellh.ghostty",
        "org.wezfurlong.wezterm", "foot", "com.gexperts.Tilix", "terminator", "lxterminal", "mate-terminal",
        "qterminal", "dev.warp.Warp", "tilda", "guake", "io.elementary.terminal", "st"});
    return ids;
}

} // namespace zindle::InsertionApps
