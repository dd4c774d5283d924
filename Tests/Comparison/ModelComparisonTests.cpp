#include "LabFixture.h"

#include "Doubles/TestClock.h"

#include "Core/WaveEncoder.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

// Writes a well-formed report to the path the runner gets as its third argument.
const QByteArray goodReport = R"(printf '{"raw":"hello there","speechSeconds":0.5,"loadSeconds":1}' > "$3")";

// Retention is switched off here, which differs from what the local models start with, so a test
// can tell whether a run got far enough to apply it.
ComparisonRequest fileRequest(QString file = speechRecording)
{
    ComparisonRequest request;
    request.prompt = u"Edit."_s;
    request.file = std::move(file);
    request.retain = false;
    return request;
}

TEST_F(LabTest, refusesToStartWithoutWhatEachModeNeeds)
{
    makeLab(runner("exit 0"));
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        ComparisonRequest request;
        QString status;
    };
    // The ElevenLabs key stays unset, which is what the Scribe case below relies on.
    ComparisonRequest keys = fileRequest();
    keys.deepgramKey = keys.routerKey = keys.openAIKey = u"key"_s;
    ComparisonRequest noRouter = keys;
    noRouter.routerKey = u""_s;
    // Each case spoils one requirement and expects the sentence for it. The lambdas reach the lab
    // through the fixture's member, so they act on the lab made just before they are called.
    const std::vector<Case> cases = {
        {"microphone off, even for a file", [&] { microphone.present = false; }, keys,
            u"Enable the microphone in General first."_s},
        {"cloud without keys", [&] { lab->cloudRecognition = true; }, noRouter,
            u"Unlock the saved Deepgram and OpenRouter keys in Processing first."_s},
        {"no engine folder", [&] { settings.setString("quomiComparisonModelPath"_L1, data.filePath(u"none"_s)); }, keys,
            u"The Quomi test model or helper is missing. Restore the local test setup before recording."_s},
        {"Smart candidate missing, also after the cloud keys",
            [&] {
                lab->cloudRecognition = true;
                lab->localSmartComparison = true;
            },
            keys, u"The selected Smart test model isn't installed."_s},
        {"streaming without the router key", [&] { lab->directOpenAI = true; }, noRouter,
            u"Save or unlock your OpenAI and OpenRouter keys in Processing first."_s},
        {"Scribe without its key",
            [&] {
                lab->directOpenAI = true;
                lab->openAIChallenger = u"scribe_v2_realtime"_s;
            },
            keys, u"Save or unlock your ElevenLabs key in Processing first."_s},
    };
    for (const Case& refusal : cases) {
        // A new lab drops the mode flags set by the case before. The microphone and settings
        // outlive the lab, so the next lines restore them by hand.
        makeLab(runner("exit 0"));
        microphone.present = true;
        settings.setString("quomiComparisonModelPath"_L1, engineFolder);
        refusal.arrange();
        lab->start(refusal.request);
        EXPECT_EQ(*lab->status, refusal.status) << refusal.name;
        EXPECT_FALSE(lab->busy()) << refusal.name;
        EXPECT_TRUE(lab->trials->empty()) << refusal.name;
    }
}

TEST_F(LabTest, recordsFromTheMicrophoneAndRefusesARecordingTooShort)
{
    makeLab(runner("exit 0"));
    // With nothing under way, cancelling still sets the status.
    lab->cancel();
    EXPECT_EQ(*lab->status, u"Recording cancelled."_s);

    ComparisonRequest request = fileRequest();
    // Without a file, start records from the microphone.
    request.file.reset();
    lab->start(request);
    ASSERT_TRUE(lab->recording);
    EXPECT_EQ(*lab->status, u"Listening… release Alt or press Finish."_s);
    lab->start(request); // ignored while busy
    EXPECT_EQ(microphone.starts, 1);
    // At 16 kHz, 1600 samples last a tenth of a second, which is under the shortest recording
    // accepted.
    const std::vector<float> tenth(1600, 0.2f);
    microphone.speak(tenth);
    // The level arrives on a later turn of the event loop, so it has to be waited for.
    EXPECT_TRUE(runUntil([&] { return *lab->level > 0; }));
    lab->finish();
    // The loop isn't run between finish and these checks: a recording too short is refused within
    // the call.
    EXPECT_FALSE(lab->recording);
    EXPECT_EQ(*lab->level, 0.0f);
    EXPECT_EQ(*lab->status, u"That recording was too short. Please try again."_s);
    EXPECT_FALSE(lab->processing);
}

TEST_F(LabTest, anUnreadableFileShowsTheDecodersSentence)
{
    makeLab(runner("exit 0"));
    const QString file = data.filePath(u"notes.txt"_s);
    writeFileAtomically(file, "not audio at all");
    lab->start(fileRequest(file));
    EXPECT_TRUE(lab->processing);
    ASSERT_TRUE(runUntil([&] { return !lab->processing; }));
    EXPECT_FALSE(lab->status->isEmpty());
    // The decoder's wording is left open; the status only has to be something other than this
    // invitation to record.
    EXPECT_NE(*lab->status, u"Record your own voice, then compare the two results."_s);
    EXPECT_TRUE(lab->trials->empty());
}

