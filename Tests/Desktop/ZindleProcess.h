#pragma once
// The real Zindle as a process of a desktop test: the one way the fixtures start the program under test and end it
// as the session does. Main thread; the wait for the end runs the Qt loop, so that whatever the test serves to the
// program meanwhile still answers.

#include <QProcess>
#include <QStringList>

namespace zindle::testing {

// The program under test: this build's, or an installed one that ZINDLE_PROGRAM names.
QString zindleProgram();

// Starts the program in `process` with `arguments` and the test's own variables, to which `environment` adds or which
// it replaces, as NAME=VALUE; whether it started.
[[nodiscard]] bool launchZindle(
    QProcess& process, const QStringList& environment = {}, const QStringList& arguments = {});

// Sends SIGTERM and waits until the program has ended; whether it did in time. Its exit is the caller's to judge.
bool endZindle(QProcess& process);

} // namespace zindle::testing
