/*
 * Tests the OpenAI path from its parts up to whole sessions: resampling from 16 kHz to 24 kHz, the
 * session settings, the assembly of events into text, the address, and runs against a loopback
 * service. Audio enters at 16 kHz, so sample counts at the service are one and a half times those
 * sent, plus padding. Transcripts are ordered by commit and not by arrival, which the event tests
 * check without a socket. The last tests cover a realtime model that answers in text responses,
 * which an adapter turns into the same completed events that the transcription models send.
 */
#include "StreamingFixture.h"

#include "Speech/Streaming/OpenAIAudioResampler.h"
#include "Speech/Streaming/OpenAITranscript.h"
#include "Speech/Streaming/OpenAITranscription.h"
#include "Speech/Streaming/OpenAITranscriptionSocket.h"
#include "Speech/Streaming/RealtimeTextTranscriptionSocket.h"

#include "Core/ZindleError.h"
#include "Support/Json/Json.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

// Output sample k lies at input position 2k/3 and is interpolated between its two neighbours. For
// the input 0, 3, 6 the positions 0, 2/3 and 4/3 give 0, 2 and 4.
TEST(OpenAIResampler, interpolatesWithoutFilterAndIgnoresHowTheInputIsCut)
{
    OpenAIAudioResampler resampler;
    // One sample has no right-hand neighbour yet, so nothing can be produced until more input or
    // the end arrives.
    EXPECT_TRUE(resampler.append(std::vector<float>{0.0f}, false).empty());
    EXPECT_EQ(resampler.append(std::vector<float>{3.0f}, false), (std::vector<float>{0.0f, 2.0f}));
    EXPECT_EQ(resampler.append(std::vector<float>{6.0f}, false), (std::vector<float>{4.0f}));
    // The next output lies exactly on the sample 6, which must stay buffered until its neighbour
    // is known.
    EXPECT_EQ(resampler.buffer, (std::vector<float>{6.0f}));
    // At the end the last sample stands in for the missing neighbour, so one sample gives outputs
    // at positions 0 and 2/3 with the same value.
    EXPECT_EQ(OpenAIAudioResampler().append(std::vector<float>{0.5f}, true), (std::vector<float>{0.5f, 0.5f}));

    std::vector<float> input(320);
    for (size_t index = 0; index < input.size(); ++index)
        input[index] = float(index % 7) / 7.0f;
    OpenAIAudioResampler whole;
    std::vector<float> wholeOutput = whole.append(input, false);
    // Output 478 lies at 318.67, between the last two samples. Output 479 lies at 319.33, past the
    // last sample, and has to wait for the end, which brings the total to 320 * 3 / 2 = 480.
    EXPECT_EQ(wholeOutput.size(), 479u);
    const std::vector<float> tail = whole.append({}, true);
    wholeOutput.insert(wholeOutput.end(), tail.begin(), tail.end());
    EXPECT_EQ(wholeOutput.size(), 480u);
    OpenAIAudioResampler pieces;
    std::vector<float> pieceOutput;
    // Seven samples correspond to 10.5 outputs, so the position between samples has to carry over
    // from one piece to the next. The final piece has five samples. Exact float equality shows
    // that the cuts leave no trace.
    for (size_t at = 0; at < input.size(); at += 7) {
        const auto piece = std::span(input).subspan(at, std::min<size_t>(7, input.size() - at));
        const auto out = pieces.append(piece, false);
        pieceOutput.insert(pieceOutput.end(), out.begin(), out.end());
    }
    const auto rest = pieces.append({}, true);
    pieceOutput.insert(pieceOutput.end(), rest.begin(), rest.end());
    EXPECT_EQ(pieceOutput, wholeOutput);
}

