/*
 * Runs the speed checks from start to result against a loopback server that stands in for every
 * cloud service. A streaming test first attaches a speech service to the server, then calls
 * storeWith, which fills the keyring and the settings file, builds the store and waits for its
 * keys; only then does it start a check and wait until checkingStreaming clears. The fixture's
 * server also answers the cleanup requests and counts them, which is how tests tell early cleanups
 * from final ones. With streaming off the same call uploads the sample as a whole and leaves a
 * report file. The last test needs no store and covers how the sample is trimmed and scaled.
 */
#include "DictationFixture.h"

#include "AppStore/DictationSession.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SpeedChecks.h"
#include "Doubles/LoopbackServer.h"
#include "Doubles/SpeechServices.h"

#include "AppStore/SpeedCheckSample.h"
#include "Support/Files/Files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace zindle::testing {
namespace {

// The pair differs only in capitals and the closing full stop, so the cleaned text keeps the
// meaning of the spoken one and passes the meaning check.
const QString spoken = QStringLiteral("please send the quarterly report to the whole team before friday afternoon");
const QString cleaned = QStringLiteral("Please send the quarterly report to the whole team before Friday afternoon.");
const QString failedCheck = QStringLiteral("Streaming check failed: ");

// Builds a chat completion with one choice that finished normally, holding just the fields the
// tests need.
QByteArray completion(const QString& text)
{
    return QJsonDocument(
        QJsonObject{{QStringLiteral("choices"),
            QJsonArray{QJsonObject{{QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), text}}},
                {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}}})
        .toJson(QJsonDocument::Compact);
}

// Adds to the dictation fixture a server with a working cleanup route, so a test has to set up
// only the speech side.
class SpeedChecks : public DictationTests
{
protected:
    SpeedChecks()
    {
        // The handler reads `reply` when a request arrives, so a test can still change the answer
        // after the fixture is built.
        server.route("POST", u"/api/v1/chat/completions", [this](const LoopbackRequest&) {
            ++cleanups;
            return LoopbackResponse::json(completion(reply));
        });
    }

    // A store whose keyring holds the OpenRouter key and `providerKey`, with every service on the loopback server.
    AppStore& storeWith(const QString& provider, std::optional<QString> providerKey, bool streaming,
        const QString& openAIModel = QStringLiteral("gpt-4o-transcribe"))
    {
        // A keyring item is named by service and account. `providerKey` is such an account name,
        // not the secret: the secret is "provider-key" for every provider, the same value the
        // loopback services are given.
        const QString service = KeychainStore::standardService();
        fake.secrets->items.insert(service + QStringLiteral("/openrouter-key"), "or-key");
        // Passing nullopt leaves the provider without a key, which some tests rely on.
        if (providerKey)
            fake.secrets->items.insert(service + u'/' + *providerKey, "provider-key");
        {
            // The scope ends before makeStore, so the settings are finished with when the store
            // reads them.
            SettingsFile prepared = preparedSettings();
            // The path is cut off so that what remains can serve as the base address of all four
            // endpoints.
            const QString origin = server.url().toString(QUrl::RemovePath);
            for (const char* endpoint :
                {"endpoint.openrouter", "endpoint.openai", "endpoint.elevenlabs", "endpoint.deepgram"})
                prepared.setString(QLatin1StringView(endpoint), origin);
            prepared.setString(QLatin1StringView("streamingProvider"), provider);
            prepared.setString(QLatin1StringView("openAITranscriptionModel"), openAIModel);
            prepared.setBoolean(QLatin1StringView("streamingSpeech"), streaming);
            prepared.setString(QLatin1StringView("mode"), QStringLiteral("api"));
        }
        AppStore& made = makeStore();
        made.start();
        // The keys count as loaded once credentialsBusy clears. This is EXPECT rather than ASSERT
        // because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(settleAlongsideTheNetwork([&] { return !made.keys().credentialsBusy; }));
        return made;
    }

