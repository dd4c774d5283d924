// The real program on each Wayland desktop that CI starts, as a new user meets it: the shortcut it offers can be
// held there, the window says which one, the desktop's own request is answered once, and a hold ends when the keys go
// up. The time from the program's start to a shortcut that records is printed for each desktop.

#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/Secrets/SecretServiceStore.h"
#include "Storage/KeychainStore.h"
#include "Storage/SettingsFile.h"

#include "CompositorKeys.h"
#include "Desktop/ZindleProcess.h"
#include "Desktop/ZindleProgram.h"
#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"
#include "InjectedKeys.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace zindle;
using namespace zindle::testing;

namespace {

constexpr auto patience = 60s;

class ZindleShortcut : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installDesktopEntry();
        server.route("POST", u"/api/v1/audio/transcriptions", [](const LoopbackRequest&) {
            return LoopbackResponse::json(QJsonDocument(QJsonObject{{u"text"_s, u"hello"_s}}).toJson());
        });
        SettingsFile settings(SettingsFile::standardPath());
        settings.setBoolean(QLatin1StringView("onboarding.completed.v1"), true);
        settings.setString(QLatin1StringView("mode"), QStringLiteral("api"));
        settings.setString(QLatin1StringView("endpoint.openrouter"), server.url().toString(QUrl::RemovePath));
        settings.setBoolean(QLatin1StringView("soundEnabled"), false);
        settings.setBoolean(QLatin1StringView("cleanup"), false);
        keychain.write(KeychainAccount::openRouterKey, QByteArrayLiteral("sk-or-test-key"), true);
        zindle.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&zindle, &QProcess::readyReadStandardOutput, &zindle,
            [this] { output += QString::fromUtf8(zindle.readAllStandardOutput()); });
    }

    void TearDown() override
    {
        if (zindle.state() != QProcess::NotRunning) {
            zindle.kill();
            zindle.waitForFinished(5000);
        }
    }

    bool awaitOutput(QStringView line, qsizetype since = 0)
    {
        return runUntil([&] { return output.indexOf(line, since) >= 0; }, patience);
    }

    AtSpiAccessibility accessibility;
    SecretServiceStore secrets;
    KeychainStore keychain{secrets};
    LoopbackServer server;
    QProcess zindle;
    QString output;
};

TEST_F(ZindleShortcut, startsWithAShortcutThatCanBeHeldAndEndsItsHoldWhenTheKeysGoUp)
{
    CompositorKeys keys;
    ASSERT_EQ(keys.failure(), QString());
    QElapsedTimer started;
    started.start();
    ASSERT_TRUE(launchZindle(zindle));
    // GNOME asks once whether Zindle may have its shortcut, in a window of its own: in a new home, at the first start.
    bool answered = false;
    ASSERT_TRUE(runUntil(
        [&] {
            if (output.contains(u"Shortcut listening"))
                return true;
            if (sessionDesktop() == SessionDesktop::gnome && !answered)
                answered = answerShortcutRequest(accessibility, 100ms);
            return false;
        },
        patience))
        << output.toStdString();
    const qint64 listening = started.elapsed();
    if (sessionDesktop() == SessionDesktop::gnome && qEnvironmentVariableIsEmpty("DESKTOP_HOME"))
        EXPECT_TRUE(answered) << "GNOME did not ask for the shortcut";

    // Where Alt alone cannot be held, the window offers the first shortcut that can.
    const bool loneAlt = sessionDesktop() == SessionDesktop::plasma5;
    const QString hint = loneAlt ? QStringLiteral("Hold Alt in a text field. Release to insert.")
                                 : QStringLiteral("Hold Ctrl + Alt + Space in a text field. Release to insert.");
    EXPECT_TRUE(runUntil([&] { return shownElement(accessibility, zindle.processId(), hint) != nullptr; }, patience))
        << "the window does not say: " << hint.toStdString();

    qsizetype since = output.size();
    if (!loneAlt)
        keys.down(Evdev::leftControl);
    keys.down(Evdev::leftAlt);
    if (!loneAlt)
        keys.down(Evdev::space);
    ASSERT_TRUE(awaitOutput(u"Dictation phase: recording", since)) << output.toStdString();
    std::printf("%s: start to a listening shortcut %lld ms%s, to a recording %lld ms\n", sessionName(),
        static_cast<long long>(listening), answered ? " (the desktop's request answered)" : "",
        static_cast<long long>(started.elapsed()));
    runUntil([] { return false; }, 1s);
    // A modifier first: GNOME tells nothing of the release then, and the recording must end all the same.
    since = output.size();
    keys.up(loneAlt ? Evdev::leftAlt : Evdev::leftControl);
    QElapsedTimer up;
    up.start();
    EXPECT_TRUE(runUntil([&] { return output.indexOf(u"Dictation phase: ", since) >= 0; }, 2s)) << output.toStdString();
    std::printf("%s: the recording ended %lld ms after the first key went up\n", sessionName(),
        static_cast<long long>(up.elapsed()));
    if (!loneAlt) {
        keys.up(Evdev::space);
        keys.up(Evdev::leftAlt);
    }
    EXPECT_LT(output.indexOf(u"Dictation phase: recording", since), 0) << output.toStdString();
}

// Qt 6.4 died when a new input device appeared while one of its X windows was up, as the hub is on Xwayland: the
// session's first fake-input client is such a device. It arrives here while a dictation runs and the hub shows.
TEST_F(ZindleShortcut, aDeviceArrivingWhileTheHubShowsKillsNothing)
{
    if (sessionDesktop() == SessionDesktop::gnome)
        GTEST_SKIP() << "GNOME's keys come from a device that is there before any app";
    ASSERT_TRUE(launchZindle(zindle, {QStringLiteral("QT_LOGGING_RULES=qt.qpa.input.devices=true")}));
    ASSERT_TRUE(
        runUntil([&] { return pressIn(accessibility, zindle.processId(), QStringLiteral("Try dictation")); }, patience))
        << output.toStdString();
    ASSERT_TRUE(awaitOutput(u"Dictation phase: recording")) << output.toStdString();
    const qsizetype since = output.size();
    {
        InjectedKeys device;
        ASSERT_EQ(device.failure(), QString());
        runUntil([] { return false; }, 3s);
    }
    EXPECT_EQ(zindle.state(), QProcess::Running) << output.toStdString();
    // Qt set the new devices up with their masters, from the hierarchy's events, never as a device of no master.
    for (const QString& line : output.mid(since).split(u'\n')) {
        if (line.contains(QStringLiteral("register QPointingDevice")))
            EXPECT_TRUE(line.contains(QStringLiteral("seat="))) << line.toStdString();
    }
    EXPECT_TRUE(pressIn(accessibility, zindle.processId(), QStringLiteral("Finish dictation")));
    EXPECT_TRUE(awaitOutput(u"Dictation phase: ", since));
    EXPECT_TRUE(endZindle(zindle));
}

} // namespace