// The two models take different language settings: one a single language, the other a languages
// array together with a delay. Each check also makes sure that the other model's keys are absent.
TEST(OpenAIConfiguration, namesTheModelAndLeavesTurnDetectionExplicitlyOff)
{
    const QJsonObject plain = OpenAITranscription::configuration(u"gpt-4o-transcribe"_s);
    const QJsonObject input = plain[u"session"_s].toObject()[u"audio"_s].toObject()[u"input"_s].toObject();
    EXPECT_EQ(plain[u"type"_s], u"session.update"_s);
    EXPECT_EQ(plain[u"session"_s].toObject()[u"type"_s], u"transcription"_s);
    EXPECT_EQ(input[u"format"_s], (QJsonObject{{u"type"_s, u"audio/pcm"_s}, {u"rate"_s, 24000}}));
    // The key must be present with a null value. Leaving it out would not switch turn detection
    // off, and the client decides on its own when to commit.
    EXPECT_TRUE(input.contains(u"turn_detection"_s) && input[u"turn_detection"_s].isNull());
    const QJsonObject transcription = input[u"transcription"_s].toObject();
    EXPECT_EQ(transcription[u"language"_s], u"en"_s);
    EXPECT_FALSE(transcription.contains(u"languages"_s) || transcription.contains(u"delay"_s));

    const QJsonObject live = OpenAITranscription::configuration(u"gpt-live-transcribe"_s)[u"session"_s]
                                 .toObject()[u"audio"_s]
                                 .toObject()[u"input"_s]
                                 .toObject()[u"transcription"_s]
                                 .toObject();
    EXPECT_EQ(live[u"languages"_s], QJsonArray{u"en"_s});
    EXPECT_EQ(live[u"delay"_s], u"low"_s);
    EXPECT_FALSE(live.contains(u"language"_s));
}

TEST(OpenAIEvents, assembleInCommitOrderWhateverOrderTheyComeIn)
{
    OpenAITranscript transcript;
    // Builds an event with an item and, when a key is given, one text field. Acknowledgements of a
    // commit pass no key.
    const auto event = [&](const QString& type, const QString& item, const QString& key = {},
                           const QString& text = {}) {
        QJsonObject object{{u"type"_s, type}, {u"item_id"_s, item}};
        if (!key.isEmpty())
            object[key] = text;
        transcript.consume(object);
    };
    event(u"input_audio_buffer.committed"_s, u"a"_s);
    event(u"input_audio_buffer.committed"_s, u"b"_s);
    event(u"input_audio_buffer.committed"_s, u"a"_s); // repeated: no change
    event(u"conversation.item.input_audio_transcription.delta"_s, u"a"_s, u"delta"_s, u"fir"_s);
    event(u"conversation.item.input_audio_transcription.completed"_s, u"b"_s, u"transcript"_s, u" second \n"_s);
    // Item b is complete but stands behind a, which is still open. The preview therefore shows
    // just a's partial text, and the prefix stays empty until a completes.
    EXPECT_EQ(transcript.preview(), u"fir"_s);
    EXPECT_EQ(transcript.prefix(), QString());
    event(u"conversation.item.input_audio_transcription.completed"_s, u"a"_s, u"transcript"_s, u"first"_s);
    // A delta for an item that is already complete is dropped; otherwise the prefix would gain the
    // word late.
    event(u"conversation.item.input_audio_transcription.delta"_s, u"a"_s, u"delta"_s, u" late"_s);
    EXPECT_EQ(transcript.prefix(), u"first second"_s);
    // Item c has no commit yet, so it follows the committed text in the preview but does not enter
    // the prefix.
    event(u"conversation.item.input_audio_transcription.delta"_s, u"c"_s, u"delta"_s, u"open"_s);
    EXPECT_EQ(transcript.preview(), u"first second open"_s);
    event(u"conversation.item.input_audio_transcription.delta"_s, u"d"_s, u"delta"_s, u"other"_s);
    EXPECT_EQ(transcript.preview(), u"first second"_s); // two open items: neither is shown
    event(u"input_audio_buffer.committed"_s, u"e"_s);
    event(u"conversation.item.input_audio_transcription.completed"_s, u"e"_s, u"transcript"_s, u""_s);
    EXPECT_EQ(transcript.prefix(), u"first second"_s);
    // Counts a, b and e. The repeated commit of a adds nothing, the empty transcript of e still
    // counts as an answer, and c and d were not committed.
    EXPECT_EQ(transcript.completedCommits(), 3);
}

