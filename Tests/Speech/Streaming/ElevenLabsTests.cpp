/*
 * Tests the ElevenLabs Scribe path at three levels: the JSON chunk and address text, the
 * transcript state fed by hand, and whole sessions against a loopback service. In the session
 * tests audio goes in through speech->input, the loopback records each message and answers commits
 * from its transcripts list, and the text comes back through onPause and the final result. Time
 * limits are tested by advancing the fixture's test clock, while socket traffic is awaited with
 * runUntil. A test therefore waits for an observable event, such as a commit reaching the service,
 * before it moves the clock or injects a fault.
 */
#include "StreamingFixture.h"

#include "Speech/Streaming/ElevenLabsSocket.h"
#include "Speech/Streaming/ElevenLabsTranscription.h"
#include "Speech/Streaming/ScribeTranscript.h"

#include "Core/ZindleError.h"
#include "Support/Json/Json.h"

#include <QWebSocket>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

// Turns a throw into a comparable string, so a refused message and an accepted one can be checked
// with the same EXPECT_EQ. The transcript is taken by reference because several checks feed one
// object in turn.
QString failureOfConsume(ScribeTranscript& transcript, const QJsonObject& message)
{
    try {
        transcript.consume(message);
    } catch (const ZindleError& error) {
        return error.sentence();
    }
    return u"(no failure)"_s;
}

TEST(ScribeFraming, sendsPcmInBase64WithTypedRateAndCommit)
{
    const QJsonObject message =
        parseJsonObject(ElevenLabsTranscription::chunkMessage(std::vector<float>{0.0f, 1.0f, -1.0f}, false));
    EXPECT_EQ(message,
        (QJsonObject{{u"message_type"_s, u"input_audio_chunk"_s}, {u"audio_base_64"_s, u"AAD/fwGA"_s},
            {u"sample_rate"_s, 16000}, {u"commit"_s, false}}));
    // Compares the raw text, not a parsed object, so key order and compact spacing are pinned too.
    // The input is a sample beyond full scale and a NaN, and both must still come out as encoded
    // samples.
    EXPECT_EQ(ElevenLabsTranscription::chunkMessage(std::vector<float>{2.0f, std::nanf("")}, true),
        R"({"audio_base_64":"/38AAA==","commit":true,"message_type":"input_audio_chunk","sample_rate":16000})");
    EXPECT_EQ(parseJsonObject(ElevenLabsTranscription::chunkMessage({}, true)).value(u"audio_base_64"_s), u""_s);
}

TEST(ScribeFraming, addressCarriesTheFixedQueryAndATokenLast)
{
    const QUrl origin(u"https://api.elevenlabs.io"_s);
    const QString fixed = u"wss://api.elevenlabs.io/v1/speech-to-text/realtime?audio_format=pcm_16000&"
                          "commit_strategy=manual&include_language_detection=false&include_timestamps=false&"
                          "language_code=en&model_id=scribe_v2_realtime"_s;
    EXPECT_EQ(ElevenLabsSocket::address(origin).toString(), fixed);
    // The token must be percent-encoded: a bare & in t+1&x would end the token early and start
    // another query item, and a bare + can be read as a space.
    EXPECT_EQ(
        ElevenLabsSocket::address(origin, u"t+1&x"_s).toString(QUrl::FullyEncoded), fixed + u"&token=t%2B1%26x"_s);
}

