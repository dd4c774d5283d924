// The real program on a private session of each Wayland desktop (KWin 5.27, KDE Plasma 6, GNOME 48): Zindle started
// with its own cloud key, a native Wayland app in front, the shortcut that Zindle offers there (Alt alone on 5.27,
// Ctrl + Alt + Space where a lone modifier cannot be held) held inside the compositor while speech plays into the
// virtual microphone. A loopback server plays the cloud's recogniser and cleanup; the cleaned text must stand in the
// app's field, found and read back through the accessibility bus. GNOME's own windows that ask the user (for the
// shortcut, and for the remote desktop that types the paste keys) are answered through the accessibility bus, as a
// user would answer them, each once. The times from the start to a working shortcut and from the release to the text
// are printed for comparison with X11.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>

#include "Insertion/TextInserter.h"
#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/Secrets/SecretServiceStore.h"
#include "Linux/Wayland/AtSpiRunningApps.h"
#include "Linux/Wayland/DataControlClipboard.h"
#include "Linux/Wayland/RemoteDesktopSession.h"
#include "Storage/KeychainStore.h"
#include "Storage/SettingsFile.h"

#include "CompositorKeys.h"
#include "Desktop/Browsers.h"
#include "Desktop/SessionRoot.h"
#include "Desktop/ZindleProcess.h"
#include "Desktop/ZindleProgram.h"
#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"
#include "InjectedKeys.h"

// After Qt's headers: Xlib's macros would break them.
#include "Linux/X11/X11Clipboard.h"
#include "Linux/X11/X11PasteKeys.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cstdio>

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

bool onGnome()
{
    return sessionDesktop() == SessionDesktop::gnome;
}

// Where the X server shows the showing window of that process that no window manager places (the hub), and the size
// of the X screen, which Xwayland makes the size of the output.
struct XPlacement
{
    QRect window;
    QSize screen;
};

std::optional<XPlacement> unmanagedWindowOf(qint64 pid)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window rootAgain = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::optional<XPlacement> found;
    XQueryTree(display, root, &rootAgain, &parent, &children, &count);
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
            !attributes.override_redirect)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                &data) == Success &&
            data && items == 1 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid)
            found = XPlacement{QRect(attributes.x, attributes.y, attributes.width, attributes.height),
                QSize(DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)))};
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    XCloseDisplay(display);
    return found;
}

// The remote desktop sessions that the desktop's portal holds for Zindle's paste keys now.
int pasteSessions()
{
    const QString root = QStringLiteral("/org/freedesktop/portal/desktop/session");
    const auto children = [](const QString& path) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), path,
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        const QString xml =
            QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).arguments().value(0).toString();
        QStringList names;
        for (qsizetype at = xml.indexOf(u"<node name=\""); at >= 0; at = xml.indexOf(u"<node name=\"", at + 1))
            names.append(xml.mid(at + 12, xml.indexOf(u'"', at + 12) - at - 12));
        return names;
    };
    int sessions = 0;
    for (const QString& client : children(root)) {
        for (const QString& session : children(root + u'/' + client))
            sessions += session.startsWith(QStringLiteral("zindlepaste"));
    }
    return sessions;
}

struct App
{
    QString program;
    QStringList arguments;
};

// The desktop's own toolkit, where the session runs from a root that has it.
std::optional<App> gtkField(const QStringList& arguments)
{
    const QString inroot = qEnvironmentVariable("DESKTOP_INROOT");
    if (inroot.isEmpty())
        return std::nullopt;
    return App{inroot,
        QStringList{QStringLiteral("python3"), copyIntoSession(QStringLiteral(ZINDLE_GTK_FIELD_SCRIPT))} + arguments};
}

