/*
 * Runs the comparison lab end to end against loopback servers on one short recorded tone. With
 * cloudRecognition set, a trial holds three recognition arms, shown blind until a vote or a
 * reveal; with directOpenAI set, it holds two streaming pipelines with cleanup, whose models are
 * visible from the start. A test prepares the server's answers first, then makes the lab, sets its
 * mode and starts it, and waits on status or processing because the work goes on in the event
 * loop. Later tests cover refused keys, cancelling, voting and the export panel.
 */
#include "LabFixture.h"

#include "Core/WaveEncoder.h"
#include "Doubles/SpeechServices.h"
#include "Support/Json/Json.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

// Fills in the keys for both modes, so a test chooses its services through the lab's switches
// alone. The values must match the ones given to the loopback servers, which refuse others.
ComparisonRequest keyedRequest(const QString& file)
{
    ComparisonRequest request;
    request.file = file;
    request.deepgramKey = u"dg-test"_s;
    request.routerKey = u"sk-or-test"_s;
    request.openAIKey = u"sk-test"_s;
    request.elevenLabsKey = u"xi-test"_s;
    request.cleanupModel = u"google/gemini-2.5-flash-lite"_s;
    request.cloudPrompt = u"Edit."_s;
    return request;
}

// Adds a recording and a cleanup answer to the lab fixture, from which server, data, lab, sound
// and panel come.
class CloudLabTest : public LabTest
{
protected:
    // Half a second of a steady tone, written as the file the lab imports.
    QString recording()
    {
        const QString path = data.filePath(u"tone.wav"_s);
        // 8000 samples at 16000 per second last 0.5 seconds, and a level of 0.1 is 20 × log10(0.1)
        // = -20 dBFS. The capture summaries checked below rest on these two numbers.
        writeFileAtomically(path, WaveEncoder::encode(std::vector<float>(8000, 0.1f), 16000));
        return path;
    }

    // Makes the cleanup route return this text whatever it is sent, in the shape of a chat
    // completion that ended normally.
    void cleanupAnswers(const QString& text)
    {
        // The text is captured by value because the route is called long after this method has
        // returned.
        server.route("POST", u"/api/v1/chat/completions"_s, [text](const LoopbackRequest&) {
            return LoopbackResponse::json(writeJson(QJsonObject{{u"choices"_s,
                QJsonArray{QJsonObject{
                    {u"message"_s, QJsonObject{{u"content"_s, text}}}, {u"finish_reason"_s, u"stop"_s}}}}}));
        });
    }
};

TEST_F(CloudLabTest, comparesThreeRecognitionPathsBlind)
{
    // Accepts connections with this key and answers with the transcripts set below. It serves two
    // of the three arms; the third goes through the transcription route.
    DeepgramLoopback deepgram(server, u"dg-test"_s);
    deepgram.transcripts = {u"hello there"_s};
    server.route("POST", u"/api/v1/audio/transcriptions"_s,
        [](const LoopbackRequest&) { return LoopbackResponse::json(R"({"text":"Hello there."})"); });
    makeLab();
    lab->cloudRecognition = true;
    lab->challenger = u"openai/whisper-large-v3-turbo"_s;
    lab->start(keyedRequest(recording()));
    ASSERT_TRUE(
        endsWith(u"Compare the raw words with what you said, then reveal the recognizers. No cleanup was used."_s));
    EXPECT_EQ(*lab->captureSummary,
        u"Captured 0.5 s · peak -20.0 dBFS · 0.00% clipped samples. Playback uses the original capture."_s);
    EXPECT_TRUE(lab->canPlayCapture);
    ASSERT_EQ(lab->trials->size(), 1u);
    const ComparisonTrial& trial = lab->trials->front();
    EXPECT_EQ(*lab->selectedID, trial.id);
    EXPECT_TRUE(trial.recognitionOnly);
    EXPECT_FALSE(trial.revealed);
    EXPECT_DOUBLE_EQ(trial.seconds, 0.5);
    QStringList models;
    for (const ComparisonOutput& output : trial.outputs) {
        models << output.model;
        // The message is built only if the check fails, and then there is a fallback to read, so
        // the dereference cannot meet an empty optional.
        EXPECT_FALSE(output.fallback.has_value()) << output.fallback->toStdString();
        EXPECT_EQ(output.text, output.model.startsWith(u"Deepgram"_s) ? u"hello there"_s : u"Hello there."_s);
    }
    // The arms have no promised order in a blind trial, so the names are sorted before they are
    // compared.
    models.sort();
    EXPECT_EQ(models,
        QStringList({u"Deepgram Nova-3 · current levelling"_s, u"Deepgram Nova-3 · original audio"_s,
            u"Whisper large v3 turbo · original audio"_s}));
    // One connection for the original audio and one for the levelled audio.
    EXPECT_EQ(deepgram.connections, 2);
    EXPECT_EQ(parseJsonObject(server.requestsFor(u"/api/v1/audio/transcriptions"_s).last().body)[u"model"_s],
        u"openai/whisper-large-v3-turbo"_s);

    // Without the keys again, the next recording is not a cloud one.
    lab->start(ComparisonRequest{.file = recording()});
    EXPECT_EQ(*lab->status, u"Unlock the saved Deepgram and OpenRouter keys in Processing first."_s);

    // The refused start above has not discarded the earlier capture; it can still be played.
    lab->playCapture();
    EXPECT_EQ(sound.played.size(), 1);
}

