// The real program's speed on a desktop: from the release of Alt to the text in a GTK editor, with a recogniser that
// answers at once and cleanup off (at most 150 ms); from the start of the program to a shortcut that dictates (at
// most 1 s); a minute of idling (at most 1% of one core and 120 MB resident); and 200 dictations in a row (resident
// memory grows by at most 10 MB beyond the notes). Times are wall time, each figure the median of its repetitions.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "Desktop/ZindleProcess.h"
#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"
#include "Insertion/TextInserter.h"
#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/Secrets/SecretServiceStore.h"
#include "Storage/KeychainStore.h"
#include "Storage/SettingsFile.h"
#include "Support/Async/Spawn.h"

// After Qt's headers: Xlib's macros would break them.
#include "Linux/X11/X11Clipboard.h"
#include "Linux/X11/X11PasteKeys.h"
#include "Linux/X11/X11RunningApps.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zindle;

namespace {

constexpr char altKeycode[] = "64";
const QString spokenText = QStringLiteral("hello there");

using zindle::testing::runUntil;

// Lets the loop run, asleep between events, for `span`.
void pause(std::chrono::milliseconds span)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(span);
    runUntil([&] { return !timer.isActive(); }, span + 10s);
}

template <class T>
std::optional<T> finish(Task<T> task)
{
    Spawned<T> spawned = spawn(std::move(task));
    if (!runUntil([&] { return spawned.isDone(); }, 30s))
        return std::nullopt;
    return spawned.result();
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// What /proc says of a process: the processor time it has used and its resident memory.
struct Usage
{
    double cpuSeconds = 0;
    double residentMB = 0;
};

Usage usageOf(qint64 pid)
{
    Usage usage;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // The fields after the parenthesised name; user and system time are the 12th and 13th of them.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            usage.cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                usage.residentMB = line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return usage;
}

// Zindle with an own cloud key whose recogniser is a loopback server that answers at once, cleanup off, and a
// GTK editor in front.
class Desk
{
public:
    Desk()
    {
        inserter = std::make_unique<TextInserter>(TextInserter::Services{accessibility, *apps, *clipboard, *keys});
        // The recogniser answers on a thread of its own, so that reading the editor here never delays it.
        serverThread.start();
        serverContext.moveToThread(&serverThread);
        QMetaObject::invokeMethod(
            &serverContext,
            [this] {
                server = std::make_unique<zindle::testing::LoopbackServer>();
                server->route("POST", u"/api/v1/audio/transcriptions", [](const zindle::testing::LoopbackRequest&) {
                    return zindle::testing::LoopbackResponse::json(
                        QJsonDocument(QJsonObject{{u"text"_s, spokenText}}).toJson(QJsonDocument::Compact));
                });
            },
            Qt::BlockingQueuedConnection);
        SettingsFile settings(SettingsFile::standardPath());
        settings.setString(QLatin1StringView("mode"), QStringLiteral("api"));
        settings.setString(QLatin1StringView("endpoint.openrouter"), server->url().toString(QUrl::RemovePath));
        settings.setBoolean(QLatin1StringView("soundEnabled"), false);
        settings.setBoolean(QLatin1StringView("cleanup"), false);
        keychain.write(KeychainAccount::openRouterKey, QByteArrayLiteral("sk-or-benchmark-key"), true);
        speech = folder.filePath(QStringLiteral("speech.wav"));
        run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), speech, spokenText});
        zindle.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&zindle, &QProcess::readyReadStandardOutput, &zindle,
            [this] { output += QString::fromUtf8(zindle.readAllStandardOutput()); });
    }

    ~Desk()
    {
        stopZindle();
        stop(editor);
        QMetaObject::invokeMethod(&serverContext, [this] { server.reset(); }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    }

    void stopZindle()
    {
        if (!zindle::testing::endZindle(zindle))
            stop(zindle);
    }

    static void stop(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Starts Zindle afresh; the seconds until its shortcut would dictate, or nothing when it never got there.
    std::optional<double> startZindle()
    {
        stopZindle();
        output.clear();
        QElapsedTimer launch;
        launch.start();
        if (!zindle::testing::launchZindle(zindle))
            return std::nullopt;
        // The shortcut dictates once the keyboard is tapped and the keyring's first request has ended.
        if (!runUntil([&] { return output.contains(u"Shortcut listening"); }, 30s))
            return std::nullopt;
        if (!runUntil([&] { return output.contains(u"Credential request finished"); }, 30s))
            return std::nullopt;
        return double(launch.nsecsElapsed()) / 1e9;
    }

    bool openEditor()
    {
        stop(editor);
        const QString path = folder.filePath(QStringLiteral("note.txt"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.close();
        editor.setStandardOutputFile(QProcess::nullDevice());
        editor.setStandardErrorFile(QProcess::nullDevice());
        editor.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), path});
        field = nullptr;
        runUntil(
            [&] {
                const std::optional<std::optional<InsertionTarget>> target = finish(inserter->capture());
                if (target && *target && (*target)->pid == editor.processId())
                    field = (*target)->element;
                return field != nullptr;
            },
            60s);
        return field != nullptr;
    }

    QString editorText() { return finish(field->value()).value_or(std::nullopt).value_or(QString()); }

    // What Zindle itself measured for its last dictation, from the release it saw to the text it confirmed in the
    // field, and the part of it that recognition took: the first of the records it keeps, like "Release to
    // completion: 113 ms · Speech 39 ms · ...".
    struct OwnFigures
    {
        double total = 0;
        double speech = 0;
    };
    static OwnFigures ownFigures()
    {
        const QString last = SettingsFile(SettingsFile::standardPath())
                                 .strings(QLatin1StringView("recentDictationLatencies"))
                                 .value_or(QStringList())
                                 .value(0);
        static const QRegularExpression total(QStringLiteral("Release to completion: (\\d+) ms"));
        static const QRegularExpression speech(QStringLiteral("Speech (\\d+) ms"));
        return {total.match(last).captured(1).toDouble(), speech.match(last).captured(1).toDouble()};
    }

    // Holds Alt, speaks once the recording runs and lets go; the seconds from the release to the text in the
    // editor, as read back from the editor, or nothing when it did not arrive.
    std::optional<double> dictate()
    {
        const qsizetype since = output.size();
        run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QLatin1StringView(altKeycode)});
        const bool recording = runUntil([&] { return output.indexOf(u"Dictation phase: recording", since) >= 0; }, 10s);
        if (recording)
            run(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("mic"), speech});
        const QString before = editorText();
        QElapsedTimer released;
        released.start();
        run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QLatin1StringView(altKeycode)});
        if (!recording)
            return std::nullopt;
        // A read every 25 ms: the editor answers them on the loop that must also give Zindle its field, and reading
        // more often slowed Zindle's own capture of the field at release by up to seconds.
        const bool arrived = runUntil(
            [&] {
                pause(25ms);
                return editorText() != before;
            },
            10s);
        const double seconds = double(released.nsecsElapsed()) / 1e9;
        // The next dictation begins once this one has ended.
        runUntil([&] { return output.indexOf(u"Dictation phase: complete", since) >= 0; }, 10s);
        return arrived ? std::optional(seconds) : std::nullopt;
    }

    AtSpiAccessibility accessibility;
    std::unique_ptr<X11RunningApps> apps = X11RunningApps::create();
    std::unique_ptr<X11Clipboard> clipboard = X11Clipboard::create();
    std::unique_ptr<X11PasteKeys> keys = X11PasteKeys::create([this] { return apps->activeWindowPid(); });
    std::unique_ptr<TextInserter> inserter;
    QThread serverThread;
    QObject serverContext;
    std::unique_ptr<zindle::testing::LoopbackServer> server;
    SecretServiceStore secrets;
    KeychainStore keychain{secrets};
    QTemporaryDir folder;
    QString speech;
    QProcess zindle;
    QProcess editor;
    QString output;
    ElementRef field;
};

