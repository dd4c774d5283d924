#pragma once
// The one table of desktop apps that the app treats specially: terminals, browsers, apps drawn by a web engine,
// code editors, mail and chat apps, each by bundle identifier. On Linux an app's bundle identifier is its
// desktop-file id with the ".desktop" suffix ("org.gnome.Terminal.desktop"), or, for a window with no desktop file,
// its lower-case WM_CLASS plus ".desktop". Matching is exact, letter case included. Any thread.

#include <QString>

#include <vector>

namespace zindle {

enum class AppKind : unsigned {
    terminal = 1u << 0,
    browser = 1u << 1,
    webHosted = 1u << 2, // its window is a web engine's (Chromium, Electron, Gecko): pasted into, slow to settle
    codeEditor = 1u << 3,
    mail = 1u << 4,
    chat = 1u << 5, // personal messaging
    workChat = 1u << 6, // team messaging
};

namespace AppCatalog {

bool is(QStringView bundleID, AppKind kind);
// Every bundle identifier of that kind, in the table's order.
std::vector<QString> bundleIDs(AppKind kind);

// `desktopFileId` as found by the desktop ("firefox-esr" or "firefox-esr.desktop"); `wmClass` is the class part of
// the window's WM_CLASS, used when there is no desktop file. Empty when both are.
QString bundleIdentifier(QStringView desktopFileId, QStringView wmClass);

} // namespace AppCatalog
} // namespace zindle
