/*
 * Takes one recording at a time, from the microphone or from a file, and passes its samples to the
 * comparison chosen by the mode flags. start() checks what the mode needs and copies the request's
 * settings into members, then either opens the capture or has a worker decode the file. finish()
 * or the end of decoding gives the samples to compare() or compareDirect(), whose run reports back
 * through file() and endRun(). `recording` and `processing` together make the lab busy,
 * `operation_` holds the task that cancel() can stop, and `status` carries each outcome as a
 * sentence.
 */
#include "Comparison/ModelComparison.h"

#include "Comparison/AudioFileSamples.h"
#include "Comparison/ComparisonShuffle.h"
#include "Comparison/OpenAIComparison.h"
#include "Comparison/QuomiRunner.h"
#include "Core/WaveEncoder.h"
#include "Platform/Microphone.h"
#include "Platform/SoundOutput.h"
#include "Speech/Local/LocalModelFiles.h"
#include "Storage/SettingsFile.h"
#include "Support/Async/SerialWorker.h"
#include "Support/Files/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace zindle {
namespace {

const QString microphoneOff = QStringLiteral("Enable the microphone in General first.");

// An empty key counts as missing, so callers may dereference the optional once this returns true.
bool present(const std::optional<QString>& key)
{
    return key && !key->isEmpty();
}

} // namespace

// The parameter has been moved from by the time the capture and the runner are built, so both read
// the member `services_`, which the class declares ahead of them.
ModelComparison::ModelComparison(LocalModels& local, ComparisonServices services)
    : local_(local),
      services_(std::move(services)),
      audio_(services_.microphone),
      runner_(std::make_unique<QuomiRunner>(services_.runner)),
      decoder_(std::make_unique<SerialWorker>(QStringLiteral("comparison audio")))
{
    // The capture calls from its audio thread; the lab's state changes only here, and not once the lab is gone.
    audio_.onLevel = [this](float value) {
        QMetaObject::invokeMethod(
            this,
            [this, value] {
                // A level queued just before finish() or cancel() can arrive after it; without
                // this test it would overwrite the zero they set.
                if (recording)
                    level = value;
            },
            Qt::QueuedConnection);
    };
    audio_.onLimit = [this] { QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection); };
    connect(&services_.microphone, &Microphone::configurationChanged, this, [this] {
        // cancel() writes a status of its own, so the sentence about the microphone has to follow
        // it.
        if (recording && !audio_.recoverConfigurationChange()) {
            cancel();
            status = QStringLiteral("Microphone changed. Please record again.");
        }
    });
    // A quit during a local run still ends the runner and removes its folder.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { abandonRun(); });
}

ModelComparison::~ModelComparison()
{
    if (audio_.isRunning())
        audio_.stop();
    operation_.cancel();
    abandonRun();
}

// Works from the destructor and from a quit, in either order or both: the second call finds no
// runner and an empty path. Afterwards `runner_` is null, which is why other methods test it
// first.
void ModelComparison::abandonRun()
{
    runner_.reset();
    if (!workingFolder_.isEmpty())
        QDir(std::exchange(workingFolder_, {})).removeRecursively();
}

// With the default id the result is the models root followed by
// "/models/mlx-community/Llama-3.2-3B-Instruct-4bit".
QString ModelComparison::smartEditorFolder() const
{
    return services_.models.modelsRoot + QStringLiteral("/models/") + *smartEditorID;
}

QString ModelComparison::engineModelFolder() const
{
    return services_.settings.string(QLatin1StringView("quomiComparisonModelPath")).value_or(QString());
}

bool ModelComparison::engineSetupPresent() const
{
    const QString folder = engineModelFolder();
    // The empty test comes first because an unset path would otherwise look for "/meta.json" at
    // the root of the file system.
    return !folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("/meta.json")) && runner_ &&
        runner_->isPresent();
}

