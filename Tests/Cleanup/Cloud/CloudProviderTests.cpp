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
    void answer(QByteArray body, int status = 200)
    {
        server.route("POST", u"/api/v1/chat/completions"_s,
            [body, status](const LoopbackRequest&) { return LoopbackResponse::json(body, status); });
    }

    QString clean(CloudCleanupRequest request = {.text = u"um hello"_s, .prompt = u"Edit."_s})
    {
        return runTask(provider.clean(std::move(request)));
    }

    QString failure(CloudCleanupRequest request = {.text = u"um hello"_s, .prompt = u"Edit."_s})
    {
        try {
            clean(std::move(request));
        } catch (const Failure& error) {
            return error.sentence();
        }
        return {};
    }

    QJsonObject sentBody() { return parseJsonObject(server.requests().last().body); }

    LoopbackServer server;
    CloudProvider provider = CloudProvider::ownKey(
        u"sk-or-test"_s, u"openai/gpt-4o-transcribe"_s, u"google/gemini-2.5-flash-lite"_s, server.url(u"/"_s));
};

TEST_F(OwnKeyCleanup, sendsTheChatRequestTheServiceExpects)
{
    answer(R"({"choices":[{"message":{"content":"  Hello.\n"},"finish_reason":"stop"}]})");
    EXPECT_EQ(clean(), u"Hello."_s);
    const LoopbackRequest& request = server.requests().last();
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-or-test");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    const QJsonObject body = sentBody();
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
    clean();
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().last().header("Cookie"), QByteArray());
}

TEST_F(OwnKeyCleanup, switchesReasoningOff)
{
    answer(R"({"choices":[{"message":{"content":"Hi"}}]})");
    clean({.text = u"hi"_s, .disableThinking = true});
    EXPECT_EQ(writeJson(sentBody()[u"reasoning"_s].toObject()), R"({"enabled":false})");
    provider.cleanupModel = u"openai/gpt-5.6-luna-mini"_s;
    clean({.text = u"hi"_s});
    EXPECT_FALSE(sentBody().contains(u"temperature"_s));
    EXPECT_EQ(writeJson(sentBody()[u"reasoning"_s].toObject()), R"({"effort":"none"})");
}

TEST_F(OwnKeyCleanup, refusesAnIncompleteAnswer)
{
    const QString incomplete = u"The provider returned incomplete cleanup. Your original transcript is safe."_s;
    for (const QByteArray& body : {R"({"choices":[{"message":{"content":"Cut"},"finish_reason":"length"}]})"_ba,
             R"({"choices":[{"message":{"content":null}}]})"_ba, R"({"choices":[{"message":{}}]})"_ba,
             R"({"choices":[{"message":{"content":""}}]})"_ba, R"({"choices":[]})"_ba}) {
        answer(body);
        EXPECT_EQ(failure(), incomplete) << body.toStdString();
    }
    answer(R"({"choices":[{"message":{"content":"  "}}]})");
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
        answer(R"({"error":"x"})", status);
        EXPECT_EQ(failure(), sentence) << status;
    }
}

