/*
 * Loads a model folder and turns audio from memory or from a file into timed words through one
 * Pipeline. The awaitable transcribe overloads hop to the serial worker and call transcribeSamples
 * or transcribeFile there. Both wrap their input in an AudioStream and end in transcribeStream,
 * which runs the pipeline, trims the word times to the duration and measures the time taken. The
 * pipeline is state shared by all these calls, so a synchronous call must not run beside a queued
 * one.
 */
#include "Quomi/Quomi.h"

#include "Quomi/FileAudioStream.h"
#include "Quomi/QuomiError.h"

#include "ModelStore/ModelDistribution.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QUrl>

namespace kvt {

namespace {

constexpr double fileChunkSeconds = 10.0;

bool isOtherHub(const std::optional<QString>& hub)
{
    // An absent or empty hub counts as the default one, so create() downloads nothing for it and
    // only checks the folder.
    if (!hub || hub->isEmpty())
        return false;
    return QUrl(*hub).adjusted(QUrl::StripTrailingSlash) != QUrl(ModelStore::defaultEndpoint);
}

ModelDistribution distribution()
{
    return {QuomiModel::repo, QuomiModel::revision, {{ModelPlatforms::current, QuomiModel::files()}}};
}

} // namespace

const QSet<QString>& Quomi::supportedLanguages()
{
    static const QSet<QString> languages = [] {
        QSet<QString> codes;
        for (const char* code : {"bg", "cs", "da", "de", "el", "en", "es", "et", "fi", "fr", "hr", "hu", "it", "lt",
                 "lv", "mt", "nl", "pl", "pt", "ro", "ru", "sk", "sl", "sv", "uk"})
            codes.insert(QString::fromLatin1(code));
        return codes;
    }();
    return languages;
}

QString Quomi::cacheFolder(const std::optional<QString>& cacheRoot)
{
    // An empty cacheRoot is treated like an absent one.
    const QString root = cacheRoot && !cacheRoot->isEmpty()
        ? *cacheRoot
        : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(root).filePath(QStringLiteral("kelvatra-models/%1/%2").arg(QuomiModel::repo, QuomiModel::revision));
}

zindle::Task<std::shared_ptr<Quomi>> Quomi::create(std::optional<QString> directory, std::optional<QString> cacheRoot,
    std::optional<QString> hub, DownloadProgressHandler progress)
{
    QString folder = directory.value_or(cacheFolder(cacheRoot));
    // The model's repository name is not ours on the public hub, so a folder is never completed from there behind
    // the user's back: what is missing is reported. A hub the user named instead is trusted to serve it.
    if (isOtherHub(hub)) {
        const ModelDistribution model = distribution();
        // An empty std::function throws when called, so the download gets a handler that does
        // nothing instead.
        if (!progress)
            progress = [](DownloadProgress) {};
        if (!model.userPlacedFiles(folder))
            folder =
                (co_await ModelStore::platform(cacheRoot, hub).download(model.spec(directory), progress)).rootPath();
    } else if (const std::optional<QString> missing = QuomiModel::firstMissingEntry(folder)) {
        throw QuomiError::invalidModel(QStringLiteral("missing %1 in %2").arg(*missing, folder));
    }
    // The folder is loaded on the worker that later serves the transcriptions, which leaves the
    // awaiting thread free. If loading throws, the worker goes with this coroutine and no instance
    // is made.
    auto worker = std::make_unique<zindle::SerialWorker>(QStringLiteral("quomi"));
    std::unique_ptr<Pipeline> pipeline = co_await worker->run(
        [folder] { return std::make_unique<Pipeline>(Assets::load(folder, ComputeUnits::cpuAndNeuralEngine)); });
    // std::make_shared cannot reach the private constructor, hence the plain new.
    co_return std::shared_ptr<Quomi>(new Quomi(std::move(pipeline), std::move(worker)));
}

// The rate is read from pipeline_, since the parameter has been moved from by then. This needs
// pipeline_ to stay declared before sampleRate_, because members are initialised in declaration
// order.
Quomi::Quomi(std::unique_ptr<Pipeline> pipeline, std::unique_ptr<zindle::SerialWorker> worker)
    : pipeline_(std::move(pipeline)),
      sampleRate_(double(pipeline_->assets().configuration.sampleRate)),
      worker_(std::move(worker))
{}

Quomi::Quomi(const QString& modelDirectory, ComputeUnits computeUnits)
    : pipeline_(std::make_unique<Pipeline>(Assets::load(modelDirectory, computeUnits))),
      sampleRate_(double(pipeline_->assets().configuration.sampleRate)),
      worker_(std::make_unique<zindle::SerialWorker>(QStringLiteral("quomi")))
{}

Quomi::~Quomi()
{
    worker_.reset(); // finishes a transcription in flight before the pipeline goes
}

zindle::Task<Quomi::Result> Quomi::transcribe(Samples samples, ProgressHandler progress)
{
    // The job holds a bare `this`, which stays valid for a job in flight because the destructor
    // resets worker_ first. It is mutable so that the samples can be moved on, not copied.
    co_return co_await worker_->run([this, samples = std::move(samples), progress](std::stop_token stop) mutable {
        return transcribeSamples(std::move(samples), progress, std::move(stop));
    });
}

zindle::Task<Quomi::Result> Quomi::transcribe(Samples samples, double sampleRate, ProgressHandler progress)
{
    co_return co_await worker_->run(
        [this, samples = std::move(samples), sampleRate, progress](std::stop_token stop) mutable {
            // The rate is checked before it is used for resampling, and on the worker, so the
            // error reaches the caller through the awaited task.
            if (!Resample::isSupportedRate(sampleRate))
                throw QuomiError::invalidAudio(QStringLiteral("sample rate %1 Hz").arg(sampleRate));
            if (sampleRate != sampleRate_)
                samples = Resample::linear(samples, sampleRate, sampleRate_);
            return transcribeSamples(std::move(samples), progress, std::move(stop));
        });
}

zindle::Task<Quomi::Result> Quomi::transcribe(QString path, ProgressHandler progress)
{
    co_return co_await worker_->run(
        [this, path, progress](std::stop_token stop) { return transcribeFile(path, progress, std::move(stop)); });
}

Quomi::Result Quomi::transcribeSamples(Samples samples, const ProgressHandler& progress, std::stop_token stop)
{
    if (samples.empty())
        throw QuomiError::invalidAudio(QStringLiteral("no samples"));
    // The duration must be taken before the samples are moved into the stream. At a rate of 16000,
    // for example, 24000 samples give 1.5 s.
    const double duration = double(samples.size()) / sampleRate_;
    ArrayAudioStream stream(std::move(samples));
    return transcribeStream(stream, duration, progress, std::move(stop));
}

Quomi::Result Quomi::transcribeFile(const QString& path, const ProgressHandler& progress, std::stop_token stop)
{
    FileAudioStream stream(path, sampleRate_, fileChunkSeconds);
    return transcribeStream(stream, double(stream.totalSamples().value_or(0)) / sampleRate_, progress, std::move(stop));
}

Quomi::Result Quomi::transcribeStream(
    AudioStream& stream, double duration, const ProgressHandler& progress, std::stop_token stop)
{
    QElapsedTimer clock;
    clock.start();
    // The lambda may capture by reference because run() calls it only before returning.
    auto [text, words] = pipeline_->run(
        stream,
        [&](double fraction) {
            if (progress)
                progress({fraction});
        },
        std::move(stop));
    // Reported only when run() has returned normally; an error or a cancellation skips it.
    if (progress)
        progress({1.0});
    // Word times can pass the end of the audio. With a duration of 9.8, a word at 9.7–10.1 becomes
    // 9.7–9.8, and one at 9.9–10.1 becomes 9.8–9.8, so a start never ends up after its end.
    for (Word& word : words) {
        if (word.end > duration) {
            word.start = std::min(word.start, duration);
            word.end = duration;
        }
    }
    // Tested after the run, so a stream of unknown length, which transcribeFile passes as duration
    // 0, fails only if it also gave no words.
    if (words.empty() && !(duration > 0))
        throw QuomiError::invalidAudio(QStringLiteral("no samples"));
    return {std::move(text), std::move(words), duration, double(clock.nsecsElapsed()) / 1e9};
}

} // namespace kvt
