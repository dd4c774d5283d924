#include "Input/HotkeyController.h"
#include "Linux/X11/X11KeyboardTap.h"

#include "Doubles/RunLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

// Last: Xlib's macros (None, KeyPress...) would break the headers above.
#include "Linux/X11/X11PasteKeys.h"
#include "Linux/X11/XConnection.h"

using namespace std::chrono_literals;
using namespace zindle;
using zindle::testing::runUntil;

namespace {

// X keycodes of the headless desktop's keymap.
constexpr int altKey = 64;
constexpr int spaceKey = 65;
constexpr int leftControlKey = 37;
constexpr int rightControlKey = 105;
constexpr int digit1Key = 10;
constexpr int letterXKey = 53;
constexpr int capsLockKey = 66;
constexpr int numLockKey = 77;
constexpr int letterVKey = 55;
constexpr std::int64_t settleKey = KeyCodes::firstOther + letterXKey;

// Types through xdotool while the main loop turns, as it does while a person types: the tap's thread hands each
// grabbed key to the main thread and replays it to the app when no answer comes within a tenth of a second.
void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(runUntil([&] { return process.state() == QProcess::NotRunning; }));
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(process.exitCode(), 0) << arguments.join(u' ').toStdString();
}

void keyDown(int keycode)
{
    xdotool({QStringLiteral("keydown"), QString::number(keycode)});
}

void keyUp(int keycode)
{
    xdotool({QStringLiteral("keyup"), QString::number(keycode)});
}

// Presses Alt and taps a key within the 0.2 s after which Alt would be recording, but as a person would: after
// the tap's neutral key has had time to follow Alt.
void altChord(int keycode)
{
    xdotool(QStringLiteral("keydown %1 sleep 0.05 keydown %2 sleep 0.05 keyup %2 sleep 0.05 keyup %1")
            .arg(altKey)
            .arg(keycode)
            .split(u' '));
}

// This process's connections to the X server, by file descriptor.
std::set<int> xConnections()
{
    std::set<int> connections;
    for (const QFileInfo& entry : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System)) {
        const int fd = entry.fileName().toInt();
        sockaddr_un peer{};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX)
            continue;
        // Abstract socket names begin with a zero byte.
        const QByteArray name(peer.sun_path, qsizetype(length - offsetof(sockaddr_un, sun_path)));
        if (name.contains("/.X11-unix/"))
            connections.insert(fd);
    }
    return connections;
}

// The other app: it logs every key that reaches it.
class KeyEcho
{
public:
    KeyEcho()
    {
        process_.start(QStringLiteral(KEY_ECHO_PATH), {log_});
        EXPECT_TRUE(runUntil([this] { return lines().contains("focus"); })) << "the echo window got no focus";
    }
    ~KeyEcho()
    {
        process_.kill();
        process_.waitForFinished();
    }

    QList<QByteArray> lines() const
    {
        QFile file(log_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll().split('\n');
    }
    bool received(int keycode) const { return lines().contains("press " + QByteArray::number(keycode)); }
    // Forgets what came so far: the log is truncated.
    void clear() const { QFile(log_).resize(0); }

private:
    QTemporaryDir folder_;
    QString log_ = folder_.filePath(QStringLiteral("keys"));
    QProcess process_;
};

// The real tap, which also remembers what its handler was given: a test then knows what reached the controller, and
// when it has seen everything typed before.
class WatchedTap final : public KeyboardTap
{
public:
    bool start(Handler handler) override
    {
        ++starts;
        return tap_.start([this, handler = std::move(handler)](const KeyEvent& event) {
            if (beforeHandling)
                beforeHandling(event);
            seen.push_back(event);
            return handler(event);
        });
    }
    void stop() override { tap_.stop(); }
    bool isHealthy() const override
    {
        const bool healthy = tap_.isHealthy();
        foundUnhealthy = foundUnhealthy || !healthy;
        return healthy;
    }
    QString unavailableReason() const override { return tap_.unavailableReason(); }
    void setSwallowable(std::vector<KeyChord> chords) override { tap_.setSwallowable(std::move(chords)); }
    void tapNeutralKey() override { tap_.tapNeutralKey(); }
    bool isKeyDown(std::int64_t key) const override { return tap_.isKeyDown(key); }
    std::uint64_t currentFlags() const override { return tap_.currentFlags(); }

    std::function<void(const KeyEvent&)> beforeHandling;
    std::vector<KeyEvent> seen;
    int starts = 0;
    mutable bool foundUnhealthy = false;

private:
    X11KeyboardTap tap_;
};

class KeyboardTapTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { echo = new KeyEcho; }
    static void TearDownTestSuite() { delete std::exchange(echo, nullptr); }