TEST_F(LabTest, aFailingRunnerEndsTheComparisonWithItsSentenceAndLeavesNothingBehind)
{
    struct Case
    {
        QByteArray script;
        QString status;
    };
    // In turn: death by a signal, a failing exit code, a report whose raw text is a number, and
    // success without a report. An empty status means that only the common prefix is checked.
    const std::vector<Case> cases = {
        {"kill -SEGV $$", u"Comparison failed: Quomi stopped before completing. Try a shorter recording."_s},
        {"exit 3", u"Comparison failed: Quomi stopped before completing. Try a shorter recording."_s},
        {R"(printf '{"raw":5,"speechSeconds":0.5,"loadSeconds":1}' > "$3")", {}},
        {"exit 0", {}},
    };
    for (const Case& run : cases) {
        makeLab(runner(run.script));
        lab->start(fileRequest());
        ASSERT_TRUE(runUntil([&] { return !lab->processing; }, 60s)) << run.script.constData();
        if (run.status.isEmpty())
            EXPECT_TRUE(lab->status->startsWith(u"Comparison failed: "_s)) << lab->status->toStdString();
        else
            EXPECT_EQ(*lab->status, run.status);
        EXPECT_TRUE(lab->trials->empty());
        // The request's retain = false has taken effect although the run failed.
        EXPECT_FALSE(local.retainModels());
        // The script notes its folder before it does anything else, so the name is known even
        // after the folder is gone.
        EXPECT_TRUE(QFileInfo(runnerFolder()).fileName().startsWith(u"Zindle-AB-"_s)) << runnerFolder().toStdString();
        EXPECT_FALSE(QFileInfo::exists(runnerFolder()));
        // Otherwise a next run that never reached its runner would pass on the folder noted by
        // this one.
        QFile::remove(folderNote());
    }
}

TEST_F(LabTest, theRunnerGetsTheRecordingAfterHalfASecondOfSilence)
{
    const QString copy = data.filePath(u"seen.wav"_s);
    // The WAV is copied out because its folder goes when the run ends. A wrong model folder exits
    // with 9, which would give the runner's failure sentence that is ruled out below.
    makeLab(runner(
        "cp \"$2\" '" + copy.toUtf8() + "'; test \"$1\" = '" + engineFolder.toUtf8() + "' || exit 9\n" + goodReport));
    lab->start(fileRequest());
    ASSERT_TRUE(runUntil([&] { return !lab->processing; }, 60s));
    // The baseline comes after the runner; without its model the run fails there, with the model's sentence.
    EXPECT_TRUE(lab->status->startsWith(u"Comparison failed: "_s)) << lab->status->toStdString();
    EXPECT_NE(*lab->status, u"Comparison failed: Quomi stopped before completing. Try a shorter recording."_s);
    const QByteArray wav = readWholeFile(copy);
    // A header of 44 bytes, then two bytes a sample.
    const qsizetype samples = (wav.size() - 44) / 2;
    const qsizetype recording = (QFileInfo(speechRecording).size() - 44) / 2;
    // Half a second at 16 kHz is 8000 samples; two more or fewer are allowed.
    EXPECT_NEAR(double(samples - recording), 8000.0, 2.0);
    EXPECT_TRUE(wav.mid(44, 16000).count('\0') == 16000); // the silence
}

TEST_F(LabTest, aHungRunnerIsStoppedByTheWatchdog)
{
    TestClock clock;
    // With exec the sleep takes over the shell's process, so stopping the runner stops the sleep
    // too and leaves no child behind.
    makeLab(runner("exec sleep 1000"));
    lab->start(fileRequest());
    ASSERT_TRUE(runUntil([&] { return *lab->status == u"Comparing your recording…"_s; }, 60s));
    runPending(); // the watchdog starts on the next turn
    // The limit lies between 89 and 91 seconds: the run must survive the first step and end after
    // the second. The test clock makes both pass without waiting.
    clock.advance(89s);
    runPending();
    EXPECT_TRUE(lab->processing);
    clock.advance(2s);
    EXPECT_TRUE(endsWith(u"Comparison failed: Quomi stopped before completing. Try a shorter recording."_s));
}

TEST_F(LabTest, cancellingDuringTheRunnerEndsItAndRemovesTheFolder)
{
    const QString pidFile = data.filePath(u"pid"_s);
    // The shell notes its own process number, and exec keeps that number for the sleep.
    makeLab(runner("echo $$ > '" + pidFile.toUtf8() + "'; exec sleep 1000"));
    lab->start(fileRequest());
    // The shell creates the file before echo fills it, so its size is awaited rather than its
    // existence.
    ASSERT_TRUE(runUntil([&] { return QFileInfo(pidFile).size() > 0; }, 60s));
    ASSERT_TRUE(QFileInfo::exists(runnerFolder()));
    const QByteArray pid = readWholeFile(pidFile).trimmed();
    lab->cancel();
    EXPECT_EQ(*lab->status, u"Cancelling…"_s);
    EXPECT_TRUE(endsWith(u"Comparison cancelled."_s));
    EXPECT_TRUE(lab->trials->empty());
    // The runner is reaped, and its folder removed, on later turns than the one that reports the cancellation.
    EXPECT_TRUE(runUntil([&] { return !QFileInfo::exists(runnerFolder()); }));
    // A process that has ended but hasn't been reaped still has its entry in /proc, so a missing
    // entry shows both.
    EXPECT_TRUE(runUntil([&] { return !QFileInfo::exists(u"/proc/"_s + QString::fromLatin1(pid)); }));
}

TEST_F(LabTest, noSpeechEndsBeforeTheRunnerAndLeavesRetentionAlone)
{
    const QString silence = data.filePath(u"silence.wav"_s);
    writeFileAtomically(silence, WaveEncoder::encode(std::vector<float>(16000, 0.0f), 16000));
    // Had this runner been started, its exit code would have given the failure sentence instead.
    makeLab(runner("exit 3"));
    lab->start(fileRequest(silence));
    EXPECT_TRUE(endsWith(u"No speech detected. Please try again."_s));
    // The request asks for false, so the value still being true shows that the run ended before
    // applying it.
    EXPECT_TRUE(local.retainModels());
}

} // namespace
} // namespace zindle::testing
