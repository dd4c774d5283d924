#pragma once
// The apps that insertion treats apart, by desktop-file id: web-hosted apps and browsers, whose fields are found
// only once their tree is switched on and which take text only through a paste, and terminals, which run what a
// pasted line break sends. Any thread.

#include <QSet>
#include <QString>

namespace zindle::InsertionApps {

const QSet<QString>& webAppIDs();
const QSet<QString>& terminalAppIDs();

inline bool isWebApp(const QString& bundleID)
{
    return webAppIDs().contains(bundleID);
}

inline bool isTerminal(const QString& bundleID)
{
    return terminalAppIDs().contains(bundleID);
}

} // namespace zindle::InsertionApps
