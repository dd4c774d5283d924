#pragma once
// The browsers that the desktop tests type into, each opened on a page of the test's own with a fresh profile in the
// test's folder, so that nothing of a user's or an earlier run's browser takes part.

#include <QString>
#include <QStringList>

namespace zindle::testing {

struct Launch
{
    QString program;
    QStringList arguments;
};

// Writes a page of `body` into `folder`, in place of the one before; its address.
QString pageAddress(const QString& folder, const QString& body);
Launch chromiumLaunch(const QString& folder, const QString& address);
Launch firefoxLaunch(const QString& folder, const QString& address);

} // namespace zindle::testing
