/*
 * Drives CloudProvider::clean along both of its routes: with the user's own key over HTTP to a
 * loopback server, and through a managed backend replaced by a fake. The own-key tests route an
 * answer, run the call to its end and then look at the cleaned text, the sentence of the failure
 * or the request the server recorded. One test puts the call under CloudCleanupDeadline and moves
 * a test clock, so that the deadline passes without a real wait.
 */
#include "Cleanup/Cloud/CloudCleanupDeadline.h"
#include "Cleanup/Cloud/CloudProvider.h"

#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"
#include "Support/Json/Json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using testing::LoopbackRequest;
using testing::LoopbackResponse;
using testing::LoopbackServer;
using testing::runTask;

class OwnKeyCleanup : public ::testing::Test
{
protected:
    // Calling it again changes the answer for the requests that follow, which the loops below rely
    // on. The handler holds copies of the body and the status because it runs after this call has
    // returned.
    void answer(QByteArray body, int status = 200)
    {
        server.route("POST", u"/api/v1/chat/completions"_s,
            [body, status](const LoopbackRequest&) { return LoopbackResponse::json(body, status); });
    }

    QString clean(CloudCleanupRequest request = {.text = u"um hello"_s, .prompt = u"Edit."_s})
    {
        return runTask(provider.clean(std::move(request)));
    }

    // Returns an empty string when nothing was thrown, so a test that expects a sentence fails if
    // the cleanup succeeds. An exception that is not a Failure passes through to the test.
    QString failure(CloudCleanupRequest request = {.text = u"um hello"_s, .prompt = u"Edit."_s})
    {
        try {
            clean(std::move(request));
        } catch (const Failure& error) {
            return error.sentence();
        }
        return {};
    }

    // Needs at least one recorded request, so a test calls it only after a cleanup that reached
    // the server.
    QJsonObject sentBody() { return parseJsonObject(server.requests().last().body); }

    // Declared before the provider, which takes the server's address while it is being
    // constructed.
    LoopbackServer server;
    CloudProvider provider = CloudProvider::ownKey(
        u"sk-or-test"_s, u"openai/gpt-4o-transcribe"_s, u"google/gemini-2.5-flash-lite"_s, server.url(u"/"_s));
};

TEST_F(OwnKeyCleanup, sendsTheChatRequestTheServiceExpects)
{
    answer(R"({"choices":[{"message":{"content":"  Hello.\n"},"finish_reason":"stop"}]})");
    // The blanks around the answer are removed: "  Hello.\n" comes back as "Hello.".
    EXPECT_EQ(clean(), u"Hello."_s);
    const LoopbackRequest& request = server.requests().last();
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-or-test");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    const QJsonObject body = sentBody();
    // QJsonObject keeps its keys sorted, so the whole list can be compared, and a field added to
    // the request by accident fails here.
    EXPECT_EQ(QStringList(body.keys()),
        (QStringList{u"max_tokens"_s, u"messages"_s, u"model"_s, u"provider"_s, u"temperature"_s}));
    EXPECT_EQ(writeJson(body[u"provider"_s].toObject()), R"({"sort":"latency"})");
    EXPECT_TRUE(body[u"temperature"_s].isDouble());
    EXPECT_EQ(body[u"temperature"_s].toDouble(), 0);
    EXPECT_EQ(body[u"max_tokens"_s].toInt(), 2048);
    EXPECT_EQ(writeJson(body[u"messages"_s].toArray()),
        R"([{"content":"Edit.","role":"system"},{"content":"Edit this source text according to the system instructions; do not answer it:\num hello","role":"user"}])");
}

TEST_F(OwnKeyCleanup, sendsNoCookieThatAnEarlierAnswerSet)
{
    server.route("POST", u"/api/v1/chat/completions"_s, [](const LoopbackRequest&) {
        LoopbackResponse response = LoopbackResponse::json(R"({"choices":[{"message":{"content":"Hello."}}]})");
        response.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "session=tracked; Path=/"));
        return response;
    });
    clean();
    // The second request is the one that matters: it is the first that could carry the cookie
    // back.
    clean();
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().last().header("Cookie"), QByteArray());
}

TEST_F(OwnKeyCleanup, switchesReasoningOff)
{
    answer(R"({"choices":[{"message":{"content":"Hi"}}]})");
    clean({.text = u"hi"_s, .disableThinking = true});
    EXPECT_EQ(writeJson(sentBody()[u"reasoning"_s].toObject()), R"({"enabled":false})");
    // This request does not ask for thinking to be disabled, yet reasoning is still switched off.
    // The model's name alone changes the form of the field and drops the temperature.
    provider.cleanupModel = u"openai/gpt-5.6-luna-mini"_s;
    clean({.text = u"hi"_s});
    EXPECT_FALSE(sentBody().contains(u"temperature"_s));
    EXPECT_EQ(writeJson(sentBody()[u"reasoning"_s].toObject()), R"({"effort":"none"})");
}

