// Insertion on the Wayland desktops of today, through their portals, on a private session of each (GNOME 48, KDE
// Plasma 6 and 5.27): the remote desktop session that types the paste keys, asked for once, the clipboard it lends
// and gives back, and the text that lands exactly in the desktop's own toolkit (GTK 4), in Qt 6 and in mousepad,
// through the accessibility bus or a paste. The desktop's consent dialog is answered from the keyboard, as a user
// would answer it, and only the first session may show it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "Insertion/TextInserter.h"
#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/Secrets/SecretServiceStore.h"
#include "Linux/Wayland/AtSpiRunningApps.h"
#include "Linux/Wayland/DataControlClipboard.h"
#include "Linux/Wayland/PortalClipboard.h"
#include "Linux/Wayland/PortalPasteKeys.h"
#include "Linux/Wayland/RemoteDesktopSession.h"
#include "Linux/Wayland/WaylandKeymap.h"
#include "Linux/Wayland/WaylandSession.h"

#include "Desktop/SessionRoot.h"
#include "Doubles/RunLoop.h"

// After Qt's headers: Xlib's macros would break them.
#include "Linux/X11/X11Clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace zindle;
using namespace zindle::testing;

namespace {

constexpr auto patience = 60s;

// The test plays Zindle, whose windows and own clipboard are Xwayland's: set before the application object exists.
// The apps it starts are drawn on Wayland.
const bool onXwayland = [] {
    useXwaylandWindows();
    return true;
}();

QProcessEnvironment waylandApps()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    return environment;
}
const QString service = QStringLiteral("com.tarnwick.mac.tests");

bool onGnome()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP") == QLatin1String("GNOME");
}