TEST(OpenAIEvents, failuresCarryTheServicesCodeAndNeverAKey)
{
    // Each event gets a fresh transcript, so no case depends on the state left by the one before
    // it.
    const auto sentence = [](const QJsonObject& event) {
        OpenAITranscript transcript;
        try {
            transcript.consume(event);
        } catch (const ZindleError& error) {
            return error.sentence();
        }
        return u"(no failure)"_s;
    };
    // With no error object to read, both the code and the advice fall back to fixed text.
    EXPECT_EQ(sentence({{u"type"_s, u"error"_s}}),
        u"OpenAI transcription failed (unknown_error): Check your key, credit and model access in Processing."_s);
    // A transcription failure is reported in the same form as a general error. The code is reduced
    // to plain characters, but the message keeps its punctuation.
    EXPECT_EQ(sentence({{u"type"_s, u"conversation.item.input_audio_transcription.failed"_s},
                  {u"error"_s, QJsonObject{{u"code"_s, u"rate limit!"_s}, {u"message"_s, u"Slow down."_s}}}}),
        u"OpenAI transcription failed (ratelimit): Slow down."_s);
    // The service may echo part of the key in its message. The whole key is replaced while the
    // full stop after it stays, and a bare sk- with nothing behind it is left alone.
    EXPECT_EQ(sentence({{u"type"_s, u"error"_s},
                  {u"error"_s,
                      QJsonObject{{u"code"_s, u"invalid_api_key"_s},
                          {u"message"_s, u"Incorrect key sk-proj-Ab_3-x9. See sk- docs."_s}}}}),
        u"OpenAI transcription failed (invalid_api_key): Incorrect key [redacted]. See sk- docs."_s);
    const QString longMessage = sentence(
        {{u"type"_s, u"error"_s}, {u"error"_s, QJsonObject{{u"code"_s, u"x"_s}, {u"message"_s, QString(600, u'm')}}}});
    // The message is cut from 600 to 500 characters; the text in front of it does not count
    // towards the limit.
    EXPECT_EQ(longMessage, u"OpenAI transcription failed (x): "_s + QString(500, u'm'));
    // Without an item_id the commit could not be given a place in the order, so it is an error and
    // is not skipped.
    EXPECT_EQ(sentence({{u"type"_s, u"input_audio_buffer.committed"_s}}),
        u"OpenAI returned an invalid commit acknowledgement."_s);
    EXPECT_EQ(
        sentence({{u"type"_s, u"conversation.item.input_audio_transcription.completed"_s}, {u"item_id"_s, u"a"_s}}),
        u"OpenAI returned an incomplete transcript."_s);
    EXPECT_EQ(sentence({{u"type"_s, u"rate_limits.updated"_s}}), u"(no failure)"_s);
}

// The query has one of two forms: without a model it states the transcription intent, and with one
// it names the model instead.
TEST(OpenAIAddress, asksForTranscriptionOrNamesTheRealtimeModel)
{
    const QUrl origin(u"https://api.openai.com"_s);
    EXPECT_EQ(OpenAITranscriptionSocket::address(origin, std::nullopt).toString(),
        u"wss://api.openai.com/v1/realtime?intent=transcription"_s);
    EXPECT_EQ(OpenAITranscriptionSocket::address(origin, u"gpt-realtime-2.1"_s).toString(),
        u"wss://api.openai.com/v1/realtime?model=gpt-realtime-2.1"_s);
}

