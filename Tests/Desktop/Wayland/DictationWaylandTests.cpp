// The real program on a private KWin Wayland session: Zindle started with its own cloud key, a native Wayland app in
// front, Alt held inside the compositor while speech plays into the virtual microphone. A loopback server plays the
// cloud's recogniser and cleanup; the cleaned text must stand in the app's field, found and read back through the
// accessibility bus. The time from the release to the text is printed for comparison with X11.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "Insertion/TextInserter.h"
#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/Secrets/SecretServiceStore.h"
#include "Linux/Wayland/AtSpiRunningApps.h"
#include "Linux/Wayland/DataControlClipboard.h"
#include "Storage/KeychainStore.h"
#include "Storage/SettingsFile.h"

#include "Desktop/Browsers.h"
#include "Desktop/ZindleProcess.h"
#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"
#include "InjectedKeys.h"

// After Qt's headers: Xlib's macros would break them.
#include "Linux/X11/X11Clipboard.h"
#include "Linux/X11/X11PasteKeys.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

// Far above what a step takes even on a loaded machine: the apps start cold.
constexpr auto patience = 60s;

QByteArray completion(const QString& text)
{
    const QJsonObject message{{u"role"_s, u"assistant"_s}, {u"content"_s, text}};
    const QJsonObject choice{{u"message"_s, message}, {u"finish_reason"_s, u"stop"_s}};
    return QJsonDocument(QJsonObject{{u"choices"_s, QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
}

// The whole screen as the compositor shows it, through KWin's screenshot interface; null when it answers nothing.
QImage screenshot()
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureScreen"));
    call.setArguments({QStringLiteral("Virtual-0"), QVariantMap{{QStringLiteral("native-resolution"), true}},
        QVariant::fromValue(QDBusUnixFileDescriptor(pipe[1]))});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    ::close(pipe[1]);
    QByteArray data;
    char buffer[65536];
    pollfd ready{pipe[0], POLLIN, 0};
    while (::poll(&ready, 1, 5000) > 0) {
        const ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        data.append(buffer, count);
    }
    ::close(pipe[0]);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariantMap shape = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    const int width = shape.value(QStringLiteral("width")).toInt();
    const int height = shape.value(QStringLiteral("height")).toInt();
    const int stride = shape.value(QStringLiteral("stride")).toInt();
    if (width <= 0 || data.size() < qsizetype(stride) * height)
        return {};
    return QImage(
        reinterpret_cast<const uchar*>(data.constData()), width, height, stride, QImage::Format_ARGB32_Premultiplied)
        .copy();
}

// Where two pictures of the screen differ in their top rows.
QRect changedArea(const QImage& before, const QImage& after, int rows)
{
    QRect area;
    for (int y = 0; y < std::min({before.height(), after.height(), rows}); ++y) {
        for (int x = 0; x < std::min(before.width(), after.width()); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

class WaylandDictation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(keys.failure(), QString());
        apps = AtSpiRunningApps::create();
        clipboard = X11Clipboard::create();
        ASSERT_TRUE(apps && clipboard) << "no accessibility bus or no Xwayland";
        pasteKeys = X11PasteKeys::create([] { return qint64(0); });
        ASSERT_TRUE(pasteKeys);
        inserter = std::make_unique<TextInserter>(TextInserter::Services{accessibility, *apps, *clipboard, *pasteKeys});
        server.route("POST", u"/api/v1/audio/transcriptions", [this](const LoopbackRequest&) {
            ++transcriptions;
            return LoopbackResponse::json(QJsonDocument(QJsonObject{{u"text"_s, spoken}}).toJson());
        });
        server.route("POST", u"/api/v1/chat/completions",
            [this](const LoopbackRequest&) { return LoopbackResponse::json(completion(cleaned)); });
        SettingsFile settings(SettingsFile::standardPath());
        settings.setString(QLatin1StringView("mode"), QStringLiteral("api"));
        settings.setString(QLatin1StringView("endpoint.openrouter"), server.url().toString(QUrl::RemovePath));
        settings.setBoolean(QLatin1StringView("soundEnabled"), false);
        keychain.write(KeychainAccount::openRouterKey, QByteArrayLiteral("sk-or-test-key"), true);
        zindle.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&zindle, &QProcess::readyReadStandardOutput, &zindle,
            [this] { output += QString::fromUtf8(zindle.readAllStandardOutput()); });
    }

    void TearDown() override
    {
        for (QProcess* process : {&zindle, &app}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    bool awaitOutput(QStringView line, qsizetype since = 0)
    {
        return runUntil([&] { return output.indexOf(line, since) >= 0; }, patience);
    }

    // Starts the app and waits until its focused field is the dictation's target.
    ElementRef openApp(const QString& program, const QStringList& arguments)
    {
        app.setStandardOutputFile(QProcess::nullDevice());
        app.setStandardErrorFile(QProcess::nullDevice());
        app.start(program, arguments);
        std::optional<InsertionTarget> target;
        runUntil(
            [&] {
                target = runTask(inserter->capture());
                return target && target->pid == app.processId();
            },
            patience);
        return target && target->pid == app.processId() ? target->element : nullptr;
    }

    // The shortcut that Zindle offers here: Alt alone on KWin 5.27; KWin 6 cannot hold a lone Alt, and Zindle
    // offers Ctrl + Alt + Space there.
    static bool loneAlt() { return qEnvironmentVariable("KDE_SESSION_VERSION") == u"5"; }

    void holdShortcut()
    {
        if (!loneAlt())
            keys.down(Evdev::leftControl);
        keys.down(Evdev::leftAlt);
        if (!loneAlt())
            keys.down(Evdev::space);
    }

    void releaseShortcut()
    {
        if (!loneAlt())
            keys.up(Evdev::space);
        keys.up(Evdev::leftAlt);
        if (!loneAlt())
            keys.up(Evdev::leftControl);
    }

    // Holds the shortcut, plays the words into the microphone once the recording runs, and lets go; whether it
    // recorded.
    bool speak(const QString& words)
    {
        const QString sound = folder.filePath(QStringLiteral("speech.wav"));
        QProcess speech;
        speech.start(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), sound, words});
        EXPECT_TRUE(speech.waitForFinished(30000));
        const qsizetype since = output.size();
        holdShortcut();
        const bool recording = awaitOutput(u"Dictation phase: recording", since);
        if (recording)
            EXPECT_EQ(
                QProcess::execute(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("mic"), sound}), 0);
        releaseShortcut();
        return recording;
    }

    // Dictates the words and waits for `expected` in the field; how long the text took from the release.
    std::optional<qint64> dictate(const ElementRef& field, const QString& words, const QString& expected)
    {
        const bool recording = speak(words);
        QElapsedTimer released;
        released.start();
        EXPECT_TRUE(recording) << output.toStdString();
        QString last;
        const bool shown = runUntil(
            [&] {
                last = runTask(field->value()).value_or(QString());
                return last == expected;
            },
            patience);
        EXPECT_EQ(last, expected) << output.toStdString();
        return shown ? std::optional(released.elapsed()) : std::nullopt;
    }

    // The browsers on a page whose field has the focus; Chromium drawn on Wayland, as Firefox is in this session.
    Launch browser(bool chromium)
    {
        const QString address = pageAddress(folder.path(), QStringLiteral("<textarea autofocus></textarea>"));
        Launch launch = chromium ? chromiumLaunch(folder.path(), address) : firefoxLaunch(folder.path(), address);
        if (chromium)
            launch.arguments.prepend(QStringLiteral("--ozone-platform=wayland"));
        return launch;
    }

    QTemporaryDir folder;
    InjectedKeys keys;
    AtSpiAccessibility accessibility;
    std::unique_ptr<AtSpiRunningApps> apps;
    std::unique_ptr<X11Clipboard> clipboard;
    std::unique_ptr<X11PasteKeys> pasteKeys;
    std::unique_ptr<TextInserter> inserter;
    SecretServiceStore secrets;
    KeychainStore keychain{secrets};
    LoopbackServer server;
    QString spoken;
    QString cleaned;
    int transcriptions = 0;
    QProcess zindle;
    QProcess app;
    QString output;
};

TEST_F(WaylandDictation, aDictationLandsInNativeWaylandApps)
{
    ASSERT_TRUE(launchZindle(zindle));
    const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    ASSERT_TRUE(awaitOutput(u"Shortcut listening")) << output.toStdString();
    ASSERT_TRUE(awaitOutput(u"Credential request finished")) << output.toStdString();
    std::printf("start to a listening shortcut: %lld ms\n", static_cast<long long>(started.elapsed()));

    const struct
    {
        QString program;
        QStringList arguments;
        QString expected; // the field starts empty, or with "Hello world" and the caret before it
    } cases[] = {
        {QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), folder.filePath(QStringLiteral("note.txt"))},
            QStringLiteral("The parcel arrives tomorrow.")},
        {QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {}, QStringLiteral("The parcel arrives tomorrow.Hello world")},
        // Pasted: the browsers' fields do not take text through the accessibility bus.
        {browser(false).program, browser(false).arguments, QStringLiteral("The parcel arrives tomorrow.")},
        {browser(true).program, browser(true).arguments, QStringLiteral("The parcel arrives tomorrow.")},
    };
    // The user's own clipboard, which a paste borrows and gives back.
    const std::unique_ptr<DataControlClipboard> users = DataControlClipboard::create();
    ASSERT_TRUE(users) << "the compositor offers no data-control";
    for (const auto& item : cases) {
        SCOPED_TRACE(item.program.toStdString());
        ASSERT_TRUE(users->setText(QStringLiteral("the user's words")));
        const ElementRef field = openApp(item.program, item.arguments);
        ASSERT_TRUE(field) << inserter->captureDiagnostic().toStdString();
        spoken = QStringLiteral("um the parcel arrives tomorrow");
        cleaned = QStringLiteral("The parcel arrives tomorrow.");
        const std::optional<qint64> took = dictate(field, QStringLiteral("the parcel arrives tomorrow"), item.expected);
        if (took)
            std::printf("%s: release to text %lld ms\n", qPrintable(item.program), static_cast<long long>(*took));
        EXPECT_TRUE(runUntil([&] { return users->text() == QStringLiteral("the user's words"); }, patience))
            << users->text().toStdString();
        app.kill();
        app.waitForFinished(5000);
    }
}