TEST_F(CloudLabTest, aRefusedKeyFailsItsArmsAndTheTrialStillHoldsAllThree)
{
    // The server expects a key other than the one in the request, so both Deepgram arms are
    // refused while the transcription route still answers.
    DeepgramLoopback deepgram(server, u"another key"_s);
    server.route("POST", u"/api/v1/audio/transcriptions"_s,
        [](const LoopbackRequest&) { return LoopbackResponse::json(R"({"text":"Hello."})"); });
    makeLab();
    lab->cloudRecognition = true;
    lab->start(keyedRequest(recording()));
    // Comparisons replay audio in real time and call several services, hence the long limit.
    ASSERT_TRUE(runUntil([&] { return !lab->processing; }, 60s));
    ASSERT_EQ(lab->trials->size(), 1u);
    int failures = 0;
    for (const ComparisonOutput& output : lab->trials->front().outputs) {
        // A refused arm is told by its fallback text and its empty transcript; failed stays false
        // in a recognition trial. Two such arms are expected, the ones that use Deepgram.
        if (output.fallback) {
            ++failures;
            EXPECT_TRUE(output.fallback->startsWith(u"Recognition failed: "_s));
            EXPECT_TRUE(output.text.isEmpty());
            EXPECT_FALSE(output.failed);
        }
    }
    EXPECT_EQ(failures, 2);
}

TEST_F(CloudLabTest, cancellingDuringTheReplayFilesNothingAndForgetsTheKeys)
{
    DeepgramLoopback deepgram(server, u"dg-test"_s);
    makeLab();
    lab->cloudRecognition = true;
    lab->start(keyedRequest(recording()));
    // Waits until a recognizer is being tested, so that cancelling interrupts a replay under way
    // and not the preparation before it.
    ASSERT_TRUE(runUntil([&] { return lab->status->startsWith(u"Testing Deepgram"_s); }));
    lab->cancel();
    EXPECT_TRUE(endsWith(u"Comparison cancelled."_s));
    EXPECT_TRUE(lab->trials->empty());
    // Cancelling must also close the connections to the services, which takes some turns of the
    // event loop.
    EXPECT_TRUE(runUntil([&] { return server.openConnections() == 0; }));
}

