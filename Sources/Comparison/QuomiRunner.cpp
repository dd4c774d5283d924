#include "Comparison/QuomiRunner.h"

#include "Core/ZindleError.h"
#include "Support/Async/Channel.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Spawn.h"
#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace zindle {
namespace {

const QString setupMissing = QStringLiteral("Quomi setup is missing.");
const QString stoppedEarly = QStringLiteral("Quomi stopped before completing. Try a shorter recording.");

// How a run ended: started and finished with a status, or never started.
struct Ending
{
    bool started = true;
    bool exitedNormally = false;
    int code = 0;
    QString launchError;
};

} // namespace

QuomiResult QuomiResult::read(QByteArrayView json)
{
    const JsonReader report(parseJsonObject(json));
    return {report.string(QLatin1StringView("raw")), report.number(QLatin1StringView("speechSeconds")),
        report.number(QLatin1StringView("loadSeconds"))};
}

ComparisonFolder::ComparisonFolder()
    : path_(privateTemporaryFolder() + QStringLiteral("/Zindle-AB-") +
          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    if (::mkdir(QFile::encodeName(path_).constData(), 0700) != 0) {
        throw FileFailure(
            QStringLiteral("Cannot create the folder %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

ComparisonFolder::~ComparisonFolder()
{
    QDir(path_).removeRecursively();
}

QString ComparisonFolder::filePath(const QString& name) const
{
    return path_ + QLatin1Char('/') + name;
}

QuomiRunner::QuomiRunner(QString program) : program_(std::move(program))
{}

QuomiRunner::~QuomiRunner()
{
    if (process_ && process_->state() != QProcess::NotRunning) {
        // The app is going: the runner goes with it, and is reaped before the folder it writes to is removed.
        process_->disconnect();
        process_->kill();
        process_->waitForFinished(2000);
    }
}

bool QuomiRunner::isPresent() const
{
    const QFileInfo file(program_);
    return !program_.isEmpty() && file.isFile() && file.isExecutable();
}

bool QuomiRunner::isRunning() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

void QuomiRunner::terminate()
{
    if (isRunning())
        process_->terminate();
}

void QuomiRunner::endNow(QProcess& process)
{
    process.disconnect();
    if (process.state() == QProcess::NotRunning) {
        process.deleteLater();
        return;
    }
    // Reaped on its own time, so that a cancelled run never holds up the main loop.
    QObject::connect(&process, &QProcess::finished, &process, &QObject::deleteLater);
    process.kill();
}

Task<void> QuomiRunner::watch(std::shared_ptr<QProcess> process)
{
    // Short steps on the clock that counts suspension: a computer that slept through the limit ends the run at once.
    Clock& clock = Clock::current();
    const Clock::TimePoint deadline = clock.continuousNow() + watchdogLimit;
    for (Clock::TimePoint now = clock.continuousNow(); now < deadline; now = clock.continuousNow())
        co_await sleepFor(std::min<Clock::Duration>(1s, std::chrono::ceil<Clock::Duration>(deadline - now)));
    if (process->state() != QProcess::NotRunning)
        process->terminate();
}

Task<QuomiResult> QuomiRunner::run(QString modelFolder, QString wav, QString folder)
{
    if (!isPresent() || modelFolder.isEmpty())
        throw ZindleError(setupMissing);
    const QString report = QDir(folder).filePath(QStringLiteral("result.json"));

    // Owned by the run; a run that ends before its process does hands the process to endNow.
    std::shared_ptr<QProcess> process(new QProcess, [](QProcess* process) { endNow(*process); });
    process->setProgram(program_);
    process->setArguments({modelFolder, wav, report});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    const auto ended = std::make_shared<Channel<Ending>>();
    QObject::connect(process.get(), &QProcess::finished, process.get(), [ended](int code, QProcess::ExitStatus status) {
        // After a signal the code means nothing: the run counts as stopped.
        ended->send({true, status == QProcess::NormalExit, code, {}});
    });
    QObject::connect(process.get(), &QProcess::errorOccurred, process.get(),
        [ended, raw = process.get()](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                ended->send({false, false, 0, raw->errorString()});
        });

    process_ = process;
    Spawned<void> watchdog = spawn(watch(process));
    struct Finally
    {
        QuomiRunner* runner;
        Spawned<void> watchdog;
        ~Finally()
        {
            watchdog.cancel();
            runner->process_.reset();
        }
    } finally{this, watchdog};

    process->start();
    const Ending ending = (co_await ended->receive()).value_or(Ending{false, false, 0, setupMissing});
    co_await throwIfCancelled();
    if (!ending.started)
        throw ZindleError(ending.launchError);
    if (!ending.exitedNormally || ending.code != 0)
        throw ZindleError(stoppedEarly);
    co_return QuomiResult::read(readWholeFile(report));
}

} // namespace zindle