class WaylandDictation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(keys.failure(), QString());
        installDesktopEntry();
        grantRemoteDesktopOnPlasma();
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
        for (QProcess* process : {&zindle, &app, &copier, &answerer}) {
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

    // Starts Zindle and waits until its shortcut listens, answering GNOME's request for it as a user would; how long
    // that took from the start.
    qint64 startZindle()
    {
        // The remote desktop session opens at the first paste, where GNOME asks for it, once.
        answerConsentFromNowOn();
        QElapsedTimer started;
        started.start();
        EXPECT_TRUE(launchZindle(zindle));
        bool answered = false;
        EXPECT_TRUE(runUntil(
            [&] {
                if (output.contains(u"Shortcut listening"))
                    return true;
                if (onGnome() && !answered)
                    answered = answerShortcutRequest(accessibility, 100ms);
                return false;
            },
            patience))
            << output.toStdString();
        const qint64 listening = started.elapsed();
        EXPECT_TRUE(awaitOutput(u"Credential request finished")) << output.toStdString();
        return listening;
    }

    // Starts the app and waits until its focused field is the dictation's target.
    ElementRef openApp(QProcess& process, const App& which)
    {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(which.program, which.arguments);
        std::optional<InsertionTarget> target;
        runUntil(
            [&] {
                target = runTask(inserter->capture());
                return target && isProcess(process, target->pid);
            },
            patience);
        return target && isProcess(process, target->pid) ? target->element : nullptr;
    }

    // The shortcut that Zindle offers on this desktop, pressed and let go as a user does: the key last down goes
    // up first.
    void holdShortcut()
    {
        if (sessionDesktop() == SessionDesktop::plasma5)
            return keys.down(Evdev::leftAlt);
        keys.down(Evdev::leftControl);
        keys.down(Evdev::leftAlt);
        keys.down(Evdev::space);
    }
    void releaseShortcut()
    {
        if (sessionDesktop() == SessionDesktop::plasma5)
            return keys.up(Evdev::leftAlt);
        keys.up(Evdev::space);
        keys.up(Evdev::leftAlt);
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

    // The user copies the words: with a copying tool where the compositor lets one take the clipboard, from another
    // app's field on GNOME (select all, copy), an app that stays to serve them.
    void userCopies(const QString& words)
    {
        if (!onGnome()) {
            const std::unique_ptr<DataControlClipboard> users = DataControlClipboard::create();
            ASSERT_TRUE(users) << "the compositor offers no data-control";
            ASSERT_EQ(QProcess::execute(QStringLiteral("wl-copy"), {words}), 0);
        } else {
            ASSERT_TRUE(openApp(copier, *gtkField({words}))) << inserter->captureDiagnostic().toStdString();
            QFile pipe(qEnvironmentVariable("DESKTOP_KEYS"));
            ASSERT_TRUE(pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            pipe.write("down 29\ntap 30\ntap 46\nup 29\n");
        }
        EXPECT_TRUE(runUntil([&] { return userClipboard() == words; }, patience)) << userClipboard().toStdString();
    }

    // What the user pastes now: the compositor's own clipboard, read by another process; on GNOME, which lets no
    // such process read it, through Xwayland's, which it keeps in step.
    QString userClipboard()
    {
        if (onGnome())
            return clipboard->text();
        QProcess paste;
        paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
        runUntil([&] { return paste.state() == QProcess::NotRunning; }, 10s);
        return QString::fromUtf8(paste.readAllStandardOutput());
    }

    // Answers GNOME's window that asks whether Zindle may type keys (the paste), from now on, if it comes; the
    // window comes only where the keyring holds no token of an earlier yes.
    void answerConsentFromNowOn()
    {
        if (!onGnome())
            return;
        hadToken = bool(secrets.read(KeychainStore::standardService(), RemoteDesktopSession::tokenAccount, false));
        answerer.start(qEnvironmentVariable("DESKTOP_INROOT"),
            {QStringLiteral("python3"), copyIntoSession(QStringLiteral(ZINDLE_ANSWER_CONSENT_SCRIPT)),
                QStringLiteral("share")});
    }
    bool consentAnswered()
    {
        runUntil([&] { return answerer.state() == QProcess::NotRunning; }, patience);
        return answerer.exitStatus() == QProcess::NormalExit && answerer.exitCode() == 0;
    }

    // The browsers on a page whose field has the focus; Chromium drawn on Wayland, as Firefox is in this session.
    App browser(bool chromium)
    {
        const QString address = pageAddress(folder.path(), QStringLiteral("<textarea autofocus></textarea>"));
        Launch launch = chromium ? chromiumLaunch(folder.path(), address) : firefoxLaunch(folder.path(), address);
        if (chromium)
            launch.arguments.prepend(QStringLiteral("--ozone-platform=wayland"));
        return {launch.program, launch.arguments};
    }

    QTemporaryDir folder;
    CompositorKeys keys;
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
    QProcess copier;
    QProcess answerer;
    bool hadToken = false;
    QString output;
};

// Each app takes one dictation exactly; the user's clipboard is theirs again after each. The first paste (the
// browsers') is the first time that Zindle needs the desktop to type keys: no remote desktop session is open before
// it, and GNOME asks for it then, once. Where the clipboard does not go through the session (KDE Plasma), none is
// open for long after it; on GNOME it stays, serving the clipboard given back.
TEST_F(WaylandDictation, aDictationLandsExactlyInEachAppAndTheClipboardIsGivenBack)
{
    const qint64 listening = startZindle();
    std::printf("%s: start to a listening shortcut %lld ms\n", sessionName(), static_cast<long long>(listening));
    ASSERT_NO_FATAL_FAILURE(userCopies(QStringLiteral("the user's words")));

    const auto words = QStringLiteral("The parcel arrives tomorrow.");
    struct Case
    {
        QString name;
        std::optional<App> app;
        QString expected; // the field starts empty, or with "Hello world" and the caret before it
        bool pasted;
    };
    const Case cases[] = {
        {QStringLiteral("GTK 4"), gtkField({}), words, false},
        {QStringLiteral("Qt 6"), App{QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {}}, words + u"Hello world"_s, false},
        {QStringLiteral("mousepad"),
            App{QStringLiteral("mousepad"),
                {QStringLiteral("--disable-server"), folder.filePath(QStringLiteral("note.txt"))}},
            words, false},
        // Pasted: the browsers' fields do not take text through the accessibility bus.
        {QStringLiteral("Firefox"), browser(false), words, true},
        {QStringLiteral("Chromium"), browser(true), words, true},
    };
    bool pastedBefore = false;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name.toStdString());
        if (!item.app)
            continue; // a session without a root of its own has no GTK 4
        const ElementRef field = openApp(app, *item.app);
        ASSERT_TRUE(field) << inserter->captureDiagnostic().toStdString();
        if (item.pasted && !pastedBefore)
            EXPECT_EQ(pasteSessions(), 0) << "a remote desktop session opened before a paste needed it";
        spoken = QStringLiteral("um the parcel arrives tomorrow");
        cleaned = words;
        const std::optional<qint64> took = dictate(field, QStringLiteral("the parcel arrives tomorrow"), item.expected);
        if (took)
            std::printf("%s, %s: release to text %lld ms\n", sessionName(), qPrintable(item.name),
                static_cast<long long>(*took));
        pastedBefore = pastedBefore || item.pasted;
        EXPECT_TRUE(runUntil([&] { return userClipboard() == QStringLiteral("the user's words"); }, patience))
            << userClipboard().toStdString();
        app.kill();
        app.waitForFinished(5000);
    }
    if (onGnome() && !hadToken)
        EXPECT_TRUE(consentAnswered()) << "GNOME did not ask for the remote desktop";
    // The remote desktop session, and the desktop's sign that something may type, goes once the paste is done; the
    // second paste's opened with the token that the first left, without a word.
    if (!onGnome())
        EXPECT_TRUE(runUntil([] { return pasteSessions() == 0; }, patience)) << pasteSessions();
    // KWin 5.27's portal hands out no token, and asks no one.
    if (sessionDesktop() == SessionDesktop::plasma6)
        EXPECT_LE(output.count(u"without a restore token"), 1) << output.toStdString();
    for (const QString& line : output.split(u'\n')) {
        if (line.contains(u"Remote desktop session started"))
            std::printf("%s: %s\n", sessionName(), qPrintable(line));
    }
}

