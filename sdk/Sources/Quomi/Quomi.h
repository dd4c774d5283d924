#pragma once
// Quomi: the on-device recogniser. One instance holds one loaded model and turns audio into a transcript with word
// timings. It is an actor: every operation runs on the instance's own serial worker, so transcriptions never
// overlap, and the awaiting task resumes on its own thread. Create it with `create`, or construct it on a thread
// that may block. The progress callbacks run on the worker, only during the call.

#include "Quomi/Pipeline.h"
#include "Quomi/WordTimings.h"

#include "ModelStore/ModelStore.h"

#include "Support/Async/SerialWorker.h"
#include "Support/Async/Task.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace kvt {

class Quomi
{
public:
    struct Result
    {
        QString text;
        std::vector<Word> words;
        double duration = 0; // seconds of audio, as stated by the caller or the source
        double processingTime = 0; // wall-clock seconds

        double realtimeFactor() const { return processingTime > 0 ? duration / processingTime : 0; }
    };

    struct Progress
    {
        double fractionCompleted = 0;
    };
    using ProgressHandler = std::function<void(Progress)>;

    // The 25 languages the model transcribes; it decides the language by itself.
    static const QSet<QString>& supportedLanguages();

    // Loads a complete model folder, on a worker. `directory` absent means the folder in the cache that the model
    // store fills: "kelvatra-models/<repository>/<revision>" under `cacheRoot`, or under the user's cache folder.
    // The model's repository name is not ours on the public hub, so the model store completes and verifies a folder
    // only from a `hub` (an origin: scheme, host and port) other than that one; a folder that holds every entry and
    // no ".kvt-meta" is then used as it is. Otherwise an incomplete folder fails with
    // "invalid model: missing ENTRY in FOLDER" for its first missing entry. A download runs on the awaiting thread,
    // which needs an event loop; the model store's errors pass through.
    static zindle::Task<std::shared_ptr<Quomi>> create(std::optional<QString> directory,
        std::optional<QString> cacheRoot, std::optional<QString> hub = std::nullopt,
        DownloadProgressHandler progress = {});
    // Loads on the calling thread. Throws QuomiError, and the file, JSON and runtime errors of Assets::load.
    Quomi(const QString& modelDirectory, ComputeUnits computeUnits);
    ~Quomi();

    double sampleRate() const { return sampleRate_; }

    // Mono samples at sampleRate(). Each transcription whose awaiting task is cancelled stops at once, in the middle
    // of a model call, and throws zindle::TaskCancelled.
    zindle::Task<Result> transcribe(Samples samples, ProgressHandler progress = {});
    // Mono samples at any rate, resampled linearly first.
    zindle::Task<Result> transcribe(Samples samples, double sampleRate, ProgressHandler progress = {});
    // An audio file, decoded as the transcription reads it.
    zindle::Task<Result> transcribe(QString path, ProgressHandler progress = {});

    // The same without the worker, for code already on a thread that may block; one call at a time.
    Result transcribeSamples(Samples samples, const ProgressHandler& progress, std::stop_token stop = {});
    Result transcribeFile(const QString& path, const ProgressHandler& progress, std::stop_token stop = {});
    Result transcribeStream(
        AudioStream& stream, double duration, const ProgressHandler& progress, std::stop_token stop = {});

    // The folder that create() loads when no directory is given.
    static QString cacheFolder(const std::optional<QString>& cacheRoot);

private:
    Quomi(std::unique_ptr<Pipeline> pipeline, std::unique_ptr<zindle::SerialWorker> worker);

    std::unique_ptr<Pipeline> pipeline_;
    double sampleRate_ = 0;
    std::unique_ptr<zindle::SerialWorker> worker_;
};

} // namespace kvt
