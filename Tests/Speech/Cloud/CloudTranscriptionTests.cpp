/*
 * Sends recordings to a loopback server in place of the speech service, and checks the request
 * that goes out and what becomes of the answer. A test sets a route, runs the transcription to its
 * end and then reads the request the server kept. For the time limit a test clock replaces
 * waiting: the transcription is started, the clock is moved once the timers are set, and the
 * result is taken afterwards. Failures are checked by the sentence the user would read or by their
 * type.
 */
#include "Speech/Cloud/CloudTranscription.h"

#include "Core/ZindleError.h"
#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"
#include "Support/Json/Json.h"
#include "Support/Net/Http.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using testing::LoopbackRequest;
using testing::LoopbackResponse;
using testing::LoopbackServer;
using testing::runTask;

class OwnKeyTranscription : public ::testing::Test
{
protected:
    Task<QString> transcribe(std::vector<float> samples)
    {
        return CloudTranscription::transcribe(provider, std::move(samples));
    }

    // Needs a request to have arrived: last() must not be called on an empty list.
    QJsonObject sentBody() { return parseJsonObject(server.requests().last().body); }

    // Declared before the provider, whose initializer asks the server for its address; members are
    // initialized in this order.
    LoopbackServer server;
    CloudProvider provider = CloudProvider::ownKey(
        u"sk-or-test"_s, u"openai/gpt-4o-transcribe"_s, u"google/gemini-2.5-flash-lite"_s, server.url(u"/"_s));
};

TEST_F(OwnKeyTranscription, transcribesARecording)
{
    server.route("POST", u"/api/v1/audio/transcriptions"_s,
        [](const LoopbackRequest&) { return LoopbackResponse::json(R"({"text":" hello there \n"})"); });
    EXPECT_EQ(runTask(transcribe({0.5f, -1.0f})), u"hello there"_s);
    const QJsonObject body = sentBody();
    const QJsonObject audio = body[u"input_audio"_s].toObject();
    EXPECT_EQ(audio.keys(), (QStringList{u"data"_s, u"format"_s}));
    EXPECT_EQ(audio[u"format"_s].toString(), u"wav"_s);
    // A 16 kHz WAV image of the two samples, in standard base64 without line breaks.
    const QString data = audio[u"data"_s].toString();
    EXPECT_FALSE(data.contains(u'\n'));
    const QByteArray wav = QByteArray::fromBase64(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A header of 44 bytes and two samples of 2 bytes each.
    ASSERT_EQ(wav.size(), 48);
    EXPECT_TRUE(wav.startsWith("RIFF"));
    // The sample rate, lowest byte first: 0x3e80 is 16000.
    EXPECT_EQ(wav.mid(24, 4), QByteArray::fromHex("803e0000"));
    // Samples are scaled by 32767 and cut to whole numbers: 0.5 gives 16383, or 0x3fff, and -1
    // gives -32767, or 0x8001, each with its low byte first.
    EXPECT_EQ(wav.right(4), QByteArray::fromHex("ff3f0180"));
    EXPECT_EQ(body[u"language"_s].toString(), u"en"_s);
    EXPECT_TRUE(body.contains(u"provider"_s));
    // The fields depend on the model: this one gets a temperature but no provider entry, the
    // reverse of which entry the model above was checked for, and an unknown model gets three
    // fields in all.
    EXPECT_TRUE(CloudTranscription::requestBody({}, u"openai/whisper-large-v3-turbo"_s).contains(u"temperature"_s));
    EXPECT_FALSE(CloudTranscription::requestBody({}, u"openai/whisper-large-v3-turbo"_s).contains(u"provider"_s));
    EXPECT_EQ(CloudTranscription::requestBody({}, u"other/model"_s).keys().size(), 3);
}

TEST_F(OwnKeyTranscription, anUnreadableTranscriptionIsTheSpeechServicesFault)
{
    // JSON that breaks off, a text that is a number, and a list where an object belongs: all three
    // must end in the same failure.
    for (const QByteArray& body : {R"({"text":)"_ba, R"({"text":7})"_ba, R"([])"_ba}) {
        server.route("POST", u"/api/v1/audio/transcriptions"_s,
            [body](const LoopbackRequest&) { return LoopbackResponse::json(body); });
        try {
            runTask(transcribe({0.5f}));
            ADD_FAILURE() << body.toStdString() << " was read";
        } catch (const UnreadableAnswer& failure) {
            EXPECT_EQ(failure.sentence(), u"The speech service sent an answer Zindle could not read."_s);
        }
    }
}

TEST_F(OwnKeyTranscription, givesAnAnswerSixtySecondsWithoutData)
{
    // The handler takes the pause by value, since it runs after this lambda has returned.
    const auto answerAfter = [&](Clock::Duration pause) {
        server.route("POST", u"/api/v1/audio/transcriptions"_s, [pause](const LoopbackRequest&) {
            LoopbackResponse slow = LoopbackResponse::json(R"({"text":" A long talk. "})");
            slow.pause = pause;
            return slow;
        });
    };
    testing::TestClock clock;
    const auto transcribeWhile = [&](Clock::Duration waited) {
        // The server keeps earlier requests, so the second run has to wait for one more than there
        // were, not for any.
        const qsizetype before = server.requests().size();
        auto transcription = spawn(transcribe(std::vector<float>(16'000)));
        // The request's two limits and the server's pause all wait on the clock.
        EXPECT_TRUE(testing::runUntil([&] { return server.requests().size() > before && clock.pendingTimers() >= 3; }));
        // Time may move only once the three timers are set; one set later would count from the new
        // time and not run out.
        clock.advance(waited);
        EXPECT_TRUE(testing::runUntil([&] { return transcription.isDone(); }));
        return transcription;
    };
    // An answer after 59 s comes inside the limit. In the second run the clock stops at 60 s, a
    // second before the server would answer, so only the limit can have ended the wait.
    answerAfter(std::chrono::seconds(59));
    EXPECT_EQ(transcribeWhile(std::chrono::seconds(59)).result(), u"A long talk."_s);
    answerAfter(std::chrono::seconds(61));
    EXPECT_THROW(transcribeWhile(std::chrono::seconds(60)).result(), NetworkFailure);
}

TEST(ManagedTranscription, saysThatCloudSpeechIsDisconnected)
{
    try {
        // Managed transcription without an account to go through fails with its own sentence, even
        // for an empty recording.
        runTask(CloudTranscription::transcribe(CloudProvider::managedBy(nullptr), {}));
        ADD_FAILURE();
    } catch (const ZindleError& error) {
        EXPECT_EQ(error.sentence(), u"Cloud speech disconnected. Please try again, or choose local dictation."_s);
    }
}

} // namespace
} // namespace zindle