    // Runs the check to its end, as the models page starts it.
    void check(AppStore& checked)
    {
        checked.speedChecks().checkStreamingSpeed(false);
        // Without this line, a check that didn't start would satisfy the wait below at once, and
        // the caller would read the result of nothing.
        ASSERT_TRUE(checked.speedChecks().checkingStreaming.get());
        ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !checked.speedChecks().checkingStreaming; }));
    }

    // The built-in sentence as the streaming check sends it.
    static std::vector<float> sentSample()
    {
        // Reads the built-in sentence through the same two steps, read and replayed, so that its
        // length can be compared with what a service received. The copy on disk is needed only
        // until the samples are in memory.
        QFile resource(QStringLiteral(":/samples/LatencyCheck.wav"));
        EXPECT_TRUE(resource.open(QIODevice::ReadOnly));
        TemporaryFolder copy(QStringLiteral("sample"));
        const QString path = copy.filePath(QStringLiteral("LatencyCheck.wav"));
        writeFileAtomically(path, resource.readAll());
        SpeedCheckSample::Audio audio = SpeedCheckSample::read(path);
        // The sample counts in these tests rest on this rate: 9600 samples are 0.6 s at 16 kHz.
        EXPECT_EQ(audio.sampleRate, 16000);
        EXPECT_EQ(audio.channels.size(), 1u);
        return SpeedCheckSample::replayed(std::move(audio.channels.front()), false);
    }

    LoopbackServer server;
    // Counts cleanup requests over the whole test, so a test that loops over several stores has to
    // reset it.
    int cleanups = 0;
    QString reply = cleaned;
};

// Takes each provider, and OpenAI with two models, through a whole check. It looks at the reported
// line, at what the service saw, and at what the check must leave untouched.
TEST_F(SpeedChecks, TheStreamingCheckReplaysTheSampleToTheChosenProviderAndTimesTheCleanedWords)
{
    struct Case
    {
        const char* name;
        QString provider;
        QString key;
        QString model;
    };
    const Case cases[] = {
        {"ElevenLabs", QStringLiteral("elevenlabs"), QStringLiteral("elevenlabs-key"),
            QStringLiteral("gpt-4o-transcribe")},
        {"OpenAI transcription", QStringLiteral("openai"), QStringLiteral("openai-key"),
            QStringLiteral("gpt-4o-transcribe")},
        {"OpenAI's text-only realtime model", QStringLiteral("openai"), QStringLiteral("openai-key"),
            QStringLiteral("gpt-realtime-2.1")},
        {"Deepgram", QStringLiteral("deepgram"), QStringLiteral("deepgram-key"), QStringLiteral("gpt-4o-transcribe")},
    };
    // The cleanup time may carry a minus sign, the other two may not. The pattern ends at the line
    // break because the cleaned words follow on the next line.
    const QRegularExpression line(QStringLiteral(
        "^Sample: \\d+\\.\\d\\d s after release \u00b7 Speech \\d+\\.\\d\\d s \u00b7 Cleanup -?\\d+\\.\\d\\d s\\. "
        "Excludes text-field delivery\\.\n"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Just one of the three is filled for each row, and `service` points to it through the
        // common base. They are declared inside the loop so that each row ends with its service
        // gone before the next one attaches its own to the shared server.
        std::optional<ElevenLabsLoopback> elevenLabs;
        std::optional<OpenAILoopback> openAI;
        std::optional<DeepgramLoopback> deepgram;
        LoopbackSpeechService* service = nullptr;
        if (test.provider == u"elevenlabs")
            service = &elevenLabs.emplace(server, QStringLiteral("provider-key"));
        else if (test.provider == u"openai" && test.model == u"gpt-realtime-2.1")
            service = &openAI.emplace(server, QStringLiteral("provider-key"), test.model);
        else if (test.provider == u"openai")
            service = &openAI.emplace(server, QStringLiteral("provider-key"));
        else
            service = &deepgram.emplace(server, QStringLiteral("provider-key"));
        service->transcripts = {spoken};
        cleanups = 0;
        AppStore& store = storeWith(test.provider, test.key, true, test.model);

        store.speedChecks().checkStreamingSpeed(false);
        // The text is set during the call itself, before any network event is handled.
        EXPECT_EQ(store.speedChecks().streamingCheck.get(), u"Sending the built-in sample sentence\u2026");
        store.speedChecks().checkStreamingSpeed(false); // a second press while it runs changes nothing
        ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !store.speedChecks().checkingStreaming; }));

        const QString result = store.speedChecks().streamingCheck;
        EXPECT_TRUE(line.match(result).hasMatch()) << result.toStdString();
        EXPECT_TRUE(result.endsWith(u'\n' + cleaned)) << result.toStdString();
        EXPECT_EQ(cleanups, 1) << "one cleanup for the sentence, early or not";
        // A single connection also shows that the second press opened no stream of its own.
        EXPECT_EQ(service->connections, 1);
        EXPECT_TRUE(service->violations.isEmpty()) << service->violations.join(u'\n').toStdString();
        // sentSample is cut shortly after the last loud sample, so sending the silent tail as well
        // would make the received count larger.
        if (test.provider == u"deepgram")
            EXPECT_EQ(service->samplesReceived, qsizetype(sentSample().size())) << "the silent tail is not sent";
        // A check must not pass for a dictation: the phase stays idle, no transcript is kept and
        // the text field stays empty.
        EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
        EXPECT_FALSE(store.sessionState().lastTranscript.get());
        EXPECT_TRUE(field->content->isEmpty()) << "a check inserts nothing";
    }
}