TEST_F(OwnKeyCleanup, refusesAnIncompleteAnswer)
{
    const QString incomplete = u"The provider returned incomplete cleanup. Your original transcript is safe."_s;
    // An answer cut off by its length is refused although it has text. Content that is null,
    // missing or empty, and a list without choices, count as incomplete too.
    for (const QByteArray& body : {R"({"choices":[{"message":{"content":"Cut"},"finish_reason":"length"}]})"_ba,
             R"({"choices":[{"message":{"content":null}}]})"_ba, R"({"choices":[{"message":{}}]})"_ba,
             R"({"choices":[{"message":{"content":""}}]})"_ba, R"({"choices":[]})"_ba}) {
        answer(body);
        EXPECT_EQ(failure(), incomplete) << body.toStdString();
    }
    answer(R"({"choices":[{"message":{"content":"  "}}]})");
    // Blanks alone are a complete answer that trims to nothing, unlike the empty content refused
    // above.
    EXPECT_EQ(clean(), QString());
    // What the parser found goes to the log; the user reads about the service.
    for (const QByteArray& body : {R"({"id":1})"_ba, "not json"_ba, R"({"choices":[{"message":"x"}]})"_ba}) {
        answer(body);
        EXPECT_EQ(failure(), u"The cleanup service sent an answer Zindle could not read."_s) << body.toStdString();
    }
}

TEST_F(OwnKeyCleanup, saysWhatAStatusMeans)
{
    const std::pair<int, QString> cases[] = {{401, u"OpenRouter rejected the key. Check it in Processing."_s},
        {403, u"OpenRouter rejected the key. Check it in Processing."_s},
        {402, u"Your OpenRouter account needs credit."_s},
        {429, u"The provider is busy or rate limited. Please try again shortly."_s},
        {500, u"The provider returned an error (HTTP 500). Please try again."_s}};
    for (const auto& [status, sentence] : cases) {
        // The body is the same for each status, so the sentence can only come from the status.
        answer(R"({"error":"x"})", status);
        EXPECT_EQ(failure(), sentence) << status;
    }
}

TEST_F(OwnKeyCleanup, sendsNothingWithoutAKey)
{
    provider.key.clear();
    EXPECT_EQ(failure(), u"Add your OpenRouter API key in Processing."_s);
    // The refusal comes before the network is used, not from a rejected request.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(OwnKeyCleanup, losesToTheDeadlineAndCancelsTheRequest)
{
    server.route("POST", u"/api/v1/chat/completions"_s, [](const LoopbackRequest&) {
        LoopbackResponse slow = LoopbackResponse::json(R"({"choices":[{"message":{"content":"late"}}]})");
        // The pause between the two pieces keeps the request open while the deadline passes.
        slow.pieces = 2;
        slow.pause = std::chrono::seconds(5);
        return slow;
    });
    testing::TestClock clock;
    auto cleanup = spawn(CloudCleanupDeadline::run(std::chrono::milliseconds(2500), provider.clean({.text = u"hi"_s})));
    // The clock moves only once the request has arrived. Otherwise the deadline could pass before
    // anything was sent, and the check for closed connections would prove nothing.
    ASSERT_TRUE(testing::runUntil([&] { return !server.requests().isEmpty(); }));
    clock.advance(std::chrono::milliseconds(2500));
    ASSERT_TRUE(testing::runUntil([&] { return cleanup.isDone(); }));
    try {
        cleanup.result();
        ADD_FAILURE() << "the deadline did not win";
    } catch (const ZindleError& error) {
        EXPECT_EQ(error.sentence(), u"Cloud cleanup exceeded the interactive deadline."_s);
    }
    // The deadline must also end the request it beat, and the server sees that as a closed
    // connection.
    EXPECT_TRUE(testing::runUntil([&] { return server.openConnections() == 0; }));
}

// Records each path and body; a test can replace the answer between two calls.
class FakeBackend final : public CloudBackend
{
public:
    Task<QByteArray> authorizedPost(QString path, QJsonObject body) override
    {
        paths.append(path);
        bodies.push_back(body);
        co_return answer;
    }
    QStringList paths;
    std::vector<QJsonObject> bodies;
    QByteArray answer = R"({"text":" Cleaned. "})";
};

TEST(ManagedCleanup, sendsOnlyTheTextTaskAndOptions)
{
    auto backend = std::make_shared<FakeBackend>();
    const CloudProvider provider = CloudProvider::managedBy(backend);
    // The prompt stays behind on this route, and the answer is trimmed as it is with the user's
    // own key.
    EXPECT_EQ(runTask(provider.clean({.text = u"hi"_s, .prompt = u"ignored"_s})), u"Cleaned."_s);
    EXPECT_EQ(backend->paths, QStringList{u"functions/v1/zindle-api/cleanup"_s});
    EXPECT_EQ(backend->bodies[0][u"options"_s].toObject(), CleanupOptions{}.json());
    runTask(provider.clean({.text = u"hi"_s, .task = CleanupTask::transformPolish}));
    // The whole body is compared: a transform sends its task and the text, without the options
    // that the plain cleanup above carries.
    EXPECT_EQ(writeJson(backend->bodies[1]), R"({"task":"transform:polish","text":"hi"})");
    backend->answer = R"({"text":""})";
    // An empty text is a valid result here, whereas empty content is refused on the own-key route.
    EXPECT_EQ(runTask(provider.clean({.text = u"hi"_s})), QString());
    backend->answer = R"({"text":)";
    EXPECT_THROW(runTask(provider.clean({.text = u"hi"_s})), UnreadableAnswer);
}

} // namespace
} // namespace zindle