void ModelComparison::start(ComparisonRequest request)
{
    if (busy())
        return;
    if (directOpenAI) {
        startDirect(std::move(request));
        return;
    }
    // Asked also for a file: the three modes that record through compare() share one gate.
    if (!services_.microphone.hasInput()) {
        status = microphoneOff;
        return;
    }
    if (cloudRecognition) {
        if (!present(request.deepgramKey) || !present(request.routerKey)) {
            status = QStringLiteral("Unlock the saved Deepgram and OpenRouter keys in Processing first.");
            return;
        }
        // Stored keys are what later makes compare() take the cloud route. The other two modes
        // clear them, so that a pair left from an earlier start can't divert their recording.
        cloudKeys_ = CloudKeys{*request.deepgramKey, *request.routerKey};
    }
    if (!cloudRecognition && !localSmartComparison) {
        cloudKeys_.reset();
        if (!engineSetupPresent()) {
            status = QStringLiteral(
                "The Quomi test model or helper is missing. Restore the local test setup before recording.");
            return;
        }
    }
    if (localSmartComparison) {
        cloudKeys_.reset();
        if (!LocalModelFiles::cleanupModelIn(smartEditorFolder())) {
            status = QStringLiteral("The selected Smart test model isn't installed.");
            return;
        }
    }
    // The old capture is dropped only after the checks above have passed, so a refused start
    // leaves the last recording playable.
    services_.sound.stopAll();
    capturedAudio_.reset();
    canPlayCapture = false;
    captureSummary = QString();
    settings_ = Settings{request.prompt, request.backtrack, request.lists, request.retain};
    if (request.file) {
        startFromFile(*request.file, false);
        return;
    }
    try {
        // A capture that fails to open throws before `recording` is set, so the lab stays idle and
        // can be started again.
        audio_.start(0);
    } catch (const Failure& failure) {
        status = failure.sentence();
        return;
    }
    recording = true;
    status = QStringLiteral("Listening… release Alt or press Finish.");
}

void ModelComparison::startDirect(ComparisonRequest request)
{
    if (!present(request.openAIKey) || !present(request.routerKey)) {
        status = QStringLiteral("Save or unlock your OpenAI and OpenRouter keys in Processing first.");
        return;
    }
    // Only this challenger needs the ElevenLabs key; for the others it is passed on as it came,
    // possibly absent.
    if (*openAIChallenger == QLatin1StringView("scribe_v2_realtime") && !present(request.elevenLabsKey)) {
        status = QStringLiteral("Save or unlock your ElevenLabs key in Processing first.");
        return;
    }
    directSettings_ = StreamingComparisonSetup{*request.openAIKey, request.elevenLabsKey,
        CloudProvider::ownKey(*request.routerKey, QString(), request.cleanupModel, services_.endpoints.openRouter),
        request.cloudPrompt, request.backtrack, request.lists, services_.endpoints};
    clearCapture();
    if (request.file) {
        startFromFile(*request.file, true);
        return;
    }
    if (!services_.microphone.hasInput()) {
        status = microphoneOff;
        return;
    }
    try {
        audio_.start(0);
    } catch (const Failure& failure) {
        status = failure.sentence();
        directSettings_.reset();
        return;
    }
    recording = true;
    status = QStringLiteral("Listening… include a 1.5-second pause and a correction. Release Alt or press Finish.");
}

void ModelComparison::startFromFile(QString file, bool direct)
{
    // Decoding runs on a worker; meanwhile the lab counts as busy, so nothing else starts and Cancel works.
    processing = true;
    operation_ = spawn(decodeThenCompare(std::move(file), direct));
}

Task<void> ModelComparison::decodeThenCompare(QString file, bool direct)
{
    std::optional<std::vector<float>> samples;
    QString refusal;
    try {
        samples = co_await decoder_->run([file] { return decodeTo16kMono(file); });
    } catch (const TaskCancelled&) {
        refusal = QStringLiteral("Comparison cancelled.");
    } catch (const Failure& failure) {
        refusal = failure.sentence();
    }
    // The decode gives up its busy flag and its handle before the next step. compare() and
    // compareDirect() set both again for their own run, and clearing them afterwards would make
    // that run look idle and put it out of cancel()'s reach.
    processing = false;
    operation_ = {};
    if (!samples) {
        status = refusal;
        // No run will follow to consume these settings and the keys in them, so they are dropped
        // here.
        if (direct)
            directSettings_.reset();
        co_return;
    }
    if (direct)
        compareDirect(std::move(*samples));
    else
        compare(std::move(*samples));
}