TEST_F(CloudLabTest, replaysToTwoStreamingPipelinesAndCleansEachTranscript)
{
    OpenAILoopback openAI(server, u"sk-test"_s);
    openAI.transcripts = {u"um so the meeting is at noon"_s};
    ElevenLabsLoopback scribe(server, u"xi-test"_s);
    scribe.transcripts = {u"so the meeting is at noon"_s};
    // Both pipelines get the same cleaned text, so their results agree although the raw
    // transcripts differ by "um".
    cleanupAnswers(u"So the meeting is at noon."_s);
    makeLab();
    // Selects the streaming comparison: the OpenAI model first, then the challenger named on the
    // next line.
    lab->directOpenAI = true;
    lab->openAIChallenger = u"scribe_v2_realtime"_s;
    microphone.present = false; // a file needs no microphone here
    lab->start(keyedRequest(recording()));
    ASSERT_TRUE(endsWith(u"Compare wording and time after simulated release. No text was pasted; normal dictation "
                         "still uses your selected model."_s));
    EXPECT_EQ(*lab->captureSummary, u"Same 0.5-second recording replayed to both models at real time."_s);
    ASSERT_EQ(lab->trials->size(), 1u);
    const ComparisonTrial& trial = lab->trials->front();
    // Nothing is hidden in this kind of trial, so the outputs have a fixed order and can be
    // checked by index.
    EXPECT_TRUE(trial.revealed);
    EXPECT_TRUE(trial.streamingPipeline);
    ASSERT_EQ(trial.outputs.size(), 2u);
    EXPECT_EQ(trial.outputs[0].model, u"GPT Live Transcribe"_s);
    EXPECT_EQ(trial.outputs[1].model, u"ElevenLabs Scribe v2 Realtime"_s);
    for (const ComparisonOutput& output : trial.outputs) {
        EXPECT_FALSE(output.failed) << output.fallback.value_or(QString()).toStdString();
        EXPECT_EQ(output.text, u"So the meeting is at noon."_s);
        EXPECT_GE(output.cleanupSeconds, 0.0);
        EXPECT_TRUE(output.firstTranscriptSeconds.has_value());
    }
    // The loopback servers note breaches of their protocol instead of failing at once; an empty
    // list means that the client kept to it.
    EXPECT_TRUE(openAI.violations.isEmpty()) << openAI.violations.join(u"; "_s).toStdString();
    EXPECT_TRUE(scribe.violations.isEmpty()) << scribe.violations.join(u"; "_s).toStdString();

    // A vote on a trial that shows its models already is ignored.
    lab->vote(u"A"_s, trial.id);
    EXPECT_FALSE(lab->trials->front().choice.has_value());
}

TEST_F(CloudLabTest, aForeignScriptOrAFailedCleanupIsReportedInItsArm)
{
    OpenAILoopback openAI(server, u"sk-test"_s);
    // Latin and Cyrillic letters together: one foreign word is enough to reject the transcript.
    openAI.transcripts = {u"hello Привет"_s};
    ElevenLabsLoopback scribe(server, u"xi-test"_s);
    scribe.transcripts = {u"hello there friend"_s};
    // Cleanup fails with status 500 for whichever arm asks for it.
    server.route("POST", u"/api/v1/chat/completions"_s,
        [](const LoopbackRequest&) { return LoopbackResponse::json(R"({"error":{"message":"no"}})", 500); });
    makeLab();
    lab->directOpenAI = true;
    lab->openAIChallenger = u"scribe_v2_realtime"_s;
    lab->start(keyedRequest(recording()));
    ASSERT_TRUE(runUntil([&] { return !lab->processing; }, 60s));
    ASSERT_EQ(lab->trials->size(), 1u);
    // The arm is marked as failed, but the raw transcript is kept so that the user can see what
    // was recognized.
    const ComparisonOutput& foreign = lab->trials->front().outputs[0];
    EXPECT_TRUE(foreign.failed);
    EXPECT_EQ(foreign.raw, u"hello Привет"_s);
    EXPECT_EQ(foreign.fallback, u"Recognition returned an unexpected script while English is selected."_s);
    // A failed cleanup does not fail the arm. It shows the recognized words and explains in the
    // fallback why they were not cleaned.
    const ComparisonOutput& conservative = lab->trials->front().outputs[1];
    EXPECT_FALSE(conservative.failed);
    EXPECT_EQ(conservative.text, u"hello there friend"_s);
    ASSERT_TRUE(conservative.fallback.has_value());
    EXPECT_TRUE(conservative.fallback->startsWith(u"Cleanup failed; conservative transcript shown. "_s));
}