class OpenAIRun : public StreamingTest
{
protected:
    // The 2s passed here differs from the limit that applies, which lets the start-up test show
    // that it is ignored.
    std::shared_ptr<StreamingSpeech> session(QString model = u"gpt-4o-transcribe"_s)
    {
        auto socket = std::make_shared<OpenAITranscriptionSocket>(server.url(), u"sk-test"_s);
        // The caller's start-up limit is not the OpenAI run's: it waits 10 s whatever it is given.
        return std::make_shared<StreamingSpeech>(socket, u"openai"_s, model, 2s, onPause);
    }

    QStringList typesSent() const
    {
        QStringList types;
        for (const QJsonObject& message : service.messages)
            types << message[u"type"_s].toString();
        return types;
    }

    OpenAILoopback service{server, u"sk-test"_s};
};

// The first commit comes after only 1.2 s of audio, since 0.2 s of speech and a second of quiet
// are enough here. The second comes from closing the input.
TEST_F(OpenAIRun, commitsAtEachPauseAfterSpeechAndPadsAShortEnd)
{
    service.transcripts = {u"Hello."_s, u"Again."_s};
    std::vector<std::vector<float>> chunks{voiced(3200)};
    for (int index = 0; index < 10; ++index)
        chunks.push_back(silence(1600));
    chunks.push_back(voiced(800)); // 50 ms: 1200 samples, padded to 2400
    EXPECT_EQ(runTask(transcribe(session(), std::move(chunks))), u"Hello. Again."_s);
    const QStringList types = typesSent();
    EXPECT_EQ(types.first(), u"session.update"_s);
    EXPECT_EQ(types.count(u"input_audio_buffer.commit"_s), 2);
    EXPECT_EQ(types.last(), u"input_audio_buffer.commit"_s);
    // 19200 samples at 16 kHz become 28800 at 24 kHz. The padded end adds 2400, or 100 ms, for a
    // total of 31200.
    EXPECT_EQ(service.samplesReceived, (3200 + 16000) * 3 / 2 + 2400);
    EXPECT_EQ(pauses.last(), u"Hello. Again."_s);
    EXPECT_TRUE(service.violations.isEmpty()) << service.violations.join(u"; "_s).toStdString();
}

// With nothing to transcribe there is no commit and so no transcript to wait for. The settings are
// still sent because they go out when the connection opens.
TEST_F(OpenAIRun, noAudioSendsNothingAndReturnsAtOnce)
{
    EXPECT_EQ(runTask(transcribe(session(), {})), QString());
    EXPECT_EQ(typesSent(), QStringList{u"session.update"_s});
}

TEST_F(OpenAIRun, waitsTenSecondsForTheSessionWhateverTheCallerGave)
{
    service.startsSession = false;
    auto speech = session();
    // One message means that session.update has arrived, so the client is now waiting for the
    // session to be confirmed.
    ASSERT_TRUE(runUntil([&] { return service.messages.size() == 1; }));
    // This is well past the 2 s given by the caller, and the run must still be waiting. One more
    // millisecond reaches 10 s.
    clock.advance(9999ms);
    runPending();
    EXPECT_FALSE(speech->result.isDone());
    clock.advance(1ms);
    EXPECT_EQ(failureOf(transcribe(speech, {})), u"OpenAI connection timed out. Check your key and connection."_s);
}

// The clock stands still, so the run has to end on the message itself, with the service's own
// reason.
TEST_F(OpenAIRun, anErrorBeforeTheSessionIsItsSentenceNotTheTimeOut)
{
    service.startsSession = false;
    auto speech = session();
    ASSERT_TRUE(runUntil([&] { return service.messages.size() == 1; }));
    service.say({{u"type"_s, u"error"_s},
        {u"error"_s, QJsonObject{{u"code"_s, u"model_not_found"_s}, {u"message"_s, u"No such model."_s}}}});
    EXPECT_EQ(failureOf(transcribe(speech, {})), u"OpenAI transcription failed (model_not_found): No such model."_s);
}

