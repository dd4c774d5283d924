/*
 * Small helpers the checks share for waiting, writing reports, timing and printing. Reports pass
 * through one text form, so the file and the console show the same layout.
 */
#include "Verification/VerificationSupport.h"

#include "Speech/Local/LocalModels.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Failure.h"
#include "Support/Files/Files.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <cmath>
#include <cstdio>

namespace zindle::Verification {

Task<void> pause(double seconds)
{
    // A cancelled pause just ends early; the caller goes on as if the time had passed.
    try {
        co_await sleepFor(Clock::Duration(std::llround(seconds * 1000)));
    } catch (const TaskCancelled&) {}
}

QByteArray reportText(const QJsonObject& report)
{
    // QJsonObject keeps its keys sorted, so the indented form has them in alphabetical order at every level.
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

bool writeReport(const QString& path, const QJsonObject& report)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = reportText(report);
    // A short or failed write gives a different count, and flushing here brings out errors that
    // closing the file would hide.
    return file.write(text) == text.size() && file.flush();
}

void writeReportAtomically(const QString& path, const QJsonObject& report)
{
    writeFileAtomically(path, reportText(report), FileMode::shared);
}

Task<void> awaitWarmUp(LocalModels& models)
{
    // Only a Failure is swallowed; other exceptions still reach the caller.
    try {
        co_await models.prepare();
    } catch (const Failure&) {}
}

Task<QString> keepingAnswer(Task<QString> call, QString* answer)
{
    *answer = co_await std::move(call);
    // The answer is both stored and returned, so the pointer must stay valid until the task ends.
    co_return *answer;
}

std::int64_t wallMilliseconds()
{
    return Clock::current().currentDateTime().toMSecsSinceEpoch();
}

double secondsSince(std::int64_t startMilliseconds)
{
    return double(wallMilliseconds() - startMilliseconds) / 1000.0;
}

void printLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed at once, so progress shows up even when the output is a pipe.
    std::fflush(stdout);
}

} // namespace zindle::Verification
