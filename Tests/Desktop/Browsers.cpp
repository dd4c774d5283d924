/*
 * Prepares browsers for desktop tests: one function writes a local page and returns its address,
 * the others build the command that opens an address with a profile under the given folder. They
 * only return a Launch and start nothing.
 */
#include "Desktop/Browsers.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace zindle::testing {

// The body goes in as markup, without escaping. A second call with the same folder overwrites the
// page.
QString pageAddress(const QString& folder, const QString& body)
{
    const QString path = QDir(folder).filePath(QStringLiteral("page.html"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(
        QStringLiteral("<!doctype html><meta charset=utf-8><title>start</title><body>%1</body>").arg(body).toUtf8());
    file.close();
    return QUrl::fromLocalFile(path).toString();
}

Launch chromiumLaunch(const QString& folder, const QString& address)
{
    return {QStringLiteral("chromium"),
        {QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--password-store=basic"), QStringLiteral("--test-type"),
            QStringLiteral("--force-renderer-accessibility"),
            QStringLiteral("--user-data-dir=") + QDir(folder).filePath(QStringLiteral("chromium")), address}};
}

Launch firefoxLaunch(const QString& folder, const QString& address)
{
    const QString profile = QDir(folder).filePath(QStringLiteral("firefox"));
    // QFile does not create missing folders, so the profile must exist before user.js is opened.
    QDir().mkpath(profile);
    QFile prefs(profile + QStringLiteral("/user.js"));
    prefs.open(QIODevice::WriteOnly);
    // Firefox applies user.js at startup; these settings keep first-run pages and the
    // default-browser question away from the test page.
    prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                "user_pref(\"datareporting.policy.firstRunURL\", \"\");\n"
                "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n");
    prefs.close();
    return {QStringLiteral("firefox-esr"),
        {QStringLiteral("--no-remote"), QStringLiteral("--new-instance"), QStringLiteral("--profile"), profile,
            address}};
}

} // namespace zindle::testing