TEST(ScribeTranscriptState, answersOnlyCommitsThatWereSentAndNamesFailures)
{
    ScribeTranscript transcript;
    // No commit has been sent, so expected is still 0 and there is no segment this text could
    // answer.
    EXPECT_EQ(failureOfConsume(transcript, {{u"message_type"_s, u"committed_transcript"_s}, {u"text"_s, u"early"_s}}),
        u"Scribe returned an unexpected segment. No partial text was inserted."_s);
    EXPECT_EQ(failureOfConsume(transcript, {}), u"Invalid Scribe response."_s);
    // A type that is not a string is refused exactly like a missing one.
    EXPECT_EQ(failureOfConsume(transcript, {{u"message_type"_s, 3}}), u"Invalid Scribe response."_s);
    EXPECT_EQ(failureOfConsume(transcript, {{u"message_type"_s, u"partial_transcript"_s}}),
        u"Scribe returned incomplete text."_s);
    const auto failed = [](const QString& type) {
        return u"ElevenLabs Scribe failed ("_s + type + u"). Check your key, account credit and Scribe access."_s;
    };
    ScribeTranscript fresh;
    EXPECT_EQ(failureOfConsume(fresh, {{u"message_type"_s, u"auth_error"_s}}), failed(u"auth_error"_s));
    // The service's type goes into a sentence shown to the user, so spaces and punctuation are
    // stripped first, while the underscore in auth_error survives. The next check shows the cut:
    // 100 characters become 80.
    EXPECT_EQ(
        failureOfConsume(fresh, {{u"message_type"_s, u"quota exceeded! (429)"_s}}), failed(u"quotaexceeded429"_s));
    EXPECT_EQ(failureOfConsume(fresh, {{u"message_type"_s, QString(100, u'x')}}), failed(QString(80, u'x')));
    // These types pass without effect. With no commit owed, a plain committed_transcript would
    // fail here, so the variant with timestamps is not counted as an answer to a commit.
    for (const QString& ignored : {u"session_started"_s, u"warning"_s, u"committed_transcript_with_timestamps"_s})
        EXPECT_EQ(failureOfConsume(fresh, {{u"message_type"_s, ignored}}), u"(no failure)"_s);
    EXPECT_EQ(fresh.preview(), QString());

    ScribeProgress progress;
    // Stands for three commits already sent, which lets the three committed transcripts below be
    // accepted.
    progress.transcript.expected = 3;
    QStringList updates;
    const auto update = [&](const QString& text) { updates << text; };
    const auto consume = [&](const QString& type, const QString& text) {
        return progress.consume({{u"message_type"_s, type}, {u"text"_s, text}}, update);
    };
    consume(u"partial_transcript"_s, u" one "_s);
    consume(u"partial_transcript"_s, u"one"_s); // unchanged: not reported
    consume(u"committed_transcript"_s, u"One.\n"_s);
    consume(u"partial_transcript"_s, u"two"_s);
    consume(u"committed_transcript"_s, u"  "_s);
    // An empty commit answers the segment and drops its partial text, which changes the preview.
    EXPECT_EQ(updates, (QStringList{u"one"_s, u"One."_s, u"One. two"_s, u"One."_s}));
    EXPECT_EQ(consume(u"committed_transcript"_s, u"Three."_s), std::nullopt); // the audio has not ended
    // With three of three commits answered and the audio ended, the result is available. The blank
    // second segment adds neither text nor an extra space.
    progress.transcript.finished = true;
    EXPECT_EQ(progress.transcript.result(), u"One. Three."_s);
}

class ScribeRun : public StreamingTest
{
protected:
    // The default socket logs in with the key; a test passes its own socket to use a token. The 2s
    // is the start-up limit that the time-out test counts against.
    std::shared_ptr<StreamingSpeech> session(std::shared_ptr<SpeechSocket> socket = {})
    {
        if (!socket)
            socket = std::make_shared<ElevenLabsSocket>(server.url(), u"xi-key"_s, false);
        return std::make_shared<StreamingSpeech>(socket, u"elevenlabs"_s, QString(), 2s, onPause);
    }

    // The samples of each message and whether it committed.
    std::vector<std::pair<qsizetype, bool>> sent() const
    {
        std::vector<std::pair<qsizetype, bool>> shape;
        for (const QJsonObject& message : service.messages) {
            // PCM here is 16 bits a sample, so the byte count is halved to give samples.
            const auto pcm = QByteArray::fromBase64(message.value(u"audio_base_64"_s).toString().toLatin1());
            shape.emplace_back(pcm.size() / 2, message.value(u"commit"_s).toBool());
        }
        return shape;
    }

    void expectNoViolations() const
    {
        EXPECT_TRUE(service.violations.isEmpty()) << service.violations.join(u"; "_s).toStdString();
    }

    // Built on the base fixture's server, which exists first because base members are constructed
    // before those of the derived class.
    ElevenLabsLoopback service{server, u"xi-key"_s};
};

// Covers the two ways a segment ends: a second of quiet once the segment is long enough, and the
// end of the audio. The last 8000 samples are filled up with 24000 more, making 32000, or 2 s at
// 16 kHz.
TEST_F(ScribeRun, commitsAtAPauseAfterTwoSecondsAndPadsTheLastSegment)
{
    service.transcripts = {u"First sentence."_s, u"Second."_s};
    std::vector<std::vector<float>> chunks;
    for (int index = 0; index < 30; ++index) // 3 s of speech
        chunks.push_back(voiced(1600));
    for (int index = 0; index < 10; ++index) // the commit goes with the chunk that completes 1 s of quiet
        chunks.push_back(silence(1600));
    chunks.push_back(voiced(8000)); // a last segment of 0.5 s
    EXPECT_EQ(runTask(transcribe(session(), std::move(chunks))), u"First sentence. Second."_s);
    const auto shape = sent();
    ASSERT_GE(shape.size(), 2u);
    EXPECT_EQ(std::count_if(shape.begin(), shape.end(), [](const auto& message) { return message.second; }), 2);
    // 30 voiced and 10 silent chunks of 1600 give 64000 samples; the last chunk and its padding
    // add 8000 and 24000.
    EXPECT_EQ(service.samplesReceived, 64000 + 8000 + 24000);
    // 40 chunks of 0.1 s: 19 batches of 0.2 s, the commit with the last two chunks, then 0.5 s and its padding.
    ASSERT_EQ(shape.size(), 22u);
    EXPECT_EQ(shape[18], (std::pair<qsizetype, bool>{3200, false}));
    EXPECT_EQ(shape[19], (std::pair<qsizetype, bool>{3200, true}));
    EXPECT_EQ(shape[20], (std::pair<qsizetype, bool>{8000, false}));
    EXPECT_EQ(shape[21], (std::pair<qsizetype, bool>{24000, true}));
    EXPECT_EQ(pauses, (QStringList{u"First sentence."_s, u"First sentence. Second."_s}));
    expectNoViolations();
}

