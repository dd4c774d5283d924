/*
 * Picks the program under test, starts it with the test's environment plus changes, and ends it
 * while the Qt loop keeps turning.
 */
#include "Desktop/ZindleProcess.h"

#include <QProcessEnvironment>

#include "Doubles/RunLoop.h"

using namespace std::chrono_literals;

namespace zindle::testing {

QString zindleProgram()
{
    return qEnvironmentVariable("ZINDLE_PROGRAM", QStringLiteral(ZINDLE_PROGRAM));
}

bool launchZindle(QProcess& process, const QStringList& environment, const QStringList& arguments)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // Only the first equals sign separates name from value: "A=b=c" sets A to "b=c".
    for (const QString& variable : environment)
        variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    process.setProcessEnvironment(variables);
    process.start(zindleProgram(), arguments);
    return process.waitForStarted(10000);
}

// A process that is not running counts as ended, so a second call does no harm.
bool endZindle(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    process.terminate();
    // Far above what saving and closing take even on a loaded machine.
    return runUntil([&] { return process.state() == QProcess::NotRunning; }, 60s);
}

} // namespace zindle::testing