void ModelComparison::finish()
{
    // The capture's limit and the user can both ask to finish; the second request finds
    // `recording` false and does nothing.
    if (!recording)
        return;
    std::vector<float> samples = audio_.stop();
    recording = false;
    level = 0;
    if (directOpenAI)
        compareDirect(std::move(samples));
    else
        compare(std::move(samples));
}

// Discards a recording at once, but only asks a running comparison to stop. `processing` stays
// true until that run unwinds and clears it, so no new start can overlap it.
void ModelComparison::cancel()
{
    if (audio_.isRunning())
        audio_.stop();
    services_.sound.stopAll();
    recording = false;
    level = 0;
    operation_.cancel();
    // A streaming run or a decode still in progress clears these settings itself when it ends.
    if (!processing)
        directSettings_.reset();
    if (runner_)
        runner_->terminate();
    status = processing ? QStringLiteral("Cancelling…") : QStringLiteral("Recording cancelled.");
}

void ModelComparison::clearCapture()
{
    services_.sound.stopAll();
    capturedAudio_.reset();
    canPlayCapture = false;
    captureSummary = QString();
}

void ModelComparison::playCapture()
{
    if (busy() || !capturedAudio_)
        return;
    services_.sound.play(*capturedAudio_, 1.0f);
}

void ModelComparison::keepCapture(const std::vector<float>& samples)
{
    // The copy is encoded from the samples before any levelling or padding, so playback gives what
    // was captured.
    capturedAudio_ = WaveEncoder::encode(samples, 16000);
    canPlayCapture = true;
}

// Turns a finished run into the newest trial. 40000 samples at 16 kHz give 2.5 seconds. A
// streaming trial starts out revealed, so vote() leaves it unchanged.
void ModelComparison::file(std::vector<ComparisonOutput> outputs, std::size_t sampleCount, TrialKind kind)
{
    ComparisonTrial trial;
    trial.date = Clock::current().currentDateTime();
    trial.seconds = double(sampleCount) / 16000;
    trial.outputs = std::move(outputs);
    trial.revealed = kind == TrialKind::streaming;
    trial.recognitionOnly = kind == TrialKind::recognition;
    trial.streamingPipeline = kind == TrialKind::streaming;
    // The id is read before the trial is moved into the list, and selected only once the list
    // contains it.
    const QUuid id = trial.id;
    trials.update([&](std::vector<ComparisonTrial>& list) { list.insert(list.begin(), std::move(trial)); });
    selectedID = id;
}

// Must be the last step of a run: it makes the lab idle and lets go of the run's own handle. The
// closing sentence is in place before `processing` falls.
void ModelComparison::endRun(const QString& closing)
{
    status = closing;
    processing = false;
    operation_ = {};
}

void ModelComparison::vote(const QString& choice, const QUuid& id)
{
    trials.update([&](std::vector<ComparisonTrial>& list) {
        for (ComparisonTrial& trial : list) {
            if (trial.id != id)
                continue;
            // The first verdict stands.
            if (!trial.revealed) {
                trial.choice = choice;
                trial.revealed = true;
            }
            return;
        }
    });
}

void ModelComparison::reveal(const QUuid& id)
{
    trials.update([&](std::vector<ComparisonTrial>& list) {
        for (ComparisonTrial& trial : list) {
            if (trial.id == id) {
                trial.revealed = true;
                return;
            }
        }
    });
}

void ModelComparison::exportResults()
{
    if (!services_.chooseExportFile)
        return;
    // The lab and the pending panel are parameters, not captures, because a coroutine keeps its
    // parameters in its frame while the temporary lambda and its captures are gone after the first
    // suspension. The QPointer turns null if the lab is destroyed while the panel is open.
    spawn([](QPointer<ModelComparison> lab, Task<std::optional<QString>> chosen) -> Task<void> {
        const std::optional<QString> location = co_await std::move(chosen);
        if (lab && location && !location->isEmpty())
            lab->writeExport(*location);
    }(QPointer(this), services_.chooseExportFile(exportFileName)));
}

void ModelComparison::writeExport(const QString& location)
{
    // Read after the panel: trials may have changed while it was open.
    try {
        writeFileAtomically(location, ComparisonExport::text(trials).toUtf8(), FileMode::shared);
    } catch (const Failure& failure) {
        status = failure.sentence();
    }
}

} // namespace zindle
