// How long finding the target and inserting take in real programs: capturing the focused field should cost at most
// 30 ms in a GTK or Qt editor and 100 ms in a browser, and an insertion through accessibility at most 30 ms.
// Each figure is the median of its repetitions, in wall time with the Qt loop turning.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "Doubles/RunLoop.h"

// After Qt's and GoogleTest's headers: Xlib's macros would break them.
#include "Insertion/TextInserter.h"
#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/X11/X11Clipboard.h"
#include "Linux/X11/X11PasteKeys.h"
#include "Linux/X11/X11RunningApps.h"
#include "Support/Async/Spawn.h"

#include <benchmark/benchmark.h>

using namespace zindle;

namespace {

// What the benchmarks share: the desktop services, the inserter built on them, and the programs
// started so far. The inserter is given the services declared above it, and the paste keys'
// callback holds this object's address, so the member order matters and a Session has to stay
// where it was constructed.
struct Session
{
    AtSpiAccessibility accessibility;
    std::unique_ptr<X11RunningApps> apps = X11RunningApps::create();
    std::unique_ptr<X11Clipboard> clipboard = X11Clipboard::create();
    std::unique_ptr<X11PasteKeys> keys = X11PasteKeys::create([this] { return apps->activeWindowPid(); });
    TextInserter inserter{{accessibility, *apps, *clipboard, *keys}};
    QTemporaryDir folder;
    std::vector<std::unique_ptr<QProcess>> programs;

    // Runs before the members are destroyed, so the programs have ended before the folder with
    // their files and the browser's profile is removed.
    ~Session()
    {
        for (auto& program : programs) {
            program->kill();
            program->waitForFinished();
        }
    }
};

// Points at the Session in main while the benchmarks run, and is null before and after.
Session* session = nullptr;

// The loop sleeps between events while it waits: a wait that spun would take a core from what it measures.
template <class T>
T finish(Task<T> task)
{
    // Lets plain benchmark code wait for a coroutine: the task is spawned, and the loop turns
    // until it is done, for at most 30 s.
    Spawned<T> spawned = spawn(std::move(task));
    zindle::testing::runUntil([&] { return spawned.isDone(); }, std::chrono::seconds(30));
    return spawned.result();
}

// Starts the program and waits until a field of it can be captured.
std::optional<InsertionTarget> start(const QString& program, const QStringList& arguments)
{
    // Every repetition starts its program anew, so the earlier ones are told to quit first. They
    // stay in the list, and the session's destructor waits for them.
    for (auto& running : session->programs)
        running->kill();
    auto process = std::make_unique<QProcess>();
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments);
    session->programs.push_back(std::move(process));
    std::optional<InsertionTarget> target;
    zindle::testing::runUntil(
        [&] {
            const auto front = session->apps->frontmost();
            // The captured field must belong to the program that was in front just before, so a
            // field caught while the focus moves is not accepted. The test is repeated until it
            // holds or 60 s have passed; then the result is empty and the benchmark is skipped
            // with an error.
            if (front && front->pid != session->apps->ownPid()) {
                if (auto captured = finish(session->inserter.capture()); captured && captured->pid == front->pid)
                    target = std::move(captured);
            }
            return target.has_value();
        },
        std::chrono::seconds(60));
    return target;
}

// The file is closed, and so fully written, when this function returns, before the program that
// opens it is started.
QString writeFile(const QString& name, const QByteArray& content)
{
    const QString path = session->folder.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}

// The number is the benchmark's argument and also the index into appNames, so the two must keep
// the same order.
std::optional<InsertionTarget> startApp(int app)
{
    switch (app) {
    case 0:
        return start(QStringLiteral("mousepad"),
            {QStringLiteral("--disable-server"), writeFile(QStringLiteral("note.txt"), "Hello world")});
    case 1:
        return start(QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {QStringLiteral("field")});
    default:
        // A profile folder of its own keeps this browser from handing the page to one that is
        // already running. Forced renderer accessibility exposes the page's content, and autofocus
        // puts the focus in the textarea without a click.
        return start(QStringLiteral("chromium"),
            {QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"), QStringLiteral("--disable-gpu"),
                QStringLiteral("--password-store=basic"), QStringLiteral("--test-type"),
                QStringLiteral("--force-renderer-accessibility"),
                QStringLiteral("--user-data-dir=") + session->folder.filePath(QStringLiteral("chromium")),
                QUrl::fromLocalFile(writeFile(QStringLiteral("page.html"),
                                        "<!doctype html><title>t</title><textarea autofocus></textarea>"))
                    .toString()});
    }
}

const char* appNames[] = {"mousepad (GTK)", "Qt text field", "Chromium textarea"};

void captureTarget(benchmark::State& state)
{
    // Starting the program and waiting for its field happen before the loop, so they are not part
    // of the figure.
    if (!startApp(int(state.range(0)))) {
        state.SkipWithError("the program showed no field");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(finish(session->inserter.capture()));
        // The manual time is in seconds: 25,000,000 ns become 0.025.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetLabel(appNames[state.range(0)]);
}
// One iteration for each of 15 repetitions, so that the median is taken over single captures, each
// in a newly started program, and not over averages.
BENCHMARK(captureTarget)
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly()
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void insertThroughAccessibility(benchmark::State& state)
{
    auto target = startApp(int(state.range(0)));
    if (!target) {
        state.SkipWithError("the program showed no field");
        return;
    }
    for (auto _ : state) {
        // The reported wall time comes from the timer started below, which already leaves this
        // capture out; the pause keeps it out of the CPU time as well.
        state.PauseTiming();
        target = finish(session->inserter.capture());
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const InsertionResult result = finish(session->inserter.insert(QStringLiteral("é"), target));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // An insertion that was not delivered marks the run as failed, so its time does not pass
        // for that of a real one.
        if (!result.delivered)
            state.SkipWithError(qPrintable(result.message));
    }
    state.SetLabel(appNames[state.range(0)]);
}
// Arguments 0 and 1 only: the insertion is timed in the GTK and Qt programs, not in Chromium.
BENCHMARK(insertThroughAccessibility)
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly()
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Declared after the application, so it is destroyed first, and its programs are killed and
    // waited for while Qt is still up.
    Session real;
    session = &real;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    session = nullptr;
    return 0;
}