// Closing the input commits the 0.2 s of speech, and the unanswered commit starts the wait: still
// open at 19999 ms, failed at 20000 ms.
TEST_F(OpenAIRun, missingTranscriptsFailTwentySecondsAfterTheLastCommit)
{
    service.answers = false;
    auto speech = session();
    auto result = spawn(transcribe(speech, {voiced(3200)}));
    ASSERT_TRUE(runUntil([&] { return service.commits == 1; }));
    runPending();
    clock.advance(19999ms);
    runPending();
    EXPECT_FALSE(result.isDone());
    clock.advance(1ms);
    ASSERT_TRUE(runUntil([&] { return result.isDone(); }));
    // The spawned task has already ended; the failure is read from the session, which reports it
    // again through finalResult.
    EXPECT_EQ(failureOf(speech->finalResult(std::nullopt)),
        u"OpenAI did not finish the transcript. No partial text was inserted."_s);
}

TEST_F(OpenAIRun, malformedFramesEndTheRun)
{
    // All three are valid JSON but not a usable event: an array, a type that is a number, and an
    // object without a type.
    const std::pair<QByteArray, QString> cases[] = {
        {"[1]", u"Invalid OpenAI stream message."_s},
        {R"({"type":5})", u"Invalid OpenAI stream message."_s},
        {R"({"item_id":"a"})", u"Invalid OpenAI stream message."_s},
    };
    for (const auto& [frame, sentence] : cases) {
        auto speech = session();
        speech->input->send(voiced(3200));
        ASSERT_TRUE(runUntil([&] { return service.peer && service.samplesReceived > 0; }));
        service.sayRaw(frame);
        EXPECT_EQ(failureOf(speech->finalResult(std::nullopt)), sentence);
        // Cleared so that the next round waits for audio from its own session.
        service.samplesReceived = 0;
    }
}

TEST_F(OpenAIRun, anUnreadableFrameAfterACompletedItemKeepsItsWords)
{
    service.transcripts = {u"Keep these words."_s};
    auto speech = session();
    speech->input->send(voiced(3200));
    speech->input->send(silence(16000));
    // The commit count shows just that the service has the audio. The pause shows that the client
    // has taken in the transcript, without which there would be no words to keep.
    ASSERT_TRUE(runUntil([&] { return service.commits == 1 && !pauses.isEmpty(); }));
    // This frame is cut off and does not parse, so it gets a different sentence from the malformed
    // events above. The completed words travel with the failure.
    service.sayRaw("{\"type\":");
    EXPECT_EQ(keptWordsOf(speech->finalResult(std::nullopt)),
        std::pair(u"The speech service sent an answer Zindle could not read."_s, u"Keep these words."_s));
}

