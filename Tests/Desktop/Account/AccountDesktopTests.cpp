// The account in the real program on the headless desktop. Zindle starts with its backend at a loopback server
// that plays the product backend; a person opens the account page, types an e-mail address and the e-mailed code
// (a wrong one first) and sees the signed-in address. After a restart the session comes back from the real
// keyring, and signing out removes it there. Without a backend address nothing is sent. On a first start, the set-up
// sheet's practice sends what the person said to the backend's practice function, signed in or not, and shows what
// it answers. With ACCOUNT_SCREENSHOTS
// set to a folder the screen is saved there at each step; ACCOUNT_DARK=1 makes the desktop prefer the dark, and
// QT_SCALE_FACTOR=2 doubles the scale.

#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/Secrets/SecretServiceStore.h"
#include "Storage/KeychainStore.h"
#include "Storage/SettingsFile.h"

#include "DarkPortal.h"
#include "Desktop/ZindleProgram.h"
#include "Doubles/LoopbackBackend.h"
#include "Doubles/RunLoop.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

const QString signInCode = QStringLiteral("Sign-in code");
const QString emailField = QStringLiteral("E-mail address");

void screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("ACCOUNT_SCREENSHOTS");
    if (!folder.isEmpty())
        QProcess::execute(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), folder + u'/' + name + QStringLiteral(".png")});
}

class AccountDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(accessibility.isAvailable()) << "no accessibility bus";
        if (qEnvironmentVariable("ACCOUNT_DARK") == u"1") {
            portal = std::make_unique<DarkPortal>();
            ASSERT_TRUE(portal->served());
        }
        SettingsFile settings(SettingsFile::standardPath());
        // The set-up sheet was finished before; the window opens on its pages.
        settings.setBoolean(QLatin1StringView("onboarding.completed.v1"), true);
        settings.setBoolean(QLatin1StringView("soundEnabled"), false);
    }

    void pointAtBackend()
    {
        SettingsFile settings(SettingsFile::standardPath());
        settings.setString(QLatin1StringView("endpoint.backend"), backend.origin().toString());
        settings.setString(QLatin1StringView("endpoint.backendKey"), QString::fromLatin1(LoopbackBackend::clientKey));
    }

    static bool openAccountPage(ZindleProgram& zindle)
    {
        return zindle.press(QStringLiteral("Settings")) && zindle.press(QStringLiteral("Account"));
    }

    // Where the build has a cloud account, the set-up sheet opens for a signed-out user; this one signs in from
    // the window instead.
    static bool closeSetUpSheet(ZindleProgram& zindle)
    {
        return zindle.element(QStringLiteral("Hey Zindle.")) && zindle.press(QStringLiteral("Close")) &&
            runUntil([&] { return zindle.now(QStringLiteral("Hey Zindle.")) == nullptr; }, 60s);
    }

    // Types `text` into the focused field and waits until the field holds it, as the buttons of its form wait for it.
    static bool typeInto(const ElementRef& field, const QString& text)
    {
        return field && typeKeys(text) && runUntil([&] { return runTask(field->value(), 10s) == text; }, 20s);
    }

    std::optional<QByteArray> storedSession() { return keychain.read(KeychainAccount::customerSession, false); }

    static bool run(const QString& program, const QStringList& arguments)
    {
        return QProcess::execute(program, arguments) == 0;
    }

    AtSpiAccessibility accessibility;
    SecretServiceStore secrets;
    KeychainStore keychain{secrets};
    std::unique_ptr<DarkPortal> portal;
    LoopbackBackend backend;
};