TEST_F(CloudLabTest, votesRevealsAndExportsTheTrials)
{
    DeepgramLoopback deepgram(server, u"dg-test"_s);
    deepgram.transcripts = {u"hello"_s};
    server.route("POST", u"/api/v1/audio/transcriptions"_s,
        [](const LoopbackRequest&) { return LoopbackResponse::json(R"({"text":"Hello."})"); });
    makeLab();
    for (int run = 0; run < 2; ++run) {
        lab->cloudRecognition = true;
        lab->start(keyedRequest(recording()));
        ASSERT_TRUE(runUntil([&] { return !lab->processing; }, 60s));
    }
    ASSERT_EQ(lab->trials->size(), 2u);
    // The newest trial stands first in the list, so the second run is at 0.
    const QUuid newest = lab->trials->at(0).id;
    const QUuid oldest = lab->trials->at(1).id;
    // The first vote counts: B stays and C is ignored.
    lab->vote(u"B"_s, oldest);
    lab->vote(u"C"_s, oldest);
    // Revealing before voting closes the trial to votes, so the A that follows leaves the choice
    // empty.
    lab->reveal(newest);
    lab->vote(u"A"_s, newest);
    // An id that belongs to no trial changes nothing.
    lab->reveal(QUuid::createUuid());
    EXPECT_EQ(lab->trials->at(1).choice, u"B"_s);
    EXPECT_TRUE(lab->trials->at(0).revealed);
    EXPECT_FALSE(lab->trials->at(0).choice.has_value());

    lab->exportResults(); // cancelled: nothing written, nothing said
    runPending();
    const QString before = *lab->status;
    // The folder "out" is not there, so the write fails. The changed status is the sign that the
    // failure was reported.
    exportFile = data.filePath(u"out/comparisons.txt"_s);
    lab->exportResults();
    EXPECT_TRUE(runUntil([&] { return *lab->status != before; })); // the folder does not exist
    exportFile = data.filePath(u"comparisons.txt"_s);
    lab->exportResults();
    ASSERT_TRUE(runUntil([&] { return QFile::exists(*exportFile); }));
    EXPECT_EQ(proposedName, u"Zindle model comparisons.txt"_s);
    // The file holds exactly what ComparisonExport makes of the current trials. The newest one was
    // revealed without a vote, so it reads "not rated".
    EXPECT_EQ(QString::fromUtf8(readWholeFile(*exportFile)), ComparisonExport::text(*lab->trials));
    EXPECT_TRUE(QString::fromUtf8(readWholeFile(*exportFile)).contains(u"vote: not rated"_s));
}

TEST_F(CloudLabTest, theExportWaitsForThePanelAndWritesTheTrialsAsTheyAreWhenItCloses)
{
    DeepgramLoopback deepgram(server, u"dg-test"_s);
    deepgram.transcripts = {u"hello"_s};
    server.route("POST", u"/api/v1/audio/transcriptions"_s,
        [](const LoopbackRequest&) { return LoopbackResponse::json(R"({"text":"Hello."})"); });
    makeLab();
    lab->cloudRecognition = true;
    lab->start(keyedRequest(recording()));
    ASSERT_TRUE(runUntil([&] { return !lab->processing; }, 60s));
    // Keeps the save panel unanswered until the test sends a path through panel.
    holdPanelOpen = true;
    const QString file = data.filePath(u"held.txt"_s);
    lab->exportResults();
    runPending();
    EXPECT_FALSE(QFile::exists(file));

    // The lab goes on while the panel is open.
    lab->vote(u"B"_s, lab->trials->at(0).id);
    // The vote came after the export was asked for, yet it must appear in the file: the trials are
    // read when the panel closes, not when it opens.
    panel.send(file);
    ASSERT_TRUE(runUntil([&] { return QFile::exists(file); }));
    EXPECT_TRUE(QString::fromUtf8(readWholeFile(file)).contains(u"vote: B"_s));

    // A lab that goes while the panel is open writes nothing.
    lab->exportResults();
    runPending();
    // Destroys the lab before the panel answers. The late answer must not reach the destroyed
    // object, and no file may appear.
    lab.reset();
    panel.send(data.filePath(u"late.txt"_s));
    runPending();
    EXPECT_FALSE(QFile::exists(data.filePath(u"late.txt"_s)));
}

} // namespace
} // namespace zindle::testing