TEST_F(OwnKeyCleanup, sendsNothingWithoutAKey)
{
    provider.key.clear();
    EXPECT_EQ(failure(), u"Add your OpenRouter API key in Processing."_s);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(OwnKeyCleanup, transcribesARecording)
{
    server.route("POST", u"/api/v1/audio/transcriptions"_s,
        [](const LoopbackRequest&) { return LoopbackResponse::json(R"({"text":" hello there \n"})"); });
    EXPECT_EQ(runTask(provider.transcribe({0.5f, -1.0f})), u"hello there"_s);
    const QJsonObject body = sentBody();
    const QJsonObject audio = body[u"input_audio"_s].toObject();
    EXPECT_EQ(audio.keys(), (QStringList{u"data"_s, u"format"_s}));
    EXPECT_EQ(audio[u"format"_s].toString(), u"wav"_s);
    // A 16 kHz WAV image of the two samples, in standard base64 without line breaks.
    const QString data = audio[u"data"_s].toString();
    EXPECT_FALSE(data.contains(u'\n'));
    const QByteArray wav = QByteArray::fromBase64(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_EQ(wav.size(), 48);
    EXPECT_TRUE(wav.startsWith("RIFF"));
    EXPECT_EQ(wav.mid(24, 4), QByteArray::fromHex("803e0000"));
    EXPECT_EQ(wav.right(4), QByteArray::fromHex("ff3f0180"));
    EXPECT_EQ(body[u"language"_s].toString(), u"en"_s);
    EXPECT_TRUE(body.contains(u"provider"_s));
    EXPECT_TRUE(CloudProvider::transcriptionBody({}, u"openai/whisper-large-v3-turbo"_s).contains(u"temperature"_s));
    EXPECT_FALSE(CloudProvider::transcriptionBody({}, u"openai/whisper-large-v3-turbo"_s).contains(u"provider"_s));
    EXPECT_EQ(CloudProvider::transcriptionBody({}, u"other/model"_s).keys().size(), 3);
}

TEST_F(OwnKeyCleanup, anUnreadableTranscriptionIsTheSpeechServicesFault)
{
    for (const QByteArray& body : {R"({"text":)"_ba, R"({"text":7})"_ba, R"([])"_ba}) {
        server.route("POST", u"/api/v1/audio/transcriptions"_s,
            [body](const LoopbackRequest&) { return LoopbackResponse::json(body); });
        try {
            runTask(provider.transcribe({0.5f}));
            ADD_FAILURE() << body.toStdString() << " was read";
        } catch (const UnreadableAnswer& failure) {
            EXPECT_EQ(failure.sentence(), u"The speech service sent an answer Zindle could not read."_s);
        }
    }
}

TEST_F(OwnKeyCleanup, losesToTheDeadlineAndCancelsTheRequest)
{
    server.route("POST", u"/api/v1/chat/completions"_s, [](const LoopbackRequest&) {
        LoopbackResponse slow = LoopbackResponse::json(R"({"choices":[{"message":{"content":"late"}}]})");
        slow.pieces = 2;
        slow.pause = std::chrono::seconds(5);
        return slow;
    });
    testing::TestClock clock;
    auto cleanup = spawn(CloudCleanupDeadline::run(std::chrono::milliseconds(2500), provider.clean({.text = u"hi"_s})));
    ASSERT_TRUE(testing::runUntil([&] { return !server.requests().isEmpty(); }));
    clock.advance(std::chrono::milliseconds(2500));
    ASSERT_TRUE(testing::runUntil([&] { return cleanup.isDone(); }));
    try {
        cleanup.result();
        ADD_FAILURE() << "the deadline did not win";
    } catch (const ZindleError& error) {
        EXPECT_EQ(error.sentence(), u"Cloud cleanup exceeded the interactive deadline."_s);
    }
    EXPECT_TRUE(testing::runUntil([&] { return server.openConnections() == 0; }));
}

TEST_F(OwnKeyCleanup, givesAnAnswerSixtySecondsWithoutData)
{
    const auto answerAfter = [&](Clock::Duration pause) {
        server.route("POST", u"/api/v1/audio/transcriptions"_s, [pause](const LoopbackRequest&) {
            LoopbackResponse slow = LoopbackResponse::json(R"({"text":" A long talk. "})");
            slow.pause = pause;
            return slow;
        });
    };
    testing::TestClock clock;
    const auto transcribeWhile = [&](Clock::Duration waited) {
        const qsizetype before = server.requests().size();
        auto transcription = spawn(provider.transcribe(std::vector<float>(16'000)));
        // The request's two limits and the server's pause all wait on the clock.
        EXPECT_TRUE(testing::runUntil([&] { return server.requests().size() > before && clock.pendingTimers() >= 3; }));
        clock.advance(waited);
        EXPECT_TRUE(testing::runUntil([&] { return transcription.isDone(); }));
        return transcription;
    };
    answerAfter(std::chrono::seconds(59));
    EXPECT_EQ(transcribeWhile(std::chrono::seconds(59)).result(), u"A long talk."_s);
    answerAfter(std::chrono::seconds(61));
    EXPECT_THROW(transcribeWhile(std::chrono::seconds(60)).result(), NetworkFailure);
}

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
    EXPECT_EQ(runTask(provider.clean({.text = u"hi"_s, .prompt = u"ignored"_s})), u"Cleaned."_s);
    EXPECT_EQ(backend->paths, QStringList{u"functions/v1/zindle-api/cleanup"_s});
    EXPECT_EQ(backend->bodies[0][u"options"_s].toObject(), CleanupOptions{}.json());
    runTask(provider.clean({.text = u"hi"_s, .task = CleanupTask::transformPolish}));
    EXPECT_EQ(writeJson(backend->bodies[1]), R"({"task":"transform:polish","text":"hi"})");
    backend->answer = R"({"text":""})";
    EXPECT_EQ(runTask(provider.clean({.text = u"hi"_s})), QString());
    backend->answer = R"({"text":)";
    EXPECT_THROW(runTask(provider.clean({.text = u"hi"_s})), UnreadableAnswer);
    try {
        runTask(provider.transcribe({}));
        ADD_FAILURE();
    } catch (const ZindleError& error) {
        EXPECT_EQ(error.sentence(), u"Cloud speech disconnected. Please try again, or choose local dictation."_s);
    }
}

} // namespace
} // namespace zindle