// After the first two chunks the segment is 24000 samples, 1.5 s, too short for its pause to
// commit. The 19 further seconds bring it from 312000 samples before the last chunk to 328000
// after it, which passes the 20 s mark at 320000.
TEST_F(ScribeRun, aShortPauseKeepsTheSegmentAndTwentySecondsForceACommit)
{
    service.transcripts = {u"long"_s};
    std::vector<std::vector<float>> chunks{voiced(8000), silence(16000)}; // 0.5 s, then a second of quiet
    for (int second = 0; second < 19; ++second)
        chunks.push_back(silence(16000)); // quiet never commits, until the chunk that makes the segment 20 s long
    EXPECT_EQ(runTask(transcribe(session(), std::move(chunks))), u"long"_s);
    const auto shape = sent();
    ASSERT_FALSE(shape.empty());
    EXPECT_EQ(std::count_if(shape.begin(), shape.end(), [](const auto& message) { return message.second; }), 1);
    EXPECT_TRUE(shape.back().second);
    EXPECT_EQ(service.samplesReceived, 328000); // and after that commit nothing is left to commit
    expectNoViolations();
}

TEST_F(ScribeRun, opensWithASingleUseTokenInsteadOfTheKey)
{
    ElevenLabsLoopback tokenService(server, u"single-use"_s, ElevenLabsLoopback::Credential::token);
    tokenService.transcripts = {u"token text"_s};
    // The last argument tells the socket that the credential is a token and not the key. The
    // violations are read from tokenService, since the fixture's own service expects the key.
    auto speech = session(std::make_shared<ElevenLabsSocket>(server.url(), u"single-use"_s, true));
    EXPECT_EQ(runTask(transcribe(speech, {voiced(3200)})), u"token text"_s);
    EXPECT_TRUE(tokenService.violations.isEmpty()) << tokenService.violations.join(u"; "_s).toStdString();
}

TEST_F(ScribeRun, noSessionWithinTheStartUpLimitTimesOut)
{
    service.startsSession = false;
    auto speech = session();
    // The close code checked at the end can be sent only over an open connection, so the handshake
    // has to finish before the clock runs out.
    ASSERT_TRUE(clientHasOpened(service));
    runPending();
    clock.advance(1999ms);
    runPending();
    EXPECT_FALSE(speech->result.isDone());
    clock.advance(1ms);
    // The audio is closed empty just to await the result; the failure comes from the expired
    // limit.
    EXPECT_EQ(failureOf(transcribe(speech, {})), u"ElevenLabs connection timed out."_s);
    ASSERT_TRUE(runUntil([&] { return service.clientCloseCode.has_value(); }));
    EXPECT_EQ(*service.clientCloseCode, 1001);
}

// The service takes the commit but does not answer it. The run still waits at 19999 ms and fails
// at 20000 ms, and the failure carries the partial text so that the words are not lost.
TEST_F(ScribeRun, owedSegmentsFailTheRunTwentySecondsAfterTheLastCommit)
{
    service.answers = false;
    auto speech = session();
    auto result = spawn(transcribe(speech, {voiced(3200)}));
    ASSERT_TRUE(runUntil([&] { return service.commits == 1; }));
    service.say({{u"message_type"_s, u"partial_transcript"_s}, {u"text"_s, u"never committed"_s}});
    runPending();
    clock.advance(19999ms);
    runPending();
    EXPECT_FALSE(result.isDone());
    clock.advance(1ms);
    ASSERT_TRUE(runUntil([&] { return result.isDone(); }));
    EXPECT_EQ(keptWordsOf(speech->finalResult(std::nullopt)),
        std::pair(u"Scribe did not finish the full transcript. Nothing was inserted."_s, u"never committed"_s));
}

