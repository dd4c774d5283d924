/*
 * Transcribes one audio file with a speech model and stores the text with two timings as JSON.
 * compare() is the way in: it awaits run(), which does the steps in order and signals trouble by
 * throwing, and turns the outcome into an exit status.
 */
#include "Bench/Comparison.h"

#include "Quomi/Quomi.h"

#include "Storage/ServiceEndpoints.h"
#include "Storage/SettingsFile.h"
#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include <QElapsedTimer>
#include <QJsonObject>

#include <cstdio>

namespace kvt::Bench {

namespace {

class UsageError : public std::exception
{
public:
    const char* what() const noexcept override { return "The operation couldn't be completed. (QuomiAB error 1.)"; }
};

// The app's setting "endpoint.modelHub", from which an incomplete model folder is completed when it names another
// hub than the public one.
QString modelHub()
{
    return zindle::ServiceEndpoints::read(zindle::SettingsFile(zindle::SettingsFile::standardPath()))
        .modelHub.toString();
}

double secondsSince(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// Taken by value, so that the coroutine owns the strings while it is suspended.
zindle::Task<void> run(QStringList arguments)
{
    // Entry 0 is the program's name, leaving 1 to 3 for model folder, audio file and report.
    if (arguments.size() != 4)
        throw UsageError();
    QElapsedTimer clock;
    clock.start();
    const std::shared_ptr<Quomi> quomi = co_await Quomi::create(arguments[1], std::nullopt, modelHub());
    const double loadSeconds = secondsSince(clock);
    // Restarted after loading, so that the two timings do not overlap.
    clock.restart();
    const Quomi::Result result = co_await quomi->transcribe(arguments[2]);
    const double speechSeconds = secondsSince(clock);
    const QJsonObject report{
        {QStringLiteral("raw"), result.text},
        {QStringLiteral("speechSeconds"), speechSeconds},
        {QStringLiteral("loadSeconds"), loadSeconds},
    };
    zindle::writeFileAtomically(arguments[3], zindle::writeJson(report), zindle::FileMode::shared);
}

} // namespace

zindle::Task<int> compare(QStringList arguments)
{
    try {
        co_await run(std::move(arguments));
        co_return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    co_return 1;
}

} // namespace kvt::Bench