TEST_F(SpeedChecks, ACleanupThatChangesTheMeaningFailsTheCheck)
{
    DeepgramLoopback service{server, QStringLiteral("provider-key")};
    service.transcripts = {spoken};
    // Well-formed and close to the spoken sentence, but "do not" reverses it. The failure must
    // therefore come from comparing the meaning, not from the request.
    reply = QStringLiteral("Please do not send the quarterly report to the whole team before Friday afternoon.");
    AppStore& store = storeWith(QStringLiteral("deepgram"), QStringLiteral("deepgram-key"), true);
    check(store);
    EXPECT_TRUE(store.speedChecks().streamingCheck->startsWith(
        failedCheck + QStringLiteral("Speed sample failed the meaning check: ")))
        << store.speedChecks().streamingCheck->toStdString();
}

// Five pauses offer five chances for an early cleanup, but only three may be used. With the final
// one that makes four requests, where an unlimited check could make six.
TEST_F(SpeedChecks, PausesWhileTheSampleIsSentStartAtMostThreeEarlyCleanups)
{
    DeepgramLoopback service{server, QStringLiteral("provider-key")};
    service.transcripts = {QStringLiteral("before friday afternoon")};
    const QStringList segments = {QStringLiteral("please send"), QStringLiteral("the quarterly report"),
        QStringLiteral("to the whole"), QStringLiteral("team of ours"), QStringLiteral("and their managers")};
    AppStore& store = storeWith(QStringLiteral("deepgram"), QStringLiteral("deepgram-key"), true);
    store.speedChecks().checkStreamingSpeed(false);
    // Each pause comes 0.6 s of audio after the one before, long enough for its cleanup to start.
    qsizetype paused = 0;
    // The condition also drives the test: each time it is evaluated it may announce one segment.
    // The first is due at 9600 received samples, the second at 19200 and the fifth at 48000, which
    // is 3 s of audio.
    ASSERT_TRUE(settleAlongsideTheNetwork([&] {
        if (paused < segments.size() && service.samplesReceived >= (paused + 1) * 9600) {
            service.say(DeepgramLoopback::finalResult(segments[paused], double(paused)));
            ++paused;
        }
        return !store.speedChecks().checkingStreaming;
    }));
    // If the sample had ended before all five were said, the count of cleanups below would say
    // nothing about the limit.
    EXPECT_EQ(paused, segments.size());
    EXPECT_TRUE(store.speedChecks().streamingCheck->startsWith(QStringLiteral("Sample: ")))
        << store.speedChecks().streamingCheck->toStdString();
    EXPECT_EQ(cleanups, 4) << "three early cleanups while sending, then one for the final words";
}

