#include "AccountFixture.h"

#include "Core/ZindleError.h"
#include "Support/Json/Json.h"

#include <atomic>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using testing::LoopbackBackend;
using testing::LoopbackRequest;
using testing::LoopbackResponse;
using testing::runTask;
using testing::runUntil;
using testing::sentenceOf;

// GoogleTest builds a new fixture for each test, so routes, keyring items, counters and the clock
// start afresh and no test depends on another.
class BackendClient : public testing::AccountFixture
{
protected:
    // `path` comes without its leading slash, as the BackendPath constants do. A second call for
    // the same path takes over from the first, which the table of refusals below relies on.
    void answer(const QString& path, int status, QByteArray body = "{}")
    {
        // Status and body are captured by value because the handler runs after this function has
        // returned.
        backend.server.route("POST", u'/' + path,
            [status, body](const LoopbackRequest&) { return LoopbackResponse::json(body, status); });
    }
};

TEST_F(BackendClient, sendsNothingWithoutASessionOrABackend)
{
    // Nobody has signed in yet, so both calls must fail before a request goes out and without
    // asking the keyring.
    EXPECT_EQ(sentenceOf(api.accessToken()), u"Sign in to use cloud dictation."_s);
    EXPECT_EQ(sentenceOf(api.call(BackendPath::cleanup, {})), u"Sign in to use cloud dictation."_s);
    EXPECT_TRUE(backend.server.requests().isEmpty());
    EXPECT_EQ(secrets.calls, 0);

    // A client key alone does not make a backend: the address is still the default one, and
    // hasBackend() stays false.
    ServiceEndpoints none = ServiceEndpoints::defaults();
    none.backendKey = u"key"_s;
    CustomerAPI offline(none, keychain);
    EXPECT_FALSE(offline.hasBackend());
    EXPECT_EQ(sentenceOf(offline.request(BackendPath::config)),
        u"Cloud is temporarily unavailable. You can use local dictation."_s);
    // A readable session is put in the store first, so that staying signed out can only come from
    // the missing backend. The call count of 0 shows that the keyring was not even asked.
    secrets.items.insert(sessionItem, backend.sessionJson(1));
    runTask(offline.restoreSession());
    EXPECT_FALSE(offline.signedIn());
    EXPECT_EQ(secrets.calls, 0);
}

TEST_F(BackendClient, sendsTheClientKeyTheTokenAndJson)
{
    // Without a body argument the request goes out as GET; with one, even an empty object, it is a
    // POST. This one is made before signing in, so it carries no Authorization header.
    EXPECT_EQ(runTask(api.request(BackendPath::config)), writeJson(backend.config));
    const LoopbackRequest get = backend.server.requests().last();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.path, u"/functions/v1/zindle-api/config"_s);
    EXPECT_EQ(get.header("Content-Type"), "application/json");
    EXPECT_TRUE(get.header("Authorization").isEmpty());

    answer(BackendPath::speechToken, 200, R"({"token":"single-use"})");
    signIn();
    EXPECT_EQ(runTask(api.call(BackendPath::speechToken, {})), R"({"token":"single-use"})");
    const LoopbackRequest post = backend.server.requests().last();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.body, "{}");
    EXPECT_EQ(post.header("apikey"), LoopbackBackend::clientKey);
    EXPECT_EQ(post.header("Authorization"), "Bearer access-1");
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    // The session is fresh, so its token was used as it stood, with no refresh in between.
    EXPECT_EQ(backend.refreshes, 0);
}

TEST_F(BackendClient, turnsRefusalsIntoTheSentencesOfTheirPath)
{
    const QString checkCode = u"Please check your sign-in code, or request a new one."_s;
    const QString wait = u"Please wait a moment before trying again."_s;
    const QString unavailable = u"Cloud is temporarily unavailable. You can use local dictation."_s;
    const QString qarvDown = u"Qarv command understanding is temporarily unavailable. Try an exact command."_s;
    // The sentence depends on path and status together: 400 means a failed command for
    // commandsResolve, but a wrong code for commandsPlan and verifyCode. commandsPlan stands here
    // to show that it does not share the wording of commandsResolve.
    const struct
    {
        QString path;
        int status;
        QString sentence;
    } cases[] = {
        {BackendPath::commandsResolve, 400, qarvDown},
        {BackendPath::commandsResolve, 401, u"Sign in again to use Qarv command understanding."_s},
        {BackendPath::commandsResolve, 429,
            u"Your command usage limit has been reached. Exact commands still work; try Qarv again later."_s},
        {BackendPath::commandsResolve, 503, qarvDown},
        {BackendPath::commandsPlan, 400, checkCode},
        {BackendPath::commandsPlan, 401, checkCode},
        {BackendPath::commandsPlan, 429, wait},
        {BackendPath::commandsPlan, 500, unavailable},
        {BackendPath::cleanup, 404, unavailable},
        {BackendPath::verifyCode, 400, checkCode},
    };
    for (const auto& [path, status, sentence] : cases) {
        // The backend's own word "refused" appears in none of the expected sentences, so a
        // refusal's body must not reach the user.
        answer(path, status, R"({"error":"refused"})");
        EXPECT_EQ(sentenceOf(api.request(path, QJsonObject{})), sentence) << path.toStdString() << ' ' << status;
    }
    // An empty 204 is a success that returns no bytes; it must not be taken for an unreadable
    // answer.
    answer(BackendPath::cleanup, 204, "");
    EXPECT_EQ(runTask(api.request(BackendPath::cleanup, QJsonObject{})), QByteArray());
}