    KeyboardTapTest()
    {
        hotkey.onDown = [this] { ++downs; };
        hotkey.onUp = [this] { ++ups; };
        hotkey.onCancel = [this] { ++cancels; };
        hotkey.onToneCycle = [this] { ++tones; };
        hotkey.onTransform = [this](int) {
            ++transforms;
            return acts;
        };
        EXPECT_TRUE(hotkey.start()) << tap.unavailableReason().toStdString();
        echo->clear();
    }

    // A key pressed and released after the others: once both the app and the controller have seen it, what came
    // before has arrived at both.
    void settle()
    {
        keyDown(letterXKey);
        keyUp(letterXKey);
        ASSERT_TRUE(runUntil([&] { return echo->received(letterXKey); })) << echo->lines().join(',').toStdString();
        ASSERT_TRUE(runUntil([&] {
            return !tap.seen.empty() && tap.seen.back().type == KeyEvent::Type::keyUp &&
                tap.seen.back().key == settleKey;
        }));
        std::erase_if(tap.seen, [](const KeyEvent& event) { return event.key == settleKey; });
    }

    static inline KeyEcho* echo = nullptr;
    WatchedTap tap;
    int downs = 0, ups = 0, cancels = 0, tones = 0, transforms = 0;
    bool acts = true;
    HotkeyController hotkey{tap};
};

TEST_F(KeyboardTapTest, EveryDictationShortcutReportsPressAndRelease)
{
    struct Case
    {
        DictationShortcut shortcut;
        std::vector<int> keys;
    } cases[] = {
        {DictationShortcut::option, {altKey}},
        {DictationShortcut::optionSpace, {altKey, spaceKey}},
        {DictationShortcut::controlOptionSpace, {leftControlKey, altKey, spaceKey}},
        {DictationShortcut::fn, {rightControlKey}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.shortcut));
        hotkey.setShortcut(c.shortcut);
        downs = ups = 0;
        echo->clear();
        for (int key : c.keys)
            keyDown(key);
        EXPECT_TRUE(runUntil([&] { return downs == 1; }));
        for (auto key = c.keys.rbegin(); key != c.keys.rend(); ++key)
            keyUp(*key);
        EXPECT_TRUE(runUntil([&] { return ups == 1; }));
        settle();
        EXPECT_FALSE(echo->received(spaceKey)) << "the chord's Space was swallowed";
    }
}

TEST_F(KeyboardTapTest, DoubleTapAndEscape)
{
    xdotool(QStringLiteral("keydown %1 sleep 0.05 keyup %1 keydown %1 sleep 0.05 keyup %1").arg(altKey).split(u' '));
    EXPECT_TRUE(runUntil([&] { return tones == 1; }));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(runUntil([&] { return cancels == 1; }));
    EXPECT_TRUE(runUntil([&] { return echo->received(9); })) << "Escape reaches the app";
    EXPECT_EQ(downs, 0);
}

TEST_F(KeyboardTapTest, AltDigitIsSwallowedWhenUsedAndPassedWhenRefused)
{
    altChord(digit1Key);
    settle();
    EXPECT_EQ(transforms, 1);
    EXPECT_FALSE(echo->received(digit1Key));

    acts = false;
    echo->clear();
    altChord(digit1Key);
    EXPECT_TRUE(runUntil([&] { return echo->received(digit1Key); }));
    EXPECT_EQ(transforms, 2);
}

TEST_F(KeyboardTapTest, ALoneAltHoldLeavesTheMenuBarClosed)
{
    keyDown(altKey);
    ASSERT_TRUE(runUntil([&] { return downs == 1; }));
    keyUp(altKey);
    ASSERT_TRUE(runUntil([&] { return ups == 1; }));
    settle();

    // Without the tap, the same hold opens the menu bar, which takes the next key.
    hotkey.stop();
    echo->clear();
    keyDown(altKey);
    keyUp(altKey);
    keyDown(letterXKey);
    keyUp(letterXKey);
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    keyDown(spaceKey);
    keyUp(spaceKey);
    ASSERT_TRUE(runUntil([&] { return echo->received(spaceKey); }));
    EXPECT_FALSE(echo->received(letterXKey));
}