TEST_F(SpeedChecks, CancellingTheSessionStopsTheCheckAndClosesItsStream)
{
    DeepgramLoopback service{server, QStringLiteral("provider-key")};
    service.transcripts = {spoken};
    AppStore& store = storeWith(QStringLiteral("deepgram"), QStringLiteral("deepgram-key"), true);
    store.speedChecks().checkStreamingSpeed(false);
    // Waits until audio has arrived, so the cancel meets a stream that is open and sending.
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return service.samplesReceived > 0; }));
    store.session().cancel();
    // Two things must happen, in either order: the check reports its end, and the service receives
    // the close from the client's side.
    ASSERT_TRUE(
        settleAlongsideTheNetwork([&] { return !store.speedChecks().checkingStreaming && service.clientCloseCode; }));
    EXPECT_EQ(store.speedChecks().streamingCheck.get(), failedCheck + QStringLiteral("The check was cancelled."));
    // Cancelling must not send the words heard so far to cleanup.
    EXPECT_EQ(cleanups, 0);
}

// Tries three reasons for refusing a check, each with its own store, and ends by making sure that
// none of them reached the speech service.
TEST_F(SpeedChecks, AMissingKeyOrARunningDictationStartsNoCheck)
{
    DeepgramLoopback service{server, QStringLiteral("provider-key")};
    AppStore& withoutProviderKey = storeWith(QStringLiteral("deepgram"), std::nullopt, true);
    withoutProviderKey.speedChecks().checkStreamingSpeed(false);
    EXPECT_FALSE(withoutProviderKey.speedChecks().checkingStreaming.get());
    // The refusal leaves the result line empty, so it can't be mistaken for a check that ran and
    // failed.
    EXPECT_TRUE(withoutProviderKey.speedChecks().streamingCheck->isEmpty());

    // Now the keys are the other way round: Deepgram's is there and OpenRouter's is gone.
    // Streaming is off, so the check would upload the sample, and that needs the OpenRouter key.
    fake.secrets->items.clear();
    fake.secrets->items.insert(
        KeychainStore::standardService() + QStringLiteral("/deepgram-key"), QByteArray("provider-key"));
    {
        SettingsFile prepared = preparedSettings();
        prepared.setBoolean(QLatin1StringView("streamingSpeech"), false);
    }
    AppStore& withoutOpenRouter = makeStore();
    withoutOpenRouter.start();
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !withoutOpenRouter.keys().credentialsBusy; }));
    withoutOpenRouter.speedChecks().checkStreamingSpeed(false);
    EXPECT_FALSE(withoutOpenRouter.speedChecks().checkingStreaming.get());

    // storeWith puts both keys back and turns streaming on, which leaves the recording phase as
    // the only reason to refuse.
    AppStore& dictating = storeWith(QStringLiteral("deepgram"), QStringLiteral("deepgram-key"), true);
    dictating.sessionState().phase = SessionPhase::recording;
    dictating.speedChecks().checkStreamingSpeed(false);
    EXPECT_FALSE(dictating.speedChecks().checkingStreaming.get());
    EXPECT_EQ(service.connections, 0);
}