// Keys typed on the GNOME session, kernel codes, one command a line ("tap 15", "down 29").
void typeKeys(const QStringList& commands)
{
    const int keys = ::open(qPrintable(qEnvironmentVariable("DESKTOP_KEYS")), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(keys, 0) << "no key typist on this session";
    const QByteArray lines = commands.join(u'\n').toUtf8() + '\n';
    EXPECT_EQ(::write(keys, lines.constData(), size_t(lines.size())), lines.size());
    ::close(keys);
}

// The kernel code of the key that types the letter in the session's layout: US, or Dvorak where the test runs
// under it.
QString keyOf(char letter)
{
    const bool dvorak = qEnvironmentVariable("ZINDLE_TEST_LAYOUT") == QLatin1String("dvorak");
    switch (letter) {
    case 'a':
        return QStringLiteral("30");
    case 'c':
        return dvorak ? QStringLiteral("23") : QStringLiteral("46");
    default: // 'v'
        return dvorak ? QStringLiteral("52") : QStringLiteral("47");
    }
}

class PortalInsertion : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (QProcess* process : {&app, &copier}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        inserter.reset();
        settle();
    }

    // A remote desktop session, once the desktop has settled it; where the desktop asks (GNOME), `answer` is how the
    // user answers: "share" or "refuse". Whether the dialog came and was answered.
    bool startRemoteDesktop(const QString& keyringService, const QString& answer)
    {
        grantRemoteDesktopOnPlasma();
        const bool withClipboard = !DataControlClipboard::create() && PortalClipboard::isOffered();
        remote = std::make_shared<RemoteDesktopSession>(secrets, keyringService, withClipboard);
        QProcess answerer;
        if (onGnome()) {
            const QString script = copyIntoSession(QStringLiteral(ZINDLE_ANSWER_CONSENT_SCRIPT));
            answerer.start(qEnvironmentVariable("DESKTOP_INROOT"), {QStringLiteral("python3"), script, answer});
        }
        runTask(remote->ready(), patience);
        EXPECT_NE(remote->state(), RemoteDesktopSession::State::starting);
        // No dialog may come when the keyring held the desktop's token.
        runUntil([&] { return answerer.state() == QProcess::NotRunning; }, 2s);
        const bool answered = onGnome() && answerer.state() == QProcess::NotRunning && answerer.exitCode() == 0;
        answerer.kill();
        answerer.waitForFinished(5000);
        return answered;
    }

    void makeInserter()
    {
        apps = AtSpiRunningApps::create();
        ASSERT_TRUE(apps) << "no accessibility bus";
        clipboard = DataControlClipboard::create();
        const bool throughSession = !clipboard;
        if (throughSession)
            clipboard = std::make_unique<PortalClipboard>(remote, X11Clipboard::create());
        keys = std::make_unique<PortalPasteKeys>(
            remote, WaylandKeymap::connect(), [] { return std::uint64_t(0); },
            [this] { return apps->frontmost().value_or(RunningApp{}).pid; }, throughSession);
        inserter = std::make_unique<TextInserter>(TextInserter::Services{accessibility, *apps, *clipboard, *keys});
    }

    // Starts `program` in `process` and waits until its focused field is the insertion's target.
    std::optional<InsertionTarget> open(QProcess& process, const QString& program, const QStringList& arguments)
    {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.setProcessEnvironment(waylandApps());
        process.start(program, arguments);
        std::optional<InsertionTarget> target;
        runUntil(
            [&] {
                target = runTask(inserter->capture());
                return target && isProcess(process, target->pid);
            },
            patience);
        return target && isProcess(process, target->pid) ? target : std::nullopt;
    }

    static QStringList gtkField(const QStringList& arguments)
    {
        return QStringList{QStringLiteral("python3"), copyIntoSession(QStringLiteral(ZINDLE_GTK_FIELD_SCRIPT))} +
            arguments;
    }

    // The user's own copy: from another app's field on GNOME (select all, copy), from a copying tool elsewhere.
    void userCopies(const QString& words)
    {
        if (onGnome()) {
            const auto target = open(copier, qEnvironmentVariable("DESKTOP_INROOT"), gtkField({words}));
            ASSERT_TRUE(target) << inserter->captureDiagnostic().toStdString();
            typeKeys({QStringLiteral("down 29"), QStringLiteral("tap ") + keyOf('a'),
                QStringLiteral("tap ") + keyOf('c'), QStringLiteral("up 29")});
        } else {
            // Another process: one of ours would have to serve the text while this one waits for it.
            ASSERT_EQ(QProcess::execute(QStringLiteral("wl-copy"), {words}), 0);
        }
        EXPECT_TRUE(runUntil([&] { return clipboard->text() == words; }, patience)) << clipboard->text().toStdString();
    }

    // The user pastes into a fresh Qt field, whose text then starts with the words.
    void userPastes(const QString& words)
    {
        const std::optional<InsertionTarget> target = open(app, QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {});
        ASSERT_TRUE(target) << inserter->captureDiagnostic().toStdString();
        typeKeys({QStringLiteral("down 29"), QStringLiteral("tap ") + keyOf('v'), QStringLiteral("up 29")});
        QString value;
        EXPECT_TRUE(runUntil(
            [&] {
                value = runTask(target->element->value()).value_or(QString());
                return value == words + QStringLiteral("Hello world");
            },
            patience))
            << value.toStdString();
    }

    QTemporaryDir folder;
    SecretServiceStore secrets;
    std::shared_ptr<RemoteDesktopSession> remote;
    AtSpiAccessibility accessibility;
    std::unique_ptr<AtSpiRunningApps> apps;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<PortalPasteKeys> keys;
    std::unique_ptr<TextInserter> inserter;
    QProcess copier;
    QProcess app;
};

// The first session may ask; the token it leaves in the keyring opens the next one without a word.
TEST_F(PortalInsertion, theDesktopAsksOnceAndTheNextSessionOpensWithItsToken)
{
    const bool asked = startRemoteDesktop(service, QStringLiteral("share"));
    EXPECT_EQ(remote->state(), RemoteDesktopSession::State::started);
    if (onGnome())
        EXPECT_TRUE(asked);
    std::optional<QByteArray> token;
    // Kept on the keyring's own thread, soon after the start.
    runUntil([&] { return bool(token = secrets.read(service, RemoteDesktopSession::tokenAccount, false)); }, 5s);
    remote.reset();
    if (!token) {
        // A portal of the first version keeps no grant, and asks no one.
        GTEST_SKIP() << "the desktop hands out no restore token";
    }
    EXPECT_FALSE(startRemoteDesktop(service, {})) << "the desktop asked again";
    EXPECT_EQ(remote->state(), RemoteDesktopSession::State::started);
    // Closed after use, it opens again with the token that the last start left, in a few milliseconds.
    remote->close();
    EXPECT_EQ(remote->state(), RemoteDesktopSession::State::closed);
    QElapsedTimer reopening;
    reopening.start();
    EXPECT_EQ(runTask(remote->ready(), patience), RemoteDesktopSession::State::started);
    std::printf("a closed session opened again in %lld ms\n", static_cast<long long>(reopening.elapsed()));
    EXPECT_EQ(remote->clipboardEnabled(), PortalClipboard::isOffered() && !DataControlClipboard::create());
}