TEST_F(AccountDesktop, SignInByAnEmailedCodeSurvivesARestartInTheKeyringAndSignOutRemovesIt)
{
    pointAtBackend();
    const QString signedIn = QStringLiteral("Signed in as ") + LoopbackBackend::email;
    {
        ZindleProgram zindle(accessibility);
        ASSERT_TRUE(closeSetUpSheet(zindle));
        ASSERT_TRUE(openAccountPage(zindle));
        ASSERT_TRUE(zindle.focus(emailField));
        screenshot(QStringLiteral("account-signed-out"));
        ASSERT_TRUE(typeInto(zindle.element(emailField), LoopbackBackend::email));
        ASSERT_TRUE(zindle.press(QStringLiteral("Send sign-in code")));
        ASSERT_TRUE(zindle.focus(signInCode));
        const QList<LoopbackRequest> otp = backend.server.requestsFor(u"/auth/v1/otp");
        ASSERT_EQ(otp.size(), 1);
        EXPECT_EQ(QJsonDocument::fromJson(otp.first().body).object().value(u"email"), LoopbackBackend::email);
        screenshot(QStringLiteral("account-code-sent"));

        ASSERT_TRUE(typeInto(zindle.element(signInCode), QStringLiteral("271828")));
        ASSERT_TRUE(zindle.press(QStringLiteral("Sign in")));
        // The sentence is the error line's accessible name, so that a screen reader says it.
        ASSERT_NE(zindle.element(QStringLiteral("Please check your sign-in code, or request a new one.")), nullptr);
        screenshot(QStringLiteral("account-error"));
        EXPECT_FALSE(storedSession());

        const ElementRef code = zindle.element(signInCode);
        ASSERT_NE(code, nullptr);
        ASSERT_TRUE(runTask(code->grabFocus(), 10s));
        ASSERT_TRUE(
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")}) == 0);
        ASSERT_TRUE(typeInto(code, backend.code));
        ASSERT_TRUE(zindle.press(QStringLiteral("Sign in")));
        ASSERT_NE(zindle.element(signedIn), nullptr);
        screenshot(QStringLiteral("account-signed-in"));
        ASSERT_TRUE(runUntil([&] { return storedSession().has_value(); }, 20s));
        EXPECT_EQ(
            QJsonDocument::fromJson(*storedSession()).object().value(u"access_token"), QStringLiteral("access-1"));
        // The configuration was read from the loopback at start.
        EXPECT_FALSE(backend.server.requestsFor(u"/functions/v1/zindle-api/config").isEmpty());
        zindle.quit();
    }
    ZindleProgram again(accessibility);
    ASSERT_TRUE(openAccountPage(again));
    ASSERT_NE(again.element(signedIn), nullptr) << "the session was not restored";
    EXPECT_EQ(backend.sessionsIssued, 1);
    ASSERT_TRUE(again.press(QStringLiteral("Sign out")));
    // Signed out, the person is asked to set up again, and the window's account page offers the sign-in.
    ASSERT_TRUE(closeSetUpSheet(again));
    ASSERT_NE(again.element(emailField), nullptr);
    EXPECT_TRUE(runUntil([&] { return !storedSession().has_value(); }, 20s));
    EXPECT_TRUE(runUntil([&] { return !backend.server.requestsFor(u"/auth/v1/logout").isEmpty(); }, 20s));
}

TEST_F(AccountDesktop, WithoutABackendAddressNothingIsSent)
{
    // Everything else the account could reach points at the loopback: the client key, and analytics, opted in.
    {
        SettingsFile settings(SettingsFile::standardPath());
        settings.setString(QLatin1StringView("endpoint.backend"), QString());
        settings.setString(QLatin1StringView("endpoint.backendKey"), QString::fromLatin1(LoopbackBackend::clientKey));
        settings.setString(QLatin1StringView("endpoint.analytics"), backend.origin().toString());
        settings.setBoolean(QLatin1StringView("analytics.enabled.v1"), true);
    } // written once it goes, before the program reads them
    keychain.remove(KeychainAccount::customerSession);

    ZindleProgram zindle(accessibility);
    ASSERT_TRUE(openAccountPage(zindle));
    ASSERT_NE(zindle.element(QStringLiteral("This build has no cloud account. Dictate on this computer, or in the "
                                            "cloud with your own provider key in Models.")),
        nullptr);
    screenshot(QStringLiteral("account-no-backend"));
    EXPECT_EQ(zindle.now(emailField), nullptr);
    zindle.quit();
    EXPECT_TRUE(backend.server.requests().isEmpty());
}

TEST_F(AccountDesktop, ThePracticeSendsTheRecordingToThePreviewAndShowsItsAnswer)
{
    {
        SettingsFile settings(SettingsFile::standardPath());
        // A first start: the sheet was never finished and no route was chosen.
        settings.setBoolean(QLatin1StringView("onboarding.completed.v1"), false);
        settings.remove(QLatin1StringView("onboarding.checkpoint.v4"));
        settings.remove(QLatin1StringView("mode"));
    } // written once it goes, before the backend's address joins them and the program reads them
    keychain.remove(KeychainAccount::customerSession);
    pointAtBackend();
    backend.server.route("POST", u"/functions/v1/zindle-api/onboarding/dictate", [](const LoopbackRequest& request) {
        if (request.header("apikey") != LoopbackBackend::clientKey)
            return LoopbackResponse::json("{}", 401);
        return LoopbackResponse::json(R"({"raw":"um send it to ada tomorrow","cleaned":"Send it to Ada tomorrow.",)"
                                      R"("speech_ms":420,"rewrite_ms":310,"total_ms":780})");
    });
    QTemporaryDir folder;
    const QString speech = folder.filePath(QStringLiteral("speech.wav"));
    ASSERT_TRUE(run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), speech, QStringLiteral("send it to ada")}));

    ZindleProgram zindle(accessibility);
    ASSERT_NE(zindle.element(QStringLiteral("Hey Zindle.")), nullptr);
    // The practice is offered once the backend's configuration says the preview is ready.
    ASSERT_TRUE(
        runUntil([&] { return !backend.server.requestsFor(u"/functions/v1/zindle-api/config").isEmpty(); }, 60s));
    ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
    ASSERT_NE(zindle.element(QStringLiteral("Two things to allow.")), nullptr);
    ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
    ASSERT_NE(zindle.element(QStringLiteral("Try it once.")), nullptr);

    constexpr char altKeycode[] = "64";
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QLatin1StringView(altKeycode)}));
    const bool listening = zindle.element(QStringLiteral("Listening…")) != nullptr;
    if (listening)
        EXPECT_TRUE(run(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("mic"), speech}));
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QLatin1StringView(altKeycode)}));
    ASSERT_TRUE(listening) << "holding Alt did not start the practice";

    EXPECT_NE(zindle.element(QStringLiteral("You said: um send it to ada tomorrow")), nullptr);
    EXPECT_NE(zindle.element(QStringLiteral("Send it to Ada tomorrow.")), nullptr);
    EXPECT_NE(zindle.element(QStringLiteral("Practice complete. Nothing was pasted or saved.")), nullptr);
    screenshot(QStringLiteral("practice-preview"));
    zindle.quit();

    const QList<LoopbackRequest> practices = backend.server.requestsFor(u"/functions/v1/zindle-api/onboarding/dictate");
    ASSERT_EQ(practices.size(), 1);
    const LoopbackRequest& practice = practices.first();
    EXPECT_TRUE(practice.header("Authorization").isEmpty()) << "the practice needs no sign-in";
    const QJsonObject body = QJsonDocument::fromJson(practice.body).object();
    EXPECT_EQ(body.value(u"lesson"), QStringLiteral("email"));
    const QString installation = body.value(u"installation").toString();
    EXPECT_FALSE(installation.isEmpty());
    EXPECT_EQ(SettingsFile(SettingsFile::standardPath()).string(QLatin1StringView("onboarding.preview.installation")),
        installation);
    const QByteArray wav = QByteArray::fromBase64(body.value(u"audio").toString().toLatin1());
    ASSERT_GT(wav.size(), 44 + 16'000 * 2) << "less than a second was recorded";
    EXPECT_TRUE(wav.startsWith("RIFF"));
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 16'000u);
    const auto* samples = reinterpret_cast<const qint16*>(wav.constData() + 44);
    EXPECT_TRUE(std::any_of(samples, samples + (wav.size() - 44) / 2, [](qint16 sample) { return sample != 0; }))
        << "the recording was silent";
}

} // namespace
} // namespace zindle::testing