// The hub is an Xwayland window that no window manager places: it comes out at the top centre of the output while
// the shortcut is held, and the app that was in front keeps the focus.
TEST_F(WaylandDictation, theHubShowsAtTheTopCentreWithoutTakingTheFocus)
{
    startZindle();
    const ElementRef field = openApp(app,
        App{QStringLiteral("mousepad"),
            {QStringLiteral("--disable-server"), folder.filePath(QStringLiteral("note.txt"))}});
    ASSERT_TRUE(field) << inserter->captureDiagnostic().toStdString();
    const qsizetype since = output.size();
    holdShortcut();
    ASSERT_TRUE(awaitOutput(u"Dictation phase: recording", since)) << output.toStdString();
    std::optional<XPlacement> hub;
    runUntil([&] {
        hub = unmanagedWindowOf(zindle.processId());
        return hub && hub->window.width() >= 20 && hub->window.height() >= 10;
    });
    const std::optional<RunningApp> front = apps->frontmost();
    releaseShortcut();

    ASSERT_TRUE(hub) << "the hub did not come out";
    EXPECT_NEAR(hub->window.center().x(), hub->screen.width() / 2, 4)
        << hub->window.x() << "," << hub->window.y() << " " << hub->window.width() << " of " << hub->screen.width();
    EXPECT_LT(hub->window.top(), 8);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, app.processId()) << "the hub took the focus";
}