// Each app takes one dictation exactly, through the accessibility bus where its field takes an edit and through a
// paste where Zindle chooses one; the user's clipboard is theirs again afterwards, as a paste of theirs shows.
TEST_F(PortalInsertion, aDictationLandsExactlyInEachAppAndTheClipboardIsGivenBack)
{
    startRemoteDesktop(service, QStringLiteral("share"));
    ASSERT_EQ(remote->state(), RemoteDesktopSession::State::started);
    makeInserter();
    ASSERT_NO_FATAL_FAILURE(userCopies(QStringLiteral("the user's words")));
    const QString inroot = qEnvironmentVariable("DESKTOP_INROOT");
    const struct
    {
        QString name;
        QString program;
        QStringList arguments;
        bool paste;
        QString expected; // the field starts empty, or with "Hello world" and the caret before it
    } cases[] = {
        {QStringLiteral("GTK 4"), inroot, gtkField({}), false, QStringLiteral("The parcel arrives tomorrow.")},
        {QStringLiteral("GTK 4, pasted"), inroot, gtkField({}), true, QStringLiteral("The parcel arrives tomorrow.")},
        {QStringLiteral("Qt 6"), QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {}, false,
            QStringLiteral("The parcel arrives tomorrow.Hello world")},
        {QStringLiteral("Qt 6, pasted"), QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {}, true,
            QStringLiteral("The parcel arrives tomorrow.Hello world")},
        {QStringLiteral("mousepad"), QStringLiteral("mousepad"),
            {QStringLiteral("--disable-server"), folder.filePath(QStringLiteral("note.txt"))}, false,
            QStringLiteral("The parcel arrives tomorrow.")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name.toStdString());
        if (inroot.isEmpty() && item.program.isEmpty())
            continue; // a session without a root of its own has no GTK 4
        std::optional<InsertionTarget> target = open(app, item.program, item.arguments);
        ASSERT_TRUE(target) << inserter->captureDiagnostic().toStdString();
        target->prefersPaste = item.paste;
        QElapsedTimer took;
        took.start();
        const InsertionResult result =
            runTask(inserter->insert(QStringLiteral("The parcel arrives tomorrow."), target));
        QString value;
        EXPECT_TRUE(runUntil(
            [&] {
                value = runTask(target->element->value()).value_or(QString());
                return value == item.expected;
            },
            patience))
            << value.toStdString() << " / " << result.message.toStdString();
        std::printf("%s: insertion to text %lld ms\n", qPrintable(item.name), static_cast<long long>(took.elapsed()));
        EXPECT_TRUE(result.delivered || result.pasteUnconfirmed) << result.message.toStdString();
        if (!item.paste)
            EXPECT_TRUE(result.delivered) << result.message.toStdString();
        EXPECT_TRUE(runUntil([&] { return !inserter->clipboardLeased(); }, patience));
        EXPECT_EQ(clipboard->text(), QStringLiteral("the user's words"));
        app.kill();
        app.waitForFinished(5000);
    }
    // The user pastes what they copied, as if Zindle had never borrowed the clipboard.
    if (onGnome()) {
        userPastes(QStringLiteral("the user's words"));
    } else {
        QProcess paste;
        paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
        // The clipboard given back is served from this process, while the loop runs.
        ASSERT_TRUE(runUntil([&] { return paste.state() == QProcess::NotRunning; }, patience));
        EXPECT_EQ(QString::fromUtf8(paste.readAllStandardOutput()), QStringLiteral("the user's words"));
    }
}