TEST_F(ScribeRun, serviceFailuresAndMalformedFramesEndTheRunWithTheirSentence)
{
    // Each fault runs once audio is flowing. The last one fails because 0.2 s of speech with the
    // input still open has caused no commit, so a committed transcript answers nothing.
    const std::pair<std::function<void()>, QString> cases[] = {
        {[&] { service.say({{u"message_type"_s, u"insufficient_funds"_s}}); },
            u"ElevenLabs Scribe failed (insufficient_funds). Check your key, account credit and Scribe access."_s},
        {[&] { service.sayRaw("[1]"); }, u"Invalid Scribe response."_s},
        {[&] { service.peer->sendBinaryMessage(R"({"text":"x"})"); }, u"Invalid Scribe response."_s},
        {[&] { service.say({{u"message_type"_s, u"committed_transcript"_s}, {u"text"_s, u"extra"_s}}); },
            u"Scribe returned an unexpected segment. No partial text was inserted."_s},
    };
    for (const auto& [fault, sentence] : cases) {
        auto speech = session();
        speech->input->send(voiced(3200));
        ASSERT_TRUE(runUntil([&] { return service.peer && service.samplesReceived > 0; }));
        fault();
        EXPECT_EQ(failureOf(speech->finalResult(std::nullopt)), sentence);
        // Without the reset, the next round's wait could be met by this round's audio, and its
        // fault would fire before the new session is streaming.
        service.samplesReceived = 0;
    }
}

// The clock does not move here, so the failure must come from the message and not from the
// start-up limit.
TEST_F(ScribeRun, aFailureMessageDuringStartUpEndsItAtOnce)
{
    service.startsSession = false;
    auto speech = session();
    ASSERT_TRUE(runUntil([&] { return service.peer != nullptr; }));
    service.say({{u"message_type"_s, u"auth_error"_s}});
    EXPECT_EQ(failureOf(speech->finalResult(std::nullopt)),
        u"ElevenLabs Scribe failed (auth_error). Check your key, account credit and Scribe access."_s);
}

TEST_F(ScribeRun, messagesBetweenStartUpAndStreamingAreKept)
{
    // The test sends session_started itself, so that it can put the partial directly behind it.
    service.startsSession = false;
    auto speech = session();
    ASSERT_TRUE(runUntil([&] { return service.peer != nullptr; }));
    // The partial arrives with the session, before the streaming phase has a receiver.
    service.sayRaw(R"({"message_type":"session_started"})");
    service.sayRaw(R"({"message_type":"partial_transcript","text":"kept"})");
    ASSERT_TRUE(runUntil([&] { return !pauses.isEmpty(); }));
    EXPECT_EQ(pauses, QStringList{u"kept"_s});
    // The input was left open, so the session has to be stopped explicitly.
    speech->abort();
}

TEST_F(ScribeRun, aDroppedConnectionKeepsTheWordsHeardSoFar)
{
    service.transcripts = {u"The first part."_s};
    auto speech = session();
    // 2 s of speech and 1 s of quiet are enough for a commit at the pause, as the segment is then
    // past 2 s.
    speech->input->send(voiced(32000));
    speech->input->send(silence(16000));
    ASSERT_TRUE(runUntil([&] { return service.commits == 1; }));
    service.say({{u"message_type"_s, u"partial_transcript"_s}, {u"text"_s, u"and half a"_s}});
    // One update is the committed sentence and the other adds the partial. Dropping the connection
    // sooner could lose the partial before the client has read it.
    ASSERT_TRUE(runUntil([&] { return pauses.size() == 2; }));
    service.peer->abort();
    const auto [sentence, words] = keptWordsOf(speech->finalResult(std::nullopt));
    EXPECT_EQ(words, u"The first part. and half a"_s) << sentence.toStdString();
}

TEST_F(ScribeRun, cancellingAtAnyAwaitClosesTheSocket)
{
    // Waiting for the session, streaming, and draining.
    for (int stage = 0; stage < 3; ++stage) {
        // Stage 0 holds the run at start-up by withholding the session, stage 1 leaves it
        // streaming, and stage 2 withholds the transcript so that it stays in the drain.
        service.startsSession = stage > 0;
        service.answers = stage < 2;
        // An old close code would satisfy the wait below before this stage's socket has closed.
        service.clientCloseCode.reset();
        auto speech = session();
        auto final = spawn(speech->finalResult(std::nullopt));
        // This stage's own connection: the last stage's socket lingers until a deferred delete.
        ASSERT_TRUE(clientHasOpened(service, stage + 1));
        if (stage == 2) {
            speech->input->send(voiced(3200));
            speech->input->close();
            // A commit at the service shows that the client has ended its audio and now waits for
            // the owed transcript.
            ASSERT_TRUE(runUntil([&] { return service.commits > 0; }));
        }
        runPending();
        final.cancel();
        ASSERT_TRUE(runUntil([&] { return final.isDone() && service.clientCloseCode.has_value(); }));
        EXPECT_THROW(final.result(), TaskCancelled);
        EXPECT_EQ(*service.clientCloseCode, 1001);
        service.commits = 0;
    }
}

} // namespace
} // namespace zindle::testing