TEST_F(BackendClient, passesTransportFailuresOnUnchanged)
{
    // The answer stalls for 90 s between its pieces, twice the client's limit, so the limit is
    // what ends the exchange.
    backend.server.route("POST", u'/' + BackendPath::cleanup, [](const LoopbackRequest&) {
        LoopbackResponse slow = LoopbackResponse::json(R"({"text":"late"})");
        slow.pieces = 2;
        slow.pause = std::chrono::seconds(90);
        return slow;
    });
    Spawned<QByteArray> slow = spawn(api.request(BackendPath::cleanup, QJsonObject{}));
    // The exchange must be under way before the clock moves, or the 44 s could pass before its
    // limit had begun to run.
    ASSERT_TRUE(runUntil([&] { return backend.server.openConnections() == 1; }));
    // The client's session gives a whole exchange 45 s.
    clock.advance(std::chrono::seconds(44));
    // Lets a timeout that came too early show itself before the check; 44 s is one short of the
    // limit, and the next advance reaches exactly 45 s.
    testing::runPending();
    EXPECT_FALSE(slow.isDone());
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(runUntil([&] { return slow.isDone(); }));
    EXPECT_THROW(slow.result(), NetworkFailure);

    const testing::RefusingPort refusing;
    ServiceEndpoints unreachable = testing::endpointsOf(backend);
    unreachable.backend.setPort(refusing.port());
    // The temporary client lives until the end of the full expression, and runTask finishes the
    // request within it.
    EXPECT_THROW(runTask(CustomerAPI(unreachable, keychain).request(BackendPath::config)), NetworkFailure);
}

TEST_F(BackendClient, cancellingARequestAbortsIt)
{
    // Cancelled only once the server has the request: one given up before it was sent leaves its connection open
    // for the next, and the server would never see it close.
    std::atomic<bool> received = false;
    // The pause runs on the test clock, which this test leaves alone, so the answer cannot
    // complete by itself and only the cancellation can end the task.
    backend.server.route("POST", u'/' + BackendPath::cleanup, [&received](const LoopbackRequest&) {
        received = true;
        LoopbackResponse slow = LoopbackResponse::json("{}");
        slow.pieces = 2;
        slow.pause = std::chrono::seconds(30);
        return slow;
    });
    Spawned<QByteArray> request = spawn(api.request(BackendPath::cleanup, QJsonObject{}));
    ASSERT_TRUE(runUntil([&] { return received && backend.server.openConnections() == 1; }));
    request.cancel();
    ASSERT_TRUE(runUntil([&] { return request.isDone(); }));
    EXPECT_THROW(request.result(), TaskCancelled);
    // The server notices the closed connection some time after the task has ended, so this has to
    // be waited for.
    EXPECT_TRUE(runUntil([&] { return backend.server.openConnections() == 0; }));
}

TEST_F(BackendClient, keepsTheSessionInTheKeyringAndRestoresItWithoutAPrompt)
{
    int changes = 0;
    QObject::connect(&api, &CustomerAPI::sessionChanged, [&] { ++changes; });
    secrets.locked = true;
    signIn();
    EXPECT_FALSE(secrets.locked) << "storing a session may prompt";
    EXPECT_EQ(CustomerSession::fromJson(secrets.items.value(sessionItem)), *api.session());
    EXPECT_EQ(api.session()->user.email, LoopbackBackend::email);

    // A second client on the same keychain plays the program after a restart: it shares the stored
    // item but none of the first client's memory.
    CustomerAPI restarted(testing::endpointsOf(backend), keychain);
    secrets.locked = true;
    runTask(restarted.restoreSession());
    EXPECT_FALSE(restarted.signedIn()) << "a locked keyring must not prompt at start";
    secrets.locked = false;
    runTask(restarted.restoreSession());
    EXPECT_EQ(restarted.session(), api.session());
    EXPECT_EQ(runTask(restarted.accessToken()), u"access-1"_s);

    // Three kinds of damage: text that is not JSON, a session without its user, and one whose
    // access token is empty. Each leaves the client signed out, and the stored item is kept as it
    // was, not erased.
    for (const QByteArray& stored : {"not json"_ba, R"({"access_token":"a","refresh_token":"r","expires_at":1})"_ba,
             R"({"access_token":"","refresh_token":"r","expires_at":1,"user":{"id":"u","email":"e"}})"_ba}) {
        secrets.items.insert(sessionItem, stored);
        CustomerAPI damaged(testing::endpointsOf(backend), keychain);
        runTask(damaged.restoreSession());
        EXPECT_FALSE(damaged.signedIn()) << stored.toStdString();
        EXPECT_EQ(secrets.items.value(sessionItem), stored);
    }
    // The one change is the sign-in above; the restarted and damaged clients are other objects and
    // do not count.
    EXPECT_EQ(changes, 1);
}