// The hub is an Xwayland window above the others: it comes out at the top centre while the shortcut is held, and
// the app that was in front keeps the focus.
TEST_F(WaylandDictation, theHubShowsAtTheTopCentreWithoutTakingTheFocus)
{
    ASSERT_TRUE(launchZindle(zindle));
    ASSERT_TRUE(awaitOutput(u"Credential request finished")) << output.toStdString();
    const ElementRef field = openApp(
        QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), folder.filePath(QStringLiteral("note.txt"))});
    ASSERT_TRUE(field) << inserter->captureDiagnostic().toStdString();
    const QImage before = screenshot();
    if (before.isNull() && !loneAlt())
        GTEST_SKIP() << "KWin 6 takes no screenshots here: it draws without a GPU";
    ASSERT_FALSE(before.isNull());
    // The band where the hub comes out; the main window below it shows the recording too.
    constexpr int topRows = 40;

    const qsizetype since = output.size();
    holdShortcut();
    ASSERT_TRUE(awaitOutput(u"Dictation phase: recording", since)) << output.toStdString();
    QRect hub;
    QImage during;
    runUntil([&] {
        during = screenshot();
        hub = changedArea(before, during, topRows);
        return hub.width() >= 20 && hub.height() >= 10;
    });
    const std::optional<RunningApp> front = apps->frontmost();
    releaseShortcut();
    if (const QString saved = qEnvironmentVariable("WAYLAND_SCREENSHOTS"); !saved.isEmpty())
        during.save(saved + QStringLiteral("/hub.png"));

    ASSERT_GE(hub.height(), 10) << "the hub did not come out";
    EXPECT_NEAR(hub.center().x(), before.width() / 2, 4) << hub.x() << "," << hub.y() << " " << hub.width();
    EXPECT_LT(hub.top(), 8);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, app.processId()) << "the hub took the focus";
}