Desk* desk = nullptr;

// Zindle running with the editor in front, started once for the benchmarks that need it.
bool ready()
{
    if (desk->zindle.state() == QProcess::Running && desk->field)
        return true;
    return desk->startZindle() && desk->openEditor();
}

void startToWorkingShortcut(benchmark::State& state)
{
    for (auto _ : state) {
        const std::optional<double> seconds = desk->startZindle();
        if (!seconds) {
            state.SkipWithError("the shortcut never started listening");
            return;
        }
        state.SetIterationTime(*seconds);
    }
    // The editor it dictated into belonged to the last start's focus; open it again for the next benchmarks.
    desk->field = nullptr;
}
BENCHMARK(startToWorkingShortcut)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly()
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void releaseToText(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("no Zindle with an editor in front");
        return;
    }
    for (auto _ : state) {
        const std::optional<double> seconds = desk->dictate();
        if (!seconds) {
            state.SkipWithError("the text never reached the editor");
            return;
        }
        state.SetIterationTime(*seconds);
        // Reading the editor back comes late by up to one read and its 25 ms pause; Zindle's own figure has no such
        // delay, but starts when Zindle saw the release.
        const Desk::OwnFigures own = Desk::ownFigures();
        state.counters["app_ms"] = own.total;
        state.counters["app_speech_ms"] = own.speech;
    }
}
BENCHMARK(releaseToText)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly()
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void idleMinute(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("no Zindle with an editor in front");
        return;
    }
    Usage before;
    Usage after;
    for (auto _ : state) {
        before = usageOf(desk->zindle.processId());
        QElapsedTimer minute;
        minute.start();
        pause(60s);
        after = usageOf(desk->zindle.processId());
        state.SetIterationTime(double(minute.nsecsElapsed()) / 1e9);
        state.counters["core_percent"] =
            100 * (after.cpuSeconds - before.cpuSeconds) * 1e9 / double(minute.nsecsElapsed());
    }
    state.counters["resident_MB"] = after.residentMB;
}
BENCHMARK(idleMinute)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void twoHundredDictations(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("no Zindle with an editor in front");
        return;
    }
    for (auto _ : state) {
        // The first dictations load what every later one uses; growth is counted from there.
        for (int warm = 0; warm < 5; ++warm)
            desk->dictate();
        const Usage before = usageOf(desk->zindle.processId());
        int delivered = 0;
        for (int count = 0; count < 200; ++count)
            delivered += desk->dictate() ? 1 : 0;
        const Usage after = usageOf(desk->zindle.processId());
        state.counters["delivered"] = delivered;
        state.counters["resident_MB"] = after.residentMB;
        state.counters["resident_growth_MB"] = after.residentMB - before.residentMB;
    }
}
BENCHMARK(twoHundredDictations)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Desk real;
    desk = &real;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    desk = nullptr;
    return 0;
}
