/*
 * Drives the real program from a GoogleTest fixture and reads back what a person would find on the
 * desktop. SetUp connects to the display and the accessibility bus and gathers Zindle's output in
 * one string; a test then starts the program, opens the editor, dictates and waits for a text to
 * show. Waits for output, focus and text poll a condition while the Qt loop turns, and that same
 * loop delivers the output they search.
 */
#include "Desktop/ZindleDesktop.h"

#include <QFile>

#include "Desktop/ZindleProcess.h"
#include "Desktop/ZindleProgram.h"
#include "Doubles/RunLoop.h"

// After Qt's headers: Xlib's macros would break them.
#include "Linux/X11/X11Clipboard.h"
#include "Linux/X11/X11PasteKeys.h"
#include "Linux/X11/X11RunningApps.h"

using namespace std::chrono_literals;

namespace zindle::testing {

namespace {

// Text, because it goes to xdotool as an argument; keydown and keyup share it, so the key pressed
// is the key let go.
constexpr char altKeycode[] = "64";

// Far above what a step takes even on a loaded machine: the program loads models and the editor starts cold.
constexpr auto patience = 60s;

} // namespace

ZindleDesktop::ZindleDesktop() = default;
ZindleDesktop::~ZindleDesktop() = default;

void ZindleDesktop::SetUp()
{
    apps = X11RunningApps::create();
    clipboard = X11Clipboard::create();
    ASSERT_TRUE(apps && clipboard) << "no X display with XFixes";
    // The lambda reads `apps` when it is called, so `apps` must outlive `keys`; the order of the
    // members in the class sees to that.
    keys = X11PasteKeys::create([this] { return apps->activeWindowPid(); });
    ASSERT_TRUE(keys);
    ASSERT_TRUE(accessibility.isAvailable()) << "no accessibility bus";
    inserter = std::make_unique<TextInserter>(TextInserter::Services{accessibility, *apps, *clipboard, *keys});
    // Merged, so that what Zindle writes to standard error reaches `output` through the one signal
    // below too.
    zindle.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&zindle, &QProcess::readyReadStandardOutput, &zindle,
        [this] { output += QString::fromUtf8(zindle.readAllStandardOutput()); });
}

// Runs after a failed ASSERT as well, so the processes of a test that stopped halfway are killed
// too.
void ZindleDesktop::TearDown()
{
    for (QProcess* process : {&zindle, &editor}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

bool ZindleDesktop::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    // The helpers end by themselves, and nothing of the test needs the loop meanwhile: Zindle's output and its
    // requests to a loopback server wait in their sockets until the loop turns again.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void ZindleDesktop::startZindle(const QStringList& environment)
{
    // Cleared before the launch, or the wait below could match a line of an earlier run.
    output.clear();
    ASSERT_TRUE(launchZindle(zindle, environment));
    ASSERT_TRUE(awaitOutput(u"Credential request finished")) << output.toStdString();
    // The main window comes up at a normal start and takes the focus; the tests put their editor in front after.
    ASSERT_TRUE(runUntil([&] { return frontmostPid() == zindle.processId(); }, patience));
}

// If the program has already crashed, endZindle returns true at once, and it is the exit status
// that then fails the test.
void ZindleDesktop::stopZindle()
{
    ASSERT_TRUE(endZindle(zindle));
    EXPECT_EQ(zindle.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(zindle.exitCode(), 0);
}

// A line already written counts if it starts at `since` or later: with `since` 500, one at 480 is
// passed over and one at 500 is found.
bool ZindleDesktop::awaitOutput(QStringView line, qsizetype since)
{
    return runUntil([&] { return output.indexOf(line, since) >= 0; }, patience);
}

qint64 ZindleDesktop::frontmostPid() const
{
    const std::optional<RunningApp> front = apps->frontmost();
    return front ? front->pid : 0;
}

ElementRef ZindleDesktop::openEditor(const QString& content)
{
    const QString path = folder.filePath(QStringLiteral("note.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content.toUtf8());
    file.close();
    editor.setStandardOutputFile(QProcess::nullDevice());
    editor.setStandardErrorFile(QProcess::nullDevice());
    // With its server disabled, mousepad does not hand the file to an instance already running, so
    // the window belongs to the process whose id is compared below.
    editor.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), path});
    std::optional<InsertionTarget> target;
    runUntil(
        [&] {
            target = runTask(inserter->capture());
            return target && target->pid == editor.processId();
        },
        patience);
    // Checked again because the wait may have run out with the target of some other app still in
    // `target`.
    return target && target->pid == editor.processId() ? target->element : nullptr;
}

void ZindleDesktop::dictate(const QString& sound)
{
    // Taken before the key goes down, so that the recording line of an earlier dictation is not
    // mistaken for this one's.
    const qsizetype since = output.size();
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QLatin1StringView(altKeycode)}));
    const bool recording = awaitOutput(u"Dictation phase: recording", since);
    if (recording)
        EXPECT_TRUE(run(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("mic"), sound}));
    // Alt is let go before a missing recording fails the test, and the playing above only EXPECTs,
    // because an early return would leave the key held for whatever follows.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QLatin1StringView(altKeycode)}));
    ASSERT_TRUE(recording) << output.toStdString();
}

// Looks up the app and the banner afresh on each turn, since either may not be there yet. A banner
// that is not showing reads as an empty string.
QString ZindleDesktop::messageOnceItShows(const QString& expected)
{
    QString last;
    runUntil(
        [&] {
            const ElementRef app = runTask(accessibility.application(zindle.processId()), 10s);
            const ElementRef banner = runTask(showingElement(app, QStringLiteral("Message")), 20s);
            last = banner ? runTask(banner->description(), 10s).value_or(QString()) : QString();
            return last == expected;
        },
        patience);
    return last;
}

QString ZindleDesktop::valueOnceItShows(const ElementRef& field, const QString& expected)
{
    return valueOnceItShowsOneOf(field, {expected});
}

// When the time runs out this returns the last text read, not an error, so the caller has to
// compare the result itself.
QString ZindleDesktop::valueOnceItShowsOneOf(const ElementRef& field, const QStringList& accepted)
{
    QString last;
    runUntil(
        [&] {
            last = runTask(field->value()).value_or(QString());
            return accepted.contains(last);
        },
        patience);
    return last;
}

} // namespace zindle::testing