// Covers the check without streaming: one upload, one cleanup, a line with the times and a report
// file, and then what a failed cleanup leaves behind.
TEST_F(SpeedChecks, WithStreamingOffTheSampleIsUploadedCleanedAndReportedInAPrivateFile)
{
    QByteArray uploaded;
    server.route("POST", u"/api/v1/audio/transcriptions", [&](const LoopbackRequest& request) {
        uploaded = request.body;
        return LoopbackResponse::json(QJsonDocument(QJsonObject{{QStringLiteral("text"), spoken}}).toJson());
    });
    const QString report = folder.filePath(QStringLiteral("zindle-batch-cloud-check.json"));
    // No provider key is given, because this path uses only the OpenRouter key.
    AppStore& store = storeWith(QStringLiteral("deepgram"), std::nullopt, false);
    check(store);
    EXPECT_EQ(store.sessionState().message.get(), QStringLiteral("Cloud sample complete: ") + cleaned);
    const QString timing = store.speedChecks().streamingCheck;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Cloud check: \\d+\\.\\d\\d s total \u00b7 \\d+\\.\\d\\d s speech "
                                                  "\u00b7 -?\\d+\\.\\d\\d s cleanup$"))
            .match(timing)
            .hasMatch())
        << timing.toStdString();
    // The audio travels inside the request body, so the field's name shows that the sample itself
    // was uploaded.
    EXPECT_TRUE(uploaded.contains("input_audio"));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("Zindle-LatencyCheck.wav"))))
        << "the sample is copied into the store's own folder";

    QFile written(report);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Masks out the read and write bits of the owner and of the current user, which Qt reports
    // separately. Whatever is left would be a right for the group, for others, or to execute, and
    // must be empty.
    EXPECT_EQ(written.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
        QFileDevice::Permissions())
        << "only its owner may read the words";
    const QJsonObject fields = QJsonDocument::fromJson(written.readAll()).object();
    EXPECT_EQ(fields.value(u"raw").toString(), spoken);
    EXPECT_EQ(fields.value(u"output").toString(), cleaned);
    // The report names the models set in the store, so its times can be matched to them later.
    EXPECT_EQ(fields.value(u"speechModel").toString(), store.speechModel.get());
    EXPECT_EQ(fields.value(u"cleanupModel").toString(), store.cleanupModel.get());
    EXPECT_TRUE(fields.value(u"speechSeconds").isDouble() && fields.value(u"totalSeconds").isDouble());
    written.close();
    // Removed so that the last line of the test can tell whether the failed check wrote a new
    // report.
    QFile::remove(report);

    // A failed cleanup says so, and the timing line of the last check stays.
    server.route("POST", u"/api/v1/chat/completions",
        [](const LoopbackRequest&) { return LoopbackResponse::json(R"({"error":{"message":"down"}})", 500); });
    // The route registered just above now answers in place of the fixture's, with status 500,
    // while the upload still succeeds. So it is the cleanup that fails.
    check(store);
    EXPECT_TRUE(store.sessionState().message->startsWith(u"Cloud sample failed: "))
        << store.sessionState().message->toStdString();
    EXPECT_EQ(store.speedChecks().streamingCheck.get(), timing);
    EXPECT_FALSE(QFile::exists(report));
}

// Checks where the sample is cut and how it is scaled. The cut comes 1280 samples after the last
// loud one, which is 80 ms at 16 kHz, or at the end if that comes first.
TEST(SpeedCheckSample, TheReplayedSampleEndsShortlyAfterTheLastLoudSample)
{
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        bool quiet;
        std::size_t kept;
    };
    std::vector<float> spokenThenSilent(20000, 0.001f);
    // The one loud sample is at index 100, so 100 + 1280 = 1380 of the 20000 samples are kept.
    spokenThenSilent[100] = 0.5f;
    std::vector<float> silentThenSpokenAtTheEnd(2000, 0.0f);
    // A negative value must count as loud too, since loudness goes by size and not by sign. 1500 +
    // 1280 = 2780 lies beyond the 2000 samples there are, so all 2000 are kept.
    silentThenSpokenAtTheEnd[1500] = -0.2f;
    // With nothing loud there is no point to cut after, and the samples are kept whole rather than
    // dropped. Empty input gives empty output. The quiet case is cut at the same 1380 as the
    // first, and scaling by 0.02 turns its 0.5 into 0.01.
    const Case cases[] = {
        {"a silent tail", spokenThenSilent, false, 100 + 1280},
        {"speech too close to the end for the whole tail", silentThenSpokenAtTheEnd, false, 2000},
        {"nothing loud", std::vector<float>(5000, 0.008f), false, 5000},
        {"no samples", {}, false, 0},
        {"quiet", spokenThenSilent, true, 100 + 1280},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<float> sent = SpeedCheckSample::replayed(test.samples, test.quiet);
        // This has to hold before the loop, which uses the same index in both vectors and would
        // run past the end of the input if more came back than went in.
        ASSERT_EQ(sent.size(), test.kept);
        for (std::size_t index = 0; index < sent.size(); ++index)
            ASSERT_FLOAT_EQ(sent[index], test.samples[index] * (test.quiet ? 0.02f : 1.0f));
    }
}

} // namespace
} // namespace zindle::testing