// Where the user says no, a paste says so, and the text is left to copy.
TEST_F(PortalInsertion, aRefusedConsentIsSaidAndTheTextLeftToCopy)
{
    if (!onGnome())
        GTEST_SKIP() << "only GNOME asks here";
    // A keyring entry of its own, which no earlier yes filled; the dialog closed with Escape.
    EXPECT_TRUE(startRemoteDesktop(service + QStringLiteral(".refused"), QStringLiteral("refuse")));
    EXPECT_EQ(remote->state(), RemoteDesktopSession::State::refused);
    makeInserter();
    std::optional<InsertionTarget> target = open(app, QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {});
    ASSERT_TRUE(target) << inserter->captureDiagnostic().toStdString();
    target->prefersPaste = true;
    const InsertionResult result = runTask(inserter->insert(QStringLiteral("The parcel arrives tomorrow."), target));
    EXPECT_FALSE(result.delivered);
    EXPECT_EQ(result.message,
        QStringLiteral("The desktop didn't allow Zindle to type the paste keys. Your dictation is ready to copy."));
    EXPECT_EQ(runTask(target->element->value()).value_or(QString()), QStringLiteral("Hello world"));
}

// GNOME tells a session of the clipboard's owner only once it has started: a copy made before comes back all the same.
TEST_F(PortalInsertion, aCopyMadeBeforeTheSessionComesBackToo)
{
    if (!onGnome())
        GTEST_SKIP() << "only the clipboard portal learns of the owner at the session's start";
    apps = AtSpiRunningApps::create();
    ASSERT_TRUE(apps) << "no accessibility bus";
    copier.setStandardOutputFile(QProcess::nullDevice());
    copier.setStandardErrorFile(QProcess::nullDevice());
    copier.setProcessEnvironment(waylandApps());
    copier.start(qEnvironmentVariable("DESKTOP_INROOT"), gtkField({QStringLiteral("copied before")}));
    ASSERT_TRUE(runUntil([&] { return isProcess(copier, apps->frontmost().value_or(RunningApp{}).pid); }, patience));
    const std::unique_ptr<X11Clipboard> xwayland = X11Clipboard::create();
    // Again until it took: the window may show before its field has the keys.
    QElapsedTimer lastCopy;
    ASSERT_TRUE(runUntil(
        [&] {
            if (!lastCopy.isValid() || lastCopy.elapsed() > 500) {
                typeKeys({QStringLiteral("down 29"), QStringLiteral("tap ") + keyOf('a'),
                    QStringLiteral("tap ") + keyOf('c'), QStringLiteral("up 29")});
                lastCopy.start();
            }
            return xwayland->text() == QStringLiteral("copied before");
        },
        patience));

    startRemoteDesktop(service, QStringLiteral("share"));
    ASSERT_EQ(remote->state(), RemoteDesktopSession::State::started);
    makeInserter();
    std::optional<InsertionTarget> target = open(app, QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {});
    ASSERT_TRUE(target) << inserter->captureDiagnostic().toStdString();
    target->prefersPaste = true;
    runTask(inserter->insert(QStringLiteral("The parcel arrives tomorrow."), target));
    EXPECT_TRUE(runUntil(
        [&] { return runTask(target->element->value()) == QStringLiteral("The parcel arrives tomorrow.Hello world"); },
        patience));
    EXPECT_TRUE(runUntil([&] { return !inserter->clipboardLeased(); }, patience));
    app.kill();
    app.waitForFinished(5000);
    userPastes(QStringLiteral("copied before"));
}