TEST_F(KeyboardTapTest, CapsLockAndNumLockChangeNothing)
{
    hotkey.setShortcut(DictationShortcut::optionSpace);
    for (int lock : {capsLockKey, numLockKey}) {
        SCOPED_TRACE(lock);
        downs = ups = 0;
        keyDown(lock);
        keyUp(lock);
        keyDown(altKey);
        keyDown(spaceKey);
        EXPECT_TRUE(runUntil([&] { return downs == 1; }));
        keyUp(spaceKey);
        keyUp(altKey);
        EXPECT_TRUE(runUntil([&] { return ups == 1; }));
        keyDown(lock);
        keyUp(lock);
        settle();
        EXPECT_FALSE(echo->received(spaceKey));
    }
}

TEST_F(KeyboardTapTest, ALostConnectionIsFoundAndTheTapBuiltAnew)
{
    hotkey.stop();
    const std::set<int> before = xConnections();
    ASSERT_TRUE(hotkey.start());
    std::vector<int> tapConnections;
    std::ranges::set_difference(xConnections(), before, std::back_inserter(tapConnections));
    ASSERT_FALSE(tapConnections.empty());
    const int startsBefore = tap.starts;

    // As if the server had dropped them: Xlib's handler for a lost connection would end the process. Through
    // descriptors of the test's own, taken before any is dropped: the tap closes its connections as soon as it finds
    // one lost, and a closed descriptor's number may already name something else.
    std::vector<int> copies;
    std::ranges::transform(tapConnections, std::back_inserter(copies), dup);
    for (int fd : copies) {
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }
    EXPECT_TRUE(runUntil([&] { return tap.starts == startsBefore + 1; }));
    EXPECT_TRUE(tap.foundUnhealthy);
    EXPECT_TRUE(tap.isHealthy());

    keyDown(altKey);
    EXPECT_TRUE(runUntil([&] { return downs == 1; }));
    keyUp(altKey);
    EXPECT_TRUE(runUntil([&] { return ups == 1; }));
}

// libxcb writes with writev, and the server may drop a connection between its last look and its next write: the
// write must then fail, so that Xlib reports the connection lost, rather than end the process.
TEST(XConnectionTest, AWriteToADroppedConnectionFailsWithoutEndingTheProcess)
{
    ASSERT_TRUE(XConnection::open());
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    shutdown(ends[1], SHUT_RDWR);
    char byte = 0;
    const iovec request{&byte, 1};
    EXPECT_EQ(writev(ends[0], &request, 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[0]);
    close(ends[1]);
}

TEST_F(KeyboardTapTest, OurOwnPasteKeysNeverReachTheController)
{
    const qint64 self = QCoreApplication::applicationPid();
    const auto paste = X11PasteKeys::create([self] { return self; });
    ASSERT_TRUE(paste);
    settle();
    tap.seen.clear();
    for (bool terminal : {false, true})
        ASSERT_TRUE(paste->sendPaste({self, terminal}));
    // The keys go at a hand's pace once sendPaste has returned; each paste ends with Control's release.
    EXPECT_TRUE(runUntil([&] { return echo->lines().count("release " + QByteArray::number(leftControlKey)) == 2; }))
        << "the paste keys were typed";
    EXPECT_EQ(echo->lines().count("press " + QByteArray::number(letterVKey)), 2);
    settle();
    EXPECT_TRUE(tap.seen.empty());

    // The same keys from another program are the user's.
    xdotool(QStringLiteral("keydown %1 keydown %2 keyup %2 keyup %1").arg(leftControlKey).arg(letterVKey).split(u' '));
    settle();
    EXPECT_EQ(tap.seen.size(), 4);
}

TEST_F(KeyboardTapTest, AStalledMainThreadNeverFreezesTheKeyboardAndItsLateKeyDoesNotAct)
{
    bool stalled = false;
    bool typedMeanwhile = false;
    tap.beforeHandling = [&](const KeyEvent& event) {
        if (stalled || event.type != KeyEvent::Type::modifiersChanged || !(event.flags & ModifierFlags::option))
            return;
        // The main thread hangs on Alt, before it is asked about Alt+1; it waits at most 10 s for the app to get the 1.
        stalled = true;
        std::thread typist([] {
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QString::number(digit1Key)});
        });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!echo->received(digit1Key) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        typedMeanwhile = echo->received(digit1Key);
        typist.join();
    };
    keyDown(altKey);
    ASSERT_TRUE(runUntil([&] { return stalled; }));
    keyUp(digit1Key);
    keyUp(altKey);
    settle();
    EXPECT_TRUE(typedMeanwhile) << "the key that waited too long for an answer went on to the app";
    EXPECT_EQ(transforms, 0) << "the key that reached the app also acted";
    EXPECT_TRUE(
        std::ranges::any_of(tap.seen, [](const KeyEvent& event) { return event.type == KeyEvent::Type::tapDisabled; }));
}

} // namespace