// The guards ask the accessibility bus as on X11: a password field of either toolkit in front hears nothing.
TEST_F(WaylandDictation, aPasswordFieldHearsNothing)
{
    startZindle();
    const std::optional<App> fields[] = {
        App{QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {QStringLiteral("password")}},
        gtkField({QStringLiteral("password")}),
    };
    for (const std::optional<App>& field : fields) {
        if (!field)
            continue;
        SCOPED_TRACE(field->program.toStdString());
        app.setStandardOutputFile(QProcess::nullDevice());
        app.setStandardErrorFile(QProcess::nullDevice());
        app.start(field->program, field->arguments);
        ElementRef password;
        runUntil(
            [&] {
                password = runTask(inserter->focusedElement());
                return password && isProcess(app, runTask(password->pid()).value_or(0)) &&
                    runTask(inserter->isSecure(password));
            },
            patience);
        ASSERT_TRUE(password) << inserter->focusDiagnostic().toStdString();
        spoken = cleaned = QStringLiteral("my secret");
        const qsizetype since = output.size();
        holdShortcut();
        EXPECT_TRUE(awaitOutput(u"Dictation phase: idle", since)) << output.toStdString();
        releaseShortcut();
        EXPECT_LT(output.indexOf(u"Dictation phase: recording", since), 0) << output.toStdString();
        EXPECT_EQ(transcriptions, 0);
        EXPECT_EQ(runTask(password->value()).value_or(QString()), QString());
        app.kill();
        app.waitForFinished(5000);
    }
}

// A terminal drawn on Wayland takes one line, never several.
TEST_F(WaylandDictation, aTerminalTakesOneLine)
{
    startZindle();
    const QString line = folder.filePath(QStringLiteral("line"));
    const ElementRef terminal = openApp(app,
        App{QStringLiteral("xfce4-terminal"),
            {QStringLiteral("--disable-server"), QStringLiteral("-x"), QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("read line; printf %s \"$line\" > '%1'; sleep 60").arg(line)}});
    ASSERT_TRUE(terminal) << inserter->captureDiagnostic().toStdString();
    EXPECT_EQ(runTask(terminal->role()), AccessibleRole::terminal);
    spoken = cleaned = QStringLiteral("echo one\necho two");
    qsizetype since = output.size();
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
