#include "AccountFixture.h"

#include "Account/CustomerAccount.h"
#include "Account/ProductAnalytics.h"

#include "Storage/SettingsFile.h"
#include "Support/Files/Files.h"

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using testing::LoopbackBackend;
using testing::LoopbackRequest;
using testing::LoopbackResponse;
using testing::runTask;
using testing::runUntil;
using testing::sentenceOf;

// Collects every message logged while it lives.
class LogRecorder
{
public:
    // Qt returns the handler that was in place; the destructor puts it back, so recorders must end
    // in the reverse order of their creation.
    LogRecorder() { previous_ = qInstallMessageHandler(&LogRecorder::record); }
    ~LogRecorder() { qInstallMessageHandler(previous_); }
    // Static because Qt's handler is a plain function without an object to reach. Neither
    // constructor nor destructor empties it, so a test that compares the whole list clears it
    // first.
    static inline QStringList messages;

private:
    // Messages are not passed on to the previous handler, so they do not show in the test output
    // while a recorder lives.
    static void record(QtMsgType, const QMessageLogContext&, const QString& message) { messages.append(message); }
    QtMessageHandler previous_;
};

// The members are declared in the order they depend on each other, after the client and keychain
// of the base class. Destruction runs backwards, so the account goes before the analytics,
// settings and client it was built on.
class Account : public testing::AccountFixture
{
protected:
    // Waits for the request and then for the flag, since a recorded request does not mean that its
    // answer has been read. A failed ASSERT leaves only this helper, not the test that called it.
    void startAndSettle()
    {
        account.start();
        ASSERT_TRUE(runUntil([&] { return !backend.server.requestsFor(u'/' + BackendPath::config).isEmpty(); }));
        ASSERT_TRUE(runUntil([&] { return account.qarvReady.get(); }));
    }

    // Replaces the configuration route from the next request on; an answer already read is not
    // affected.
    void answerConfig(QByteArray body, int status = 200)
    {
        backend.server.route("GET", u'/' + BackendPath::config,
            [body, status](const LoopbackRequest&) { return LoopbackResponse::json(body, status); });
    }

    TemporaryFolder folder{u"account-"_s};
    SettingsFile settings{folder.filePath(u"settings.json"_s)};
    ProductAnalytics analytics{api, settings, {}};
    CustomerAccount account{api, analytics};
};

TEST_F(Account, startsOnceRestoringTheSessionAndReadingTheConfiguration)
{
    // Building the account must do nothing by itself: no keyring access and no request until
    // start().
    EXPECT_FALSE(account.signedIn.get() || account.restoring.get() || account.qarvReady.get());
    EXPECT_EQ(secrets.calls, 0);
    EXPECT_TRUE(backend.server.requests().isEmpty());

    secrets.items.insert(sessionItem, backend.sessionJson(1));
    secrets.locked = true;
    account.start();
    EXPECT_TRUE(account.restoring.get());
    ASSERT_TRUE(runUntil([&] { return !account.restoring.get(); }));
    EXPECT_FALSE(account.signedIn.get()) << "the keyring must not prompt at start";

    secrets.locked = false;
    CustomerAPI restarted(testing::endpointsOf(backend), keychain);
    CustomerAccount again(restarted, analytics);
    again.start();
    // The second start must have no effect. One configuration request from each account makes the
    // 2 counted below; a repeated start would make it 3.
    again.start();
    ASSERT_TRUE(runUntil([&] { return again.qarvReady.get() && again.onboardingCloudReady.get(); }));
    // The first account's answer is waited for too, or the count could be taken before its request
    // had arrived.
    ASSERT_TRUE(runUntil([&] { return account.qarvReady.get(); }));
    EXPECT_TRUE(again.signedIn.get());
    EXPECT_EQ(again.email.get(), LoopbackBackend::email);
    EXPECT_EQ(backend.server.requestsFor(u'/' + BackendPath::config).size(), 2);

    backend.config[u"qarv_ready"_s] = false;
    // The configuration is read again after 900 s: at 899 s the count is still 2. Both accounts
    // started at the same clock time, so one more second brings both reads, and the next interval
    // two more, which makes 6.
    clock.advance(std::chrono::seconds(899));
    testing::runPending();
    EXPECT_EQ(backend.server.requestsFor(u'/' + BackendPath::config).size(), 2);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(runUntil([&] { return !again.qarvReady.get() && !account.qarvReady.get(); }));
    EXPECT_TRUE(again.onboardingCloudReady.get());
    backend.config[u"qarv_ready"_s] = true;
    clock.advance(CustomerAccount::refreshInterval);
    ASSERT_TRUE(runUntil([&] { return again.qarvReady.get() && account.qarvReady.get(); }));
    EXPECT_EQ(backend.server.requestsFor(u'/' + BackendPath::config).size(), 6);
}

