#include "StreamingFixture.h"

#include "Speech/Streaming/DeepgramSocket.h"
#include "Speech/Streaming/StreamingTranscript.h"

#include "Core/ZindleError.h"
#include "Support/Json/Json.h"

#include <QTcpServer>

#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

// The scale is 32767 on both sides of zero: 0.5 gives 16383.5 and so 16384, 0.25 gives 8191.75 and
// so 8192. Input beyond ±1 is clamped, so -3.0 ends at -32767 and -32768 does not occur. NaN and
// infinity become silence; infinity is not clamped to full scale.
TEST(StreamingPcm, roundsHalvesAwayFromZeroAndNeverGivesTheLowestSample)
{
    const std::vector<float> samples{0.0f, 1.0f, -1.0f, 2.0f, -3.0f, 0.5f, -0.5f, 0.25f,
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    const QByteArray bytes = pcm16(samples);
    ASSERT_EQ(bytes.size(), 20);
    std::vector<int> values;
    // Two bytes make one sample, low byte first. The step through quint8 matters where char is
    // signed: without it a low byte such as 0x80 would extend its sign over the high byte.
    for (qsizetype at = 0; at < bytes.size(); at += 2)
        values.push_back(qint16(quint16(quint8(bytes[at])) | quint16(quint8(bytes[at + 1])) << 8));
    EXPECT_EQ(values, (std::vector<int>{0, 32767, -32767, 32767, -32767, 16384, -16384, 8192, 0, 0}));
    // The first three samples as bytes: 0 is 00 00, 32767 is ff 7f, and -32767 is 01 80.
    EXPECT_EQ(bytes.first(6), QByteArray::fromHex("0000ff7f0180"));
    EXPECT_TRUE(pcm16({}).isEmpty());
}

// Segments are ordered by start time, not by arrival: "world." at 2.5 comes first and still ends
// up behind "hello" at 0.75. The text is trimmed and joined with single spaces. The flag passed to
// finalResult decides whether the reading reports a pause.
TEST(DeepgramTranscript, keepsFinalSegmentsInOrderOfTheirStart)
{
    StreamingTranscript transcript;
    const auto consume = [&](const QJsonObject& message) { return transcript.consume(writeJson(message)); };
    EXPECT_TRUE(consume(DeepgramLoopback::finalResult(u"world."_s, 2.5)).pause);
    EXPECT_FALSE(consume(DeepgramLoopback::finalResult(u" hello "_s, 0.75, false)).pause);
    EXPECT_TRUE(consume(DeepgramLoopback::finalResult(u"   "_s, 1.5)).pause); // stored, but adds nothing
    // Apart from is_final this is a message that would report a pause, so the check shows that an
    // interim result neither pauses nor adds text, even at a start of its own.
    QJsonObject interim = DeepgramLoopback::finalResult(u"ignored"_s, 3.0);
    interim[u"is_final"_s] = false;
    const auto reading = consume(interim);
    EXPECT_FALSE(reading.pause || reading.finished);
    EXPECT_EQ(transcript.text(), u"hello world."_s);
    // A second final result with the same start, 0.75, replaces the first; it is not added beside
    // it.
    consume(DeepgramLoopback::finalResult(u"Hello,"_s, 0.75, false));
    EXPECT_EQ(transcript.text(), u"Hello, world."_s);
    // A message type the transcript has no use for is accepted and ignored. Metadata is the one
    // that marks the end.
    EXPECT_FALSE(consume({{u"type"_s, u"SpeechStarted"_s}}).finished);
    EXPECT_TRUE(transcript.consume(R"({"type":"Metadata"})").finished);
}

// A message without a string as its type is invalid, while a Results message with a part absent or
// of the wrong type is incomplete. Types are not converted: a start of "0" is refused although it
// reads as a number. For an Error the sentence is fixed, and the service's own description does
// not appear in it.
TEST(DeepgramTranscript, refusesWhatIsNotTheServicesMessage)
{
    const QString invalid = u"Invalid streaming speech response."_s;
    const QString incomplete = u"Incomplete streaming speech response."_s;
    const std::pair<QByteArray, QString> cases[] = {
        {R"([1,2])", invalid},
        {R"({"type":7})", invalid},
        {R"({"kind":"Results"})", invalid},
        {R"({"type":"Error","description":"bad key"})",
            u"Deepgram rejected the speech stream. Check your key and account credit."_s},
        {R"({"type":"Results","start":0,"is_final":true})", incomplete},
        {R"({"type":"Results","start":0,"is_final":true,"channel":{"alternatives":[]}})", incomplete},
        {R"({"type":"Results","start":"0","is_final":true,"channel":{"alternatives":[{"transcript":"a"}]}})",
            incomplete},
        {R"({"type":"Results","start":0,"is_final":true,"channel":{"alternatives":[{"transcript":1}]}})", incomplete},
    };
    for (const auto& [message, sentence] : cases) {
        // A new transcript for each case keeps one refused message from affecting the next.
        StreamingTranscript transcript;
        try {
            transcript.consume(message);
            ADD_FAILURE() << message.toStdString() << " was accepted";
        } catch (const ZindleError& error) {
            EXPECT_EQ(error.sentence(), sentence) << message.toStdString();
        }
    }
    // The parser's own words are for the log.
    StreamingTranscript transcript;
    try {
        // Text that is not JSON at all fails with another exception type, UnreadableAnswer, than
        // the well-formed but wrong messages above.
        transcript.consume("{not json");
        ADD_FAILURE() << "malformed JSON was accepted";
    } catch (const UnreadableAnswer& failure) {
        EXPECT_EQ(failure.sentence(), u"The speech service sent an answer Zindle could not read."_s);
    }
}

// Joins a real socket and session to the loopback service, which expects the key dg-key. The
// fixture keeps its own reference to the socket, so the socket outlives a released session until
// the next call of session() replaces it.
class DeepgramSession : public StreamingTest
{
protected:
    std::shared_ptr<StreamingSpeech> session(QString provider = u"deepgram"_s, QString key = u"dg-key"_s)
    {
        socket = std::make_shared<DeepgramSocket>(server.url(), key);
        return std::make_shared<StreamingSpeech>(socket, provider, QString(), 2s, onPause);
    }

    DeepgramLoopback service{server, u"dg-key"_s};
    std::shared_ptr<DeepgramSocket> socket;
};

TEST_F(DeepgramSession, streamsEachChunkAsPcmAndReturnsTheFinalSegments)
{
    service.transcripts = {u"Hello there."_s, u"How are you?"_s};
    auto speech = session();
    // The chunks hold 1600 + 800 + 3 samples, 2403 in all, so silence is streamed like speech and
    // the short last chunk is not dropped.
    EXPECT_EQ(runTask(transcribe(speech, {voiced(1600), silence(800), voiced(3)})), u"Hello there. How are you?"_s);
    EXPECT_EQ(service.samplesReceived, 2403);
    EXPECT_EQ(service.messages.size(), 1); // the close message, after the audio
    // Each pause reports the whole text so far, not just the newest segment.
    EXPECT_EQ(pauses, (QStringList{u"Hello there."_s, u"Hello there. How are you?"_s}));
    EXPECT_TRUE(service.violations.isEmpty()) << service.violations.join(u"; "_s).toStdString();
    // The result can be ready before the server has seen the connection close, so the close code
    // has to be awaited.
    ASSERT_TRUE(runUntil([&] { return service.clientCloseCode.has_value(); }));
    EXPECT_EQ(*service.clientCloseCode, 1001);
}

TEST_F(DeepgramSession, takesItsAudioFromTheMicrophonesThread)
{
    service.transcripts = {u"From another thread."_s};
    auto speech = session();
    auto result = spawn(speech->finalResult(std::nullopt));
    // The thread gets its own copy of the input handle and touches nothing else of the session. It
    // sends 50 × 320 = 16000 samples while this thread runs the event loop, and closing the input
    // lets the run finish.
    std::thread microphone([input = speech->input] {
        for (int chunk = 0; chunk < 50; ++chunk)
            input->send(voiced(320));
        input->close();
    });
    ASSERT_TRUE(runUntil([&] { return result.isDone(); }));
    microphone.join();
    EXPECT_EQ(result.result(), u"From another thread."_s);
    EXPECT_EQ(service.samplesReceived, 16000);
}

TEST_F(DeepgramSession, anyOtherProviderIdRunsThisLoopAndSilenceGivesNothing)
{
    // With no chunks the run still connects, closes and returns an empty text, without an error.
    // The ids here differ only in name: the same socket serves them.
    for (const QString& provider : {u"deepgram"_s, u"ElevenLabs"_s, u"OpenAI"_s, u"someone"_s}) {
        auto speech = session(provider);
        EXPECT_EQ(runTask(transcribe(speech, {})), QString()) << provider.toStdString();
        EXPECT_EQ(service.samplesReceived, 0);
    }
    EXPECT_TRUE(service.violations.isEmpty()) << service.violations.join(u"; "_s).toStdString();
}

TEST_F(DeepgramSession, metadataEndsTheRunEvenBeforeTheAudioEnds)
{
    auto speech = session();
    speech->input->send(voiced(320));
    // Audio that has arrived proves the connection is open, so the service has a peer to speak to.
    // The input is never closed here; only the Metadata message can end the run.
    ASSERT_TRUE(runUntil([&] { return service.samplesReceived == 320; }));
    service.say(DeepgramLoopback::finalResult(u"early"_s, 0));
    service.say({{u"type"_s, u"Metadata"_s}});
    EXPECT_EQ(runTask(speech->finalResult(std::nullopt)), u"early"_s);
}

TEST_F(DeepgramSession, aServiceThatNeverFinishesTimesOutTenSecondsAfterTheCloseMessage)
{
    // The service takes the close message but sends nothing in return, which leaves the session
    // waiting.
    service.answers = false;
    auto speech = session();
    speech->input->send(voiced(320));
    speech->input->close();
    // The ten seconds count from the close message, so the clock may move only after it has
    // arrived. The two steps, 9999 ms and 1 ms, pin the limit exactly.
    ASSERT_TRUE(runUntil([&] { return service.messages.size() == 1; }));
    service.say(DeepgramLoopback::finalResult(u"heard but never finished"_s, 0));
    runPending();
    clock.advance(9999ms);
    runPending();
    EXPECT_FALSE(speech->result.isDone());
    clock.advance(1ms);
    // The words it had sent are kept with the failure.
    EXPECT_EQ(keptWordsOf(speech->finalResult(std::nullopt)),
        std::pair(u"Streaming transcription timed out. Please try again; no partial text was inserted."_s,
            u"heard but never finished"_s));
    ASSERT_TRUE(runUntil([&] { return service.clientCloseCode.has_value(); }));
}

// The watchdog ends the connection, not the run: the words heard before it are kept with the failure, and a run
// that had none fails, so that the caller can turn to another recogniser rather than take it for a cancellation.
TEST_F(DeepgramSession, theWatchdogEndsTheConnectionAfterItsLimitKeepingTheWordsHeard)
{
    service.answers = false;
    for (const QString& words : {u"heard but never finished"_s, QString()}) {
        SCOPED_TRACE(words.toStdString());
        // The count from before this pass tells its connection from the previous one; without it
        // the second pass could go on before its own client had connected.
        const int connections = service.connections;
        auto speech = session();
        speech->input->send(voiced(320));
        speech->input->close();
        // The watchdog's limit is the argument of finalResult. At 2 s it runs out long before the
        // ten seconds allowed after the close message, so the failure names the closed connection
        // and not a timeout.
        auto final = spawn(speech->finalResult(2s));
        ASSERT_TRUE(runUntil([&] { return service.connections > connections && service.messages.size() == 1; }));
        if (!words.isEmpty()) {
            service.say(DeepgramLoopback::finalResult(words, 0));
            // The pause callback shows that the client has taken in the words; advancing the clock
            // earlier could end the run without them.
            ASSERT_TRUE(runUntil([&] { return pauses.contains(words); }));
        }
        clock.advance(1999ms);
        runPending();
        EXPECT_FALSE(final.isDone());
        clock.advance(1ms);
        ASSERT_TRUE(runUntil([&] { return final.isDone(); }));
        // keptWordsOf is given a task, so the run already spawned is wrapped in a coroutine that
        // awaits it.
        const auto ended = [](Spawned<QString> final) -> Task<QString> { co_return co_await final; };
        EXPECT_EQ(keptWordsOf(ended(final)),
            std::pair(u"The connection to 127.0.0.1 closed."_s, words.isEmpty() ? u"(no words)"_s : words));
        EXPECT_TRUE(speech->input->isClosed());
        ASSERT_TRUE(runUntil([&] { return service.clientCloseCode.has_value(); }));
        // The service is shared by both passes. A message or close code left from the first would
        // satisfy the waits of the second at once.
        service.messages.clear();
        service.clientCloseCode.reset();
    }
}

TEST_F(DeepgramSession, cancellingTheCallerAbortsTheSession)
{
    auto speech = session();
    auto final = spawn(speech->finalResult(std::nullopt));
    ASSERT_TRUE(clientHasOpened(service));
    // Cancelling the one who waits also ends the shared run behind it: speech->result finishes,
    // the input closes and the connection goes away.
    final.cancel();
    ASSERT_TRUE(runUntil([&] { return final.isDone() && speech->result.isDone(); }));
    EXPECT_THROW(final.result(), TaskCancelled);
    EXPECT_TRUE(speech->input->isClosed());
    ASSERT_TRUE(runUntil([&] { return service.clientCloseCode.has_value(); }));
    EXPECT_EQ(*service.clientCloseCode, 1001);
}

TEST_F(DeepgramSession, releasingTheSessionAbortsItsRun)
{
    auto speech = session();
    // This copy of the handle lets the outcome be read after the session is gone. Since the
    // fixture still holds the socket, the close seen below comes from the session ending, not from
    // the socket being destroyed.
    const Spawned<QString> result = speech->result;
    ASSERT_TRUE(runUntil([&] { return service.peer != nullptr; }));
    speech.reset();
    ASSERT_TRUE(runUntil([&] { return result.isDone() && service.clientCloseCode.has_value(); }));
    EXPECT_THROW(result.result(), std::exception);
}

TEST_F(DeepgramSession, aRefusedKeyFailsWithoutShowingIt)
{
    auto speech = session(u"deepgram"_s, u"secret-key-123"_s);
    const QString sentence = failureOf(transcribe(speech, {voiced(320)}));
    EXPECT_EQ(sentence, u"127.0.0.1 refused the connection (HTTP 401)."_s);
    EXPECT_FALSE(sentence.contains(u"secret-key-123"_s));
}

TEST_F(DeepgramSession, aDropOrAnUnreadableMessageAfterFinalWordsKeepsThemWithTheFailure)
{
    // Ways to break a live connection, each with the sentence it must give: an abort and a reset
    // read alike, while an orderly close has a sentence of its own. The last fault is one byte
    // over the largest message.
    const std::pair<std::function<void()>, QString> faults[] = {
        {[&] { service.peer->abort(); },
            u"The connection to 127.0.0.1 failed: The remote host closed the connection."_s},
        {[&] { resetConnection(*service.peer); },
            u"The connection to 127.0.0.1 failed: The remote host closed the connection."_s},
        {[&] { service.peer->close(QWebSocketProtocol::CloseCodeNormal); }, u"The connection to 127.0.0.1 closed."_s},
        {[&] { service.sayRaw("{not json"); }, u"The speech service sent an answer Zindle could not read."_s},
        {[&] { service.say({{u"type"_s, u"Error"_s}}); },
            u"Deepgram rejected the speech stream. Check your key and account credit."_s},
        {[&] { service.sayRaw(QByteArray(qsizetype(WebSocket::largestMessage) + 1, ' ')); },
            u"The connection to 127.0.0.1 failed: it sent a message larger than Zindle accepts."_s},
    };
    // Each fault runs once after real words and once after an empty final result. The empty one
    // still reports a pause, so the same wait works in both, but it leaves no words to keep.
    for (const bool heard : {true, false}) {
        for (const auto& [fault, sentence] : faults) {
            SCOPED_TRACE(sentence.toStdString());
            auto speech = session();
            speech->input->send(voiced(320));
            ASSERT_TRUE(runUntil([&] { return service.peer && service.samplesReceived > 0; }));
            // The fault follows once the client has the final result: an abort drops what is still unsent.
            const qsizetype pausesBefore = pauses.size();
            service.say(DeepgramLoopback::finalResult(heard ? u"half a sentence"_s : QString(), 0));
            ASSERT_TRUE(runUntil([&] { return pauses.size() > pausesBefore; }));
            fault();
            EXPECT_EQ(keptWordsOf(speech->finalResult(std::nullopt)),
                std::pair(sentence, heard ? u"half a sentence"_s : u"(no words)"_s));
            // Back to zero, or the next pass would take this pass's samples as proof that its own
            // client had connected.
            service.samplesReceived = 0;
        }
    }
}

TEST_F(DeepgramSession, aHandshakeThatNeverCompletesFailsAtItsLimit)
{
    // This server listens but never answers, so the connection opens while the WebSocket handshake
    // stays unfinished.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto mute = std::make_shared<DeepgramSocket>(
        QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())), u"dg-key"_s);
    auto speech = std::make_shared<StreamingSpeech>(mute, u"deepgram"_s, QString(), 2s, onPause);
    speech->input->send(voiced(320));
    auto result = spawn(speech->finalResult(std::nullopt));
    ASSERT_TRUE(runUntil([&] { return silent.hasPendingConnections(); }));
    // The client's pending work runs before the clock jumps, so that the ten seconds are measured
    // from a handshake already under way.
    runPending();
    clock.advance(10s);
    ASSERT_TRUE(runUntil([&] { return result.isDone(); }));
    try {
        result.result();
        ADD_FAILURE() << "the run should have failed";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.sentence(), u"127.0.0.1 took too long to answer."_s);
    }
}

TEST(DeepgramAddress, hasTheFixedQueryInOrder)
{
    // The https address becomes wss and gains the path and query. Whole strings are compared, so
    // the order of the parameters counts as well. The encoding, channel count and rate tell the
    // service how to read the raw samples, which carry no header.
    EXPECT_EQ(DeepgramSocket::address(QUrl(u"https://api.deepgram.com"_s)).toString(),
        u"wss://api.deepgram.com/v1/listen?channels=1&encoding=linear16&endpointing=300&filler_words=false&"
        "interim_results=true&language=en&model=nova-3&punctuate=true&sample_rate=16000"_s);
}

} // namespace
} // namespace zindle::testing
