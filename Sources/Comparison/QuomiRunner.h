#pragma once
// One run of QuomiCompare, the speech engine's comparison program, as a child process: its private working folder,
// the process with a watchdog, and the report it leaves. Main thread; the process runs beside the app.

#include "Support/Async/Task.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

class QProcess;

namespace zindle {

// The runner's report: the engine's words and its two timings.
struct QuomiResult
{
    QString raw;
    double speechSeconds = 0;
    double loadSeconds = 0;

    // Every key is required and typed; other keys are ignored. Throws JsonFailure.
    static QuomiResult read(QByteArrayView json);
};

// "Zindle-AB-" and a new upper-case UUID in the user's temporary folder, mode 700, made by one mkdir that fails
// when the name exists. Removed with its contents when the object goes.
class ComparisonFolder
{
public:
    ComparisonFolder(); // throws FileFailure
    ~ComparisonFolder();
    ComparisonFolder(const ComparisonFolder&) = delete;
    ComparisonFolder& operator=(const ComparisonFolder&) = delete;

    const QString& path() const { return path_; }
    QString filePath(const QString& name) const;

private:
    QString path_;
};

class QuomiRunner
{
public:
    static constexpr std::chrono::seconds watchdogLimit{90};

    explicit QuomiRunner(QString program);
    ~QuomiRunner(); // ends a process that still runs
    QuomiRunner(const QuomiRunner&) = delete;
    QuomiRunner& operator=(const QuomiRunner&) = delete;

    const QString& program() const { return program_; }
    // The program exists and may be run.
    bool isPresent() const;

    // Runs the program on the WAV file and reads "result.json" from `folder`. Throws ZindleError when the program
    // could not start, was stopped (by terminate() or the watchdog) or ended with another status than 0, and the
    // read or decoding error of the report; TaskCancelled when the awaiting task was cancelled meanwhile.
    Task<QuomiResult> run(QString modelFolder, QString wav, QString folder);
    // Asks a running process to end (SIGTERM).
    void terminate();
    bool isRunning() const;

private:
    Task<void> watch(std::shared_ptr<QProcess> process);
    static void endNow(QProcess& process);

    QString program_;
    std::shared_ptr<QProcess> process_;
};

} // namespace zindle