TEST_F(Account, withoutABackendNothingIsSentNorRead)
{
    CustomerAPI offline(ServiceEndpoints::defaults(), keychain);
    // Analytics is switched on and given an address, so that what keeps it silent is the client
    // without a backend and not its own settings.
    settings.setBoolean("analytics.enabled.v1"_L1, true);
    ProductAnalytics unconfigured(offline, settings, backend.origin());
    CustomerAccount none(offline, unconfigured);
    secrets.items.insert(sessionItem, backend.sessionJson(1));
    EXPECT_FALSE(none.hasBackend());
    LogRecorder::messages.clear();
    {
        LogRecorder recorder;
        none.start();
        ASSERT_TRUE(runUntil([&] { return !none.restoring.get() && !unconfigured.starting(); }));
        runTask(none.refresh());
    }
    // It is the build's normal state, not a cloud that is down.
    EXPECT_EQ(
        LogRecorder::messages, QStringList{u"No backend address is set to give an analytics token; nothing is sent"_s});
    EXPECT_FALSE(unconfigured.configured());
    EXPECT_EQ(sentenceOf(none.sendCode(LoopbackBackend::email)),
        u"Cloud is temporarily unavailable. You can use local dictation."_s);
    EXPECT_FALSE(none.signedIn.get() || none.qarvReady.get() || none.onboardingCloudReady.get());
    EXPECT_EQ(secrets.calls, 0);
    EXPECT_TRUE(backend.server.requests().isEmpty());
}

TEST_F(Account, aConfigurationThatFailsKeepsTheFlags)
{
    // Both flags must be true first, or keeping them could not be told from never having set them.
    startAndSettle();
    // A failed status, text that is not JSON, a missing flag, and a number in place of a boolean.
    // The answer counts as a whole: in the last two one flag is a readable false, and still
    // neither flag changes.
    for (const auto& [body, status] :
        std::initializer_list<std::pair<QByteArray, int>>{{R"({"qarv_ready":false})", 500}, {"not json", 200},
            {R"({"qarv_ready":false})", 200}, {R"({"qarv_ready":0,"onboarding_cloud_ready":false})", 200}}) {
        answerConfig(body, status);
        runTask(account.refresh());
        EXPECT_TRUE(account.qarvReady.get() && account.onboardingCloudReady.get()) << body.toStdString();
    }
    // A complete answer does change the flag, which shows that the cases above were turned down
    // and not merely left unread.
    answerConfig(R"({"qarv_ready":false,"onboarding_cloud_ready":true})");
    runTask(account.refresh());
    EXPECT_FALSE(account.qarvReady.get());
}

