// QuomiCompare MODEL-FOLDER AUDIO-FILE REPORT: transcribes one file with the on-device recogniser and writes its
// JSON report. It prints nothing on success; on failure it prints the error and exits with status 1.

#include "Bench/Comparison.h"

#include "Support/Async/Spawn.h"

#include <QCoreApplication>

namespace {

zindle::Task<void> runAndQuit(QStringList arguments)
{
    const int status = co_await kvt::Bench::compare(std::move(arguments));
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    zindle::spawn(runAndQuit(QCoreApplication::arguments()));
    return QCoreApplication::exec();
}
