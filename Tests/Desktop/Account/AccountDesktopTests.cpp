// The account in the real program on the headless desktop. Zindle starts with its backend at a loopback server
// that plays the product backend; a person opens the account page, types an e-mail address and the e-mailed code
// (a wrong one first) and sees the signed-in address. After a restart the session comes back from the real
// keyring, and signing out removes it there. Without a backend address nothing is sent. With ACCOUNT_SCREENSHOTS
// set to a folder the screen is saved there at each step; ACCOUNT_DARK=1 makes the desktop prefer the dark, and
// QT_SCALE_FACTOR=2 doubles the scale.

#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/Secrets/SecretServiceStore.h"
#include "Storage/KeychainStore.h"
#include "Storage/SettingsFile.h"

#include "DarkPortal.h"
#include "Desktop/Views/ZindleProgram.h"
#include "Doubles/LoopbackBackend.h"
#include "Doubles/RunLoop.h"

#include <QJsonDocument>
#include <QJsonObject>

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

    std::optional<QByteArray> storedSession() { return keychain.read(KeychainAccount::customerSession, false); }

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
        // Signed out in a build with a cloud account, the set-up sheet opens over the window; it can be closed.
        ASSERT_TRUE(zindle.press(QStringLiteral("Close")));
        ASSERT_TRUE(openAccountPage(zindle));
        ASSERT_TRUE(zindle.focus(emailField));
        screenshot(QStringLiteral("account-signed-out"));
        ASSERT_TRUE(typeKeys(LoopbackBackend::email));
        ASSERT_TRUE(zindle.press(QStringLiteral("Send sign-in code")));
        ASSERT_TRUE(zindle.focus(signInCode));
        const QList<LoopbackRequest> otp = backend.server.requestsFor(u"/auth/v1/otp");
        ASSERT_EQ(otp.size(), 1);
        EXPECT_EQ(QJsonDocument::fromJson(otp.first().body).object().value(u"email"), LoopbackBackend::email);
        screenshot(QStringLiteral("account-code-sent"));

        ASSERT_TRUE(typeKeys(QStringLiteral("271828")));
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
        ASSERT_TRUE(typeKeys(backend.code));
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
    ASSERT_NE(again.element(emailField), nullptr);
    EXPECT_TRUE(runUntil([&] { return !storedSession().has_value(); }, 20s));
    EXPECT_TRUE(runUntil([&] { return !backend.server.requestsFor(u"/auth/v1/logout").isEmpty(); }, 20s));
}

TEST_F(AccountDesktop, WithoutABackendAddressNothingIsSent)
{
    // Everything else the account could reach points at the loopback: the client key, and analytics, opted in.
    SettingsFile settings(SettingsFile::standardPath());
    settings.setString(QLatin1StringView("endpoint.backend"), QString());
    settings.setString(QLatin1StringView("endpoint.backendKey"), QString::fromLatin1(LoopbackBackend::clientKey));
    settings.setString(QLatin1StringView("endpoint.analytics"), backend.origin().toString());
    settings.setBoolean(QLatin1StringView("analytics.enabled.v1"), true);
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

} // namespace
} // namespace zindle::testing
