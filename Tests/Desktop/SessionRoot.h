#pragma once
// What the desktop tests need of a session that runs from a root of its own (Plasma 6, GNOME 48): files put where the
// root sees them, the processes that its launcher starts told as the test's own, and the grant that KDE Plasma's
// remote desktop dialog would leave, which cannot show there. Main thread.

#include <QProcess>
#include <QString>

namespace zindle::testing {

// A copy of the file in the session's folder, which the root sees at the same path; its path.
QString copyIntoSession(const QString& file);

// Whether `pid` is the process's or one that it started: an app run inside the root runs under the root's launcher.
bool isProcess(const QProcess& process, qint64 pid);

// Leaves in KDE Plasma's permission store the yes that the user would give its remote desktop dialog. Nothing
// elsewhere.
void grantRemoteDesktopOnPlasma();

} // namespace zindle::testing
