/*
 * Answers which kinds of app a desktop id stands for, from one constant table. Each row pairs an
 * id with a set of AppKind bits; is tests one id against a kind, and bundleIDs lists the ids of a
 * kind. bundleIdentifier goes the other way, turning what is known of a window into an id of the
 * form the table uses, so its result can be given to is. Nothing here changes at run time.
 */
#include "Core/AppCatalog.h"

#include <array>

namespace zindle::AppCatalog {
namespace {

// Gives an unsigned set, not an AppKind, because a combination is no single kind. This relies on
// each kind having a bit of its own; with shared bits, the & tests below would confuse kinds.
constexpr unsigned operator|(AppKind left, AppKind right)
{
    return unsigned(left) | unsigned(right);
}

struct App
{
    // Written in full with the ".desktop" suffix and exact case, since is compares it unchanged.
    // The terminating zero of the literal marks its length.
    const char16_t* bundleID;
    // One or more kinds: a browser row holds browser | webHosted and is found under either.
    unsigned kinds;
};

using enum AppKind;

// Debian's desktop ids first, then those of the Flatpak and Snap builds of the same app.
constexpr App apps[] = {
    // Terminals
    {u"org.gnome.Terminal.desktop", unsigned(terminal)},
    {u"org.gnome.Console.desktop", unsigned(terminal)},
    {u"org.gnome.Ptyxis.desktop", unsigned(terminal)},
    {u"org.kde.konsole.desktop", unsigned(terminal)},
    {u"xfce4-terminal.desktop", unsigned(terminal)},
    {u"org.xfce.terminal.desktop", unsigned(terminal)},
    {u"mate-terminal.desktop", unsigned(terminal)},
    {u"lxterminal.desktop", unsigned(terminal)},
    {u"qterminal.desktop", unsigned(terminal)},
    {u"terminator.desktop", unsigned(terminal)},
    {u"com.gexperts.Tilix.desktop", unsigned(terminal)},
    {u"io.elementary.terminal.desktop", unsigned(terminal)},
    {u"debian-xterm.desktop", unsigned(terminal)},
    {u"debian-uxterm.desktop", unsigned(terminal)},
    {u"xterm.desktop", unsigned(terminal)},
    {u"rxvt-unicode.desktop", unsigned(terminal)},
    {u"sakura.desktop", unsigned(terminal)},
    {u"foot.desktop", unsigned(terminal)},
    {u"kitty.desktop", unsigned(terminal)},
    {u"Alacritty.desktop", unsigned(terminal)},
    {u"org.wezfurlong.wezterm.desktop", unsigned(terminal)},
    {u"com.mitchellh.ghostty.desktop", unsigned(terminal)},
    {u"dev.warp.Warp.desktop", unsigned(terminal)},
    // Browsers
    {u"firefox-esr.desktop", browser | webHosted},
    {u"firefox.desktop", browser | webHosted},
    {u"org.mozilla.firefox.desktop", browser | webHosted},
    {u"firefox_firefox.desktop", browser | webHosted},
    {u"chromium.desktop", browser | webHosted},
    {u"org.chromium.Chromium.desktop", browser | webHosted},
    {u"google-chrome.desktop", browser | webHosted},
    {u"com.google.Chrome.desktop", browser | webHosted},
    {u"microsoft-edge.desktop", browser | webHosted},
    {u"com.microsoft.Edge.desktop", browser | webHosted},
    {u"brave-browser.desktop", browser | webHosted},
    {u"com.brave.Browser.desktop", browser | webHosted},
    {u"opera.desktop", browser | webHosted},
    {u"com.opera.Opera.desktop", browser | webHosted},
    {u"vivaldi-stable.desktop", browser | webHosted},
    {u"com.vivaldi.Vivaldi.desktop", browser | webHosted},
    {u"librewolf.desktop", browser | webHosted},
    {u"io.gitlab.librewolf-community.desktop", browser | webHosted},
    {u"org.gnome.Epiphany.desktop", browser | webHosted},
    // Code editors
    {u"code.desktop", codeEditor | webHosted},
    {u"com.visualstudio.code.desktop", codeEditor | webHosted},
    {u"code-insiders.desktop", codeEditor | webHosted},
    {u"code-oss.desktop", codeEditor | webHosted},
    {u"codium.desktop", codeEditor | webHosted},
    {u"com.vscodium.codium.desktop", codeEditor | webHosted},
    {u"cursor.desktop", codeEditor | webHosted},
    {u"windsurf.desktop", codeEditor | webHosted},
    {u"dev.zed.Zed.desktop", unsigned(codeEditor)},
    {u"zed.desktop", unsigned(codeEditor)},
    {u"sublime_text.desktop", unsigned(codeEditor)},
    {u"com.sublimetext.three.desktop", unsigned(codeEditor)},
    {u"android-studio.desktop", unsigned(codeEditor)},
    {u"com.google.AndroidStudio.desktop", unsigned(codeEditor)},
    {u"org.gnome.Builder.desktop", unsigned(codeEditor)},
    {u"org.kde.kdevelop.desktop", unsigned(codeEditor)},
    {u"geany.desktop", unsigned(codeEditor)},
    {u"org.geany.Geany.desktop", unsigned(codeEditor)},
    {u"emacs.desktop", unsigned(codeEditor)},
    {u"gvim.desktop", unsigned(codeEditor)},
    // Mail
    {u"thunderbird.desktop", unsigned(mail)},
    {u"org.mozilla.Thunderbird.desktop", unsigned(mail)},
    {u"net.thunderbird.Thunderbird.desktop", unsigned(mail)},
    {u"org.gnome.Evolution.desktop", unsigned(mail)},
    {u"org.gnome.Geary.desktop", unsigned(mail)},
    {u"org.kde.kmail2.desktop", unsigned(mail)},
    {u"claws-mail.desktop", unsigned(mail)},
    {u"mailspring.desktop", mail | webHosted},
    {u"com.getmailspring.Mailspring.desktop", mail | webHosted},
    // Chat
    {u"org.telegram.desktop.desktop", unsigned(chat)},
    {u"telegramdesktop.desktop", unsigned(chat)},
    {u"signal-desktop.desktop", chat | webHosted},
    {u"org.signal.Signal.desktop", chat | webHosted},
    {u"discord.desktop", chat | webHosted},
    {u"com.discordapp.Discord.desktop", chat | webHosted},
    {u"whatsapp-for-linux.desktop", unsigned(chat)},
    {u"com.github.eneshecan.WhatsAppForLinux.desktop", unsigned(chat)},
    {u"slack.desktop", workChat | webHosted},
    {u"com.slack.Slack.desktop", workChat | webHosted},
    {u"teams-for-linux.desktop", workChat | webHosted},
    {u"com.github.IsmaelMartinez.teams_for_linux.desktop", workChat | webHosted},
    {u"mattermost-desktop.desktop", workChat | webHosted},
    {u"com.mattermost.Desktop.desktop", workChat | webHosted},
};

const QLatin1StringView desktopSuffix(".desktop");

} // namespace

// An id the table lacks is of no kind, so the answer is false whatever is asked.
bool is(QStringView bundleID, AppKind kind)
{
    for (const App& app : apps) {
        // The bit test comes first and spares most string comparisons. A row with the right id but
        // without the kind does not end the search: "code.desktop" is true for webHosted and
        // codeEditor, and for terminal the loop runs to the end and gives false.
        if ((app.kinds & unsigned(kind)) && bundleID == QStringView(app.bundleID))
            return true;
    }
    return false;
}

// The ids come in table order, so the list for browser begins with "firefox-esr.desktop". A kind
// such as webHosted gathers rows from several sections: browsers, code editors, mail and chat.
std::vector<QString> bundleIDs(AppKind kind)
{
    std::vector<QString> ids;
    for (const App& app : apps) {
        if (app.kinds & unsigned(kind))
            ids.push_back(QString::fromUtf16(app.bundleID));
    }
    return ids;
}

// The desktop file id wins over the window class, which is only consulted when there is no id.
QString bundleIdentifier(QStringView desktopFileId, QStringView wmClass)
{
    // Adds the suffix only where it is absent: "kitty" becomes "kitty.desktop", and
    // "kitty.desktop" stays as it is. Case is kept, because ids in the table such as
    // "org.gnome.Terminal.desktop" contain capitals.
    if (!desktopFileId.isEmpty())
        return desktopFileId.endsWith(desktopSuffix) ? desktopFileId.toString()
                                                     : desktopFileId.toString() + desktopSuffix;
    // A window class is lowered first, as many classes are capitalised where the desktop file is
    // not: "Firefox" becomes "firefox.desktop", which the table lists.
    if (!wmClass.isEmpty())
        return wmClass.toString().toLower() + desktopSuffix;
    // With neither known the result is an empty string, which matches no row.
    return {};
}

} // namespace zindle::AppCatalog