// A paste over an app that hangs while it holds the clipboard lands, and the formats that could not be read are
// not given back. Through the clipboard portal, which reads one format at a time, the app is asked for one of them
// only: once that read has gone unanswered, it is asked for none of the others.
TEST_F(PortalInsertion, aPasteOverAHungClipboardOwnerLandsAndGivesBackNoneOfItsFormats)
{
    if (!onGnome())
        GTEST_SKIP() << "only the GNOME session here runs the owner in its root and types the key it copies at";
    startRemoteDesktop(service, QStringLiteral("share"));
    ASSERT_EQ(remote->state(), RemoteDesktopSession::State::started);
    makeInserter();
    // Neither plain text nor an image, which the desktop itself reads of each new owner to keep (and a Qt field its
    // text, to know whether it could paste).
    const QStringList formats{QStringLiteral("text/html"), QStringLiteral("application/rtf"),
        QStringLiteral("application/x-silent-owner"), QStringLiteral("application/x-silent-owner-note")};
    copier.setStandardErrorFile(QProcess::nullDevice());
    copier.setProcessEnvironment(waylandApps());
    copier.start(qEnvironmentVariable("DESKTOP_INROOT"),
        QStringList{QStringLiteral("python3"), copyIntoSession(QStringLiteral(ZINDLE_SILENT_OWNER_SCRIPT))} + formats);
    ASSERT_TRUE(runUntil([&] { return isProcess(copier, apps->frontmost().value_or(RunningApp{}).pid); }, patience));
    // It takes the clipboard at a key (Shift), again until the desktop tells of it.
    QElapsedTimer lastKey;
    ASSERT_TRUE(runUntil(
        [&] {
            if (!lastKey.isValid() || lastKey.elapsed() > 500) {
                typeKeys({QStringLiteral("tap 42")});
                lastKey.start();
            }
            const QStringList offered = clipboard->types();
            return std::ranges::all_of(formats, [&](const QString& type) { return offered.contains(type); });
        },
        patience))
        << clipboard->types().join(u' ').toStdString();

    std::optional<InsertionTarget> target = open(app, QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM), {});
    ASSERT_TRUE(target) << inserter->captureDiagnostic().toStdString();
    target->prefersPaste = true;
    const InsertionResult result = runTask(inserter->insert(QStringLiteral("The parcel arrives tomorrow."), target));
    QString value;
    EXPECT_TRUE(runUntil(
        [&] {
            value = runTask(target->element->value()).value_or(QString());
            return value == QStringLiteral("The parcel arrives tomorrow.Hello world");
        },
        patience))
        << value.toStdString() << " / " << result.message.toStdString();
    EXPECT_TRUE(runUntil([&] { return !inserter->clipboardLeased(); }, patience));
    // What could not be read is not given back as if it had been, empty under the owner's names.
    const QStringList givenBack = clipboard->types();
    EXPECT_TRUE(std::ranges::none_of(formats, [&](const QString& type) { return givenBack.contains(type); }))
        << givenBack.join(u' ').toStdString();
    // Each request is a line of the owner's, printed as it came, before Zindle's text took the clipboard.
    QByteArray asked;
    EXPECT_TRUE(runUntil([&] { return asked.append(copier.readAllStandardOutput()).contains("asked "); }, patience));
    EXPECT_EQ(asked.count("asked "), 1) << asked.toStdString();
}

// The guard asks the accessibility bus: a password field of either toolkit in front is seen as one.
TEST_F(PortalInsertion, aPasswordFieldIsSeenAsOne)
{
    startRemoteDesktop(service, QStringLiteral("share"));
    ASSERT_EQ(remote->state(), RemoteDesktopSession::State::started);
    makeInserter();
    const QString inroot = qEnvironmentVariable("DESKTOP_INROOT");
    QStringList programs{QStringLiteral(ZINDLE_TEXT_FIELD_PROGRAM)};
    if (!inroot.isEmpty())
        programs.append(inroot);
    for (const QString& program : programs) {
        SCOPED_TRACE(program.toStdString());
        app.setStandardOutputFile(QProcess::nullDevice());
        app.setStandardErrorFile(QProcess::nullDevice());
        app.setProcessEnvironment(waylandApps());
        app.start(program,
            program == inroot ? gtkField({QStringLiteral("password")}) : QStringList{QStringLiteral("password")});
        EXPECT_TRUE(runUntil(
            [&] {
                const ElementRef focused = runTask(inserter->focusedElement());
                return focused && isProcess(app, runTask(focused->pid()).value_or(0)) &&
                    runTask(inserter->passwordFieldFocused());
            },
            patience))
            << inserter->focusDiagnostic().toStdString();
        app.kill();
        app.waitForFinished(5000);
    }
}

} // namespace