TEST_F(BackendClient, refreshesATokenNearItsEndOnceForEveryone)
{
    // A token is renewed once 60 s or less remain. Of 120 s, 61 are left after 59 s, so access-1
    // is still handed out; one second later 60 are left and the refresh starts.
    backend.sessionLifetime = std::chrono::seconds(120);
    signIn();
    clock.advance(std::chrono::seconds(59));
    EXPECT_EQ(runTask(api.accessToken()), u"access-1"_s);
    EXPECT_EQ(backend.refreshes, 0);

    clock.advance(std::chrono::seconds(1));
    // Holds the refresh answer back for a second, so that the callers below meet while one refresh
    // is in flight.
    backend.refreshPause = std::chrono::seconds(1);
    std::vector<Spawned<QString>> callers;
    for (int index = 0; index < 3; ++index)
        callers.push_back(spawn(api.accessToken()));
    ASSERT_TRUE(runUntil([&] { return backend.refreshes == 1; }));
    // The fourth caller arrives after the backend has already counted the refresh, and must join
    // it and not start a second one.
    callers.push_back(spawn(api.accessToken()));
    testing::runPending();
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(runUntil([&] { return std::ranges::all_of(callers, &Spawned<QString>::isDone); }));
    for (const Spawned<QString>& caller : callers)
        EXPECT_EQ(caller.result(), u"access-2"_s);
    EXPECT_EQ(backend.refreshes, 1);
    // Parsing and writing the body again evens out its spacing, so the comparison is about
    // content.
    EXPECT_EQ(writeJson(parseJsonObject(backend.server.requestsFor(u"/auth/v1/token").last().body)),
        R"({"refresh_token":"refresh-1"})");
    // The callers may get their token before the new session has been stored, so the keyring is
    // waited for.
    ASSERT_TRUE(runUntil([&] { return secrets.items.value(sessionItem).contains("refresh-2"); }));
}

TEST_F(BackendClient, aFailedRefreshAsksForANewSignIn)
{
    const QString signInAgain = u"Please sign in again to use cloud dictation."_s;
    // With 30 s of life the token is inside the 60 s margin from the start, so every use of it
    // tries a refresh first.
    backend.sessionLifetime = std::chrono::seconds(30);
    signIn();
    backend.server.route("POST", u"/auth/v1/token",
        [](const LoopbackRequest&) { return LoopbackResponse::json(R"({"access_token":"half"})"); });
    EXPECT_EQ(sentenceOf(api.accessToken()), signInAgain);
    backend.server.route(
        "POST", u"/auth/v1/token", [](const LoopbackRequest&) { return LoopbackResponse::json("", 503); });
    EXPECT_EQ(sentenceOf(api.call(BackendPath::cleanup, {})), signInAgain);
    EXPECT_TRUE(api.signedIn()) << "a backend that is down has not refused the session";
    EXPECT_TRUE(secrets.items.contains(sessionItem));

    // A 401 is a real refusal, unlike the unreadable answer and the 503 before it: the session
    // goes from memory and from the keyring.
    backend.server.route("POST", u"/auth/v1/token",
        [](const LoopbackRequest&) { return LoopbackResponse::json(R"({"error":"revoked"})", 401); });
    EXPECT_EQ(sentenceOf(api.accessToken()), signInAgain);
    EXPECT_FALSE(api.signedIn());
    EXPECT_FALSE(secrets.items.contains(sessionItem));
    // The call to cleanup failed at its refresh, so the request itself was not sent with the old
    // token.
    EXPECT_TRUE(backend.server.requestsFor(u'/' + BackendPath::cleanup).isEmpty());
}

TEST_F(BackendClient, signingOutForgetsTheSessionEvenWhenTheBackendIsDown)
{
    signIn();
    runTask(api.signOut());
    EXPECT_FALSE(api.signedIn());
    EXPECT_FALSE(secrets.items.contains(sessionItem));
    const LoopbackRequest logout = backend.server.requestsFor(u"/auth/v1/logout").last();
    // The logout request still needs the token, so signing out must not lose it before the request
    // is built.
    EXPECT_EQ(logout.header("Authorization"), "Bearer access-1");

    signIn(2);
    backend.server.route(
        "POST", u"/auth/v1/logout", [](const LoopbackRequest&) { return LoopbackResponse::json("", 500); });
    // An empty sentence means that nothing was thrown: the backend's 500 does not reach the
    // caller, and the local session is gone all the same.
    EXPECT_EQ(sentenceOf(api.signOut()), QString());
    EXPECT_FALSE(api.signedIn());
    EXPECT_FALSE(secrets.items.contains(sessionItem));
    EXPECT_EQ(sentenceOf(api.accessToken()), u"Sign in to use cloud dictation."_s);
}

} // namespace
} // namespace zindle