TEST(RealtimeText, turnsAFinishedResponseIntoACompletedTranscription)
{
    const auto done = [](QJsonObject response) {
        return QJsonObject{{u"type"_s, u"response.done"_s}, {u"response"_s, response}};
    };
    const QJsonObject metadata{{u"transcription_item_id"_s, u"item_1"_s}};
    const auto part = [](const QString& type, const QString& text) {
        return QJsonObject{{u"type"_s, type}, {u"text"_s, text}};
    };
    // The text is joined across output items and accepts both part types, so Hel and lo. become
    // Hello. The item id comes from the metadata and ties the response to its audio segment.
    const QJsonObject completed =
        RealtimeTextTranscriptionSocket::completedEvent(done({{u"status"_s, u"completed"_s}, {u"metadata"_s, metadata},
            {u"output"_s,
                QJsonArray{QJsonObject{{u"content"_s, QJsonArray{part(u"text"_s, u"Hel"_s)}}},
                    QJsonObject{{u"content"_s, QJsonArray{part(u"output_text"_s, u"lo."_s)}}}}}}));
    EXPECT_EQ(completed,
        (QJsonObject{{u"type"_s, u"conversation.item.input_audio_transcription.completed"_s},
            {u"item_id"_s, u"item_1"_s}, {u"transcript"_s, u"Hello."_s}}));
    // An empty output list is a valid answer for a segment without words, not a failure.
    EXPECT_EQ(RealtimeTextTranscriptionSocket::completedEvent(done({{u"status"_s, u"completed"_s},
                  {u"metadata"_s, metadata}, {u"output"_s, QJsonArray()}}))[u"transcript"_s],
        u""_s);

    // Each case breaks one condition: no segment id, a status other than completed, an output that
    // is not an array, and a part that is not text. In the last case the text part in front of the
    // audio does not save the response.
    const std::pair<QJsonObject, QString> failures[] = {
        {done({{u"status"_s, u"completed"_s}}), u"Realtime response did not identify its audio segment."_s},
        {done({{u"status"_s, u"incomplete"_s}, {u"metadata"_s, metadata}}),
            u"Realtime did not complete the audio segment. No partial result was used."_s},
        {done({{u"status"_s, u"completed"_s}, {u"metadata"_s, metadata}, {u"output"_s, u"text"_s}}),
            u"Realtime returned an invalid output."_s},
        {done({{u"status"_s, u"completed"_s}, {u"metadata"_s, metadata},
             {u"output"_s,
                 QJsonArray{
                     QJsonObject{{u"content"_s, QJsonArray{part(u"text"_s, u"a"_s), part(u"audio"_s, u"b"_s)}}}}}}),
            u"Realtime returned something other than text transcription."_s},
    };
    for (const auto& [event, sentence] : failures) {
        try {
            RealtimeTextTranscriptionSocket::completedEvent(event);
            // Reached only when nothing was thrown; without it, a case that wrongly succeeds would
            // pass unnoticed.
            ADD_FAILURE() << sentence.toStdString();
        } catch (const ZindleError& error) {
            EXPECT_EQ(error.sentence(), sentence);
        }
    }
    // Pins the length of the instructions, so an edit that changes it fails here and has to be
    // deliberate.
    EXPECT_EQ(RealtimeTextTranscriptionSocket::instructions.size(), 393);
}

// Runs a whole session with the adapter wrapped around the ordinary socket. The model is given to
// both, as the socket needs it for the address.
TEST_F(StreamingTest, theRealtimeModelTranscribesThroughTextResponses)
{
    OpenAILoopback service(server, u"sk-test"_s, u"gpt-realtime-2.1"_s);
    service.transcripts = {u"Spoken words."_s};
    auto base = std::make_shared<OpenAITranscriptionSocket>(server.url(), u"sk-test"_s, u"gpt-realtime-2.1"_s);
    auto socket = std::make_shared<RealtimeTextTranscriptionSocket>(base, u"gpt-realtime-2.1"_s);
    auto speech = std::make_shared<StreamingSpeech>(socket, u"openai"_s, u"gpt-realtime-2.1"_s, 10s, onPause);
    EXPECT_EQ(runTask(transcribe(speech, {voiced(3200)})), u"Spoken words."_s);
    QStringList types;
    for (const QJsonObject& message : service.messages)
        types << message[u"type"_s].toString();
    // One chunk leads to two appends because the resampler releases its last output only when the
    // input ends. The response.create must follow the commit, since this model gives text only in
    // a response that was asked for.
    EXPECT_EQ(types,
        (QStringList{u"session.update"_s, u"input_audio_buffer.append"_s, u"input_audio_buffer.append"_s,
            u"input_audio_buffer.commit"_s, u"response.create"_s}));
    EXPECT_EQ(service.messages.first()[u"session"_s].toObject()[u"instructions"_s],
        RealtimeTextTranscriptionSocket::instructions);
    EXPECT_TRUE(service.violations.isEmpty()) << service.violations.join(u"; "_s).toStdString();
}

} // namespace
} // namespace zindle::testing