// The guards ask the accessibility bus as on X11: a password field in front hears nothing, and a terminal drawn on
// Wayland takes one line, never several.
TEST_F(WaylandDictation, aPasswordFieldHearsNothingAndATerminalTakesOneLine)
{
    ASSERT_TRUE(launchZindle(zindle));
    ASSERT_TRUE(awaitOutput(u"Shortcut listening")) << output.toStdString();
    ASSERT_TRUE(awaitOutput(u"Credential request finished")) << output.toStdString();
    app.start(QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {QStringLiteral("password")});
    ElementRef password;
    runUntil(
        [&] {
            password = runTask(inserter->focusedElement());
            return password && runTask(password->pid()) == app.processId() && runTask(inserter->isSecure(password));
        },
        patience);
    ASSERT_TRUE(password) << inserter->focusDiagnostic().toStdString();
    spoken = cleaned = QStringLiteral("my secret");
    qsizetype since = output.size();
    holdShortcut();
    EXPECT_TRUE(awaitOutput(u"Dictation phase: idle", since)) << output.toStdString();
    releaseShortcut();
    EXPECT_LT(output.indexOf(u"Dictation phase: recording", since), 0) << output.toStdString();
    EXPECT_EQ(transcriptions, 0);
    EXPECT_EQ(runTask(password->value()).value_or(QString()), QString());
    app.kill();
    app.waitForFinished(5000);

    const QString line = folder.filePath(QStringLiteral("line"));
    const ElementRef terminal = openApp(QStringLiteral("xfce4-terminal"),
        {QStringLiteral("--disable-server"), QStringLiteral("-x"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("read line; printf %s \"$line\" > '%1'; sleep 60").arg(line)});
    ASSERT_TRUE(terminal) << inserter->captureDiagnostic().toStdString();
    EXPECT_EQ(runTask(terminal->role()), AccessibleRole::terminal);
    spoken = cleaned = QStringLiteral("echo one\necho two");
    since = output.size();
    EXPECT_TRUE(speak(QStringLiteral("echo one, echo two"))) << output.toStdString();
    // Held back for the user to copy.
    EXPECT_TRUE(awaitOutput(u"Dictation phase: recovery", since)) << output.toStdString();
    spoken = QStringLiteral("echo three");
    cleaned = QStringLiteral("echo three");
    since = output.size();
    EXPECT_TRUE(speak(QStringLiteral("echo three"))) << output.toStdString();
    EXPECT_TRUE(awaitOutput(u"Dictation phase: complete", since)) << output.toStdString();
    // Nothing of the two lines reached the shell: the first line it reads is the one pasted after them.
    keys.down(Evdev::enter);
    keys.up(Evdev::enter);
    QString read;
    runUntil(
        [&] {
            QFile written(line);
            read = written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
            return !read.isEmpty();
        },
        patience);
    EXPECT_EQ(read, QStringLiteral("echo three")) << output.toStdString();
}

} // namespace