TEST_F(Account, signsInWithAnEmailedCodeAndOut)
{
    int changes = 0;
    QObject::connect(&account, &CustomerAccount::changed, [&] { ++changes; });
    EXPECT_EQ(sentenceOf(account.sendCode(u"not an address"_s)), u"Please enter a valid email address."_s);
    // Even the right code is refused while no code has been sent to an address, and like the bad
    // address it is refused without a request.
    EXPECT_EQ(sentenceOf(account.verifyCode(backend.code)), u"Please check your sign-in code, or request a new one."_s);
    EXPECT_TRUE(backend.server.requests().isEmpty());

    // Blanks and the line end around the address are removed before it is sent and remembered.
    runTask(account.sendCode(u"  "_s + LoopbackBackend::email + u"\n"_s));
    EXPECT_EQ(account.codeSentTo.get(), LoopbackBackend::email);
    EXPECT_EQ(backend.server.requestsFor(u"/auth/v1/otp").last().body, R"({"email":"ada@example.org"})");
    // A wrong code keeps the address, so the right one can follow without asking for a new mail.
    EXPECT_EQ(sentenceOf(account.verifyCode(u"000000"_s)), u"Please check your sign-in code, or request a new one."_s);
    EXPECT_FALSE(account.signedIn.get());

    runTask(account.verifyCode(u" 314159 "_s));
    EXPECT_TRUE(account.signedIn.get());
    EXPECT_EQ(account.email.get(), LoopbackBackend::email);
    EXPECT_TRUE(account.codeSentTo->isEmpty());
    EXPECT_TRUE(secrets.items.value(sessionItem).contains("access-1"));
    EXPECT_GT(changes, 0);

    backend.server.route(
        "POST", u"/auth/v1/logout", [](const LoopbackRequest&) { return LoopbackResponse::json("", 502); });
    runTask(account.signOut());
    EXPECT_FALSE(account.signedIn.get());
    EXPECT_TRUE(account.email->isEmpty());
    EXPECT_FALSE(secrets.items.contains(sessionItem));
}

TEST_F(Account, aSignInAnswerThatIsNoSessionChangesNothing)
{
    runTask(account.sendCode(LoopbackBackend::email));
    // The status is 200, but the session lacks everything except its access token, so it must not
    // be stored even in part.
    backend.server.route("POST", u"/auth/v1/verify",
        [](const LoopbackRequest&) { return LoopbackResponse::json(R"({"access_token":"x"})"); });
    EXPECT_EQ(sentenceOf(account.verifyCode(backend.code)),
        u"The Zindle service sent an answer that could not be read. Please try again."_s);
    EXPECT_FALSE(account.signedIn.get());
    EXPECT_TRUE(secrets.items.isEmpty());
    EXPECT_EQ(account.codeSentTo.get(), LoopbackBackend::email) << "the code may still be typed again";
}

TEST_F(Account, noTokenCodeOrKeyReachesALogOrASentence)
{
    LogRecorder recorder;
    QStringList sentences;
    // Ten seconds is inside the renewal margin, so the accessToken call below already performs a
    // refresh and its tokens pass through that code too.
    backend.sessionLifetime = std::chrono::seconds(10);
    runTask(account.sendCode(LoopbackBackend::email));
    sentences << sentenceOf(account.verifyCode(u"271828"_s));
    runTask(account.verifyCode(backend.code));
    runTask(api.accessToken());
    backend.server.route("POST", u"/auth/v1/token", [](const LoopbackRequest&) { return LoopbackResponse::json("x"); });
    clock.advance(std::chrono::seconds(60));
    sentences << sentenceOf(api.accessToken());
    backend.server.route(
        "POST", u"/auth/v1/token", [](const LoopbackRequest&) { return LoopbackResponse::json("", 401); });
    sentences << sentenceOf(api.call(BackendPath::cleanup, {}));
    // Renaming the user field leaves a stored session that holds tokens but cannot be read, which
    // is where a message might quote its content.
    secrets.items.insert(sessionItem, backend.sessionJson(3).replace("user", "person"));
    runTask(api.restoreSession());
    runTask(account.signOut());

    // The tokens are searched for by prefix, which covers every serial number, such as access-1
    // and refresh-3.
    const QStringList secretsSeen{
        u"access-"_s, u"refresh-"_s, backend.code, u"271828"_s, QString::fromLatin1(LoopbackBackend::clientKey)};
    // Without any message the loop would check the sentences alone and pass without having looked
    // at a log.
    ASSERT_FALSE(LogRecorder::messages.isEmpty());
    for (const QString& text : LogRecorder::messages + sentences) {
        for (const QString& secret : secretsSeen)
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    }
}

} // namespace
} // namespace zindle
