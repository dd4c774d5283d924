#include "Speech/Local/LocalModels.h"

#include "Speech/Local/EarlyTranscription.h"
#include "Speech/Local/LocalModelPack.h"

#include "Cleanup/Prompts/EditingDemonstrations.h"
#include "Cleanup/Rules/SpeechSanitizer.h"
#include "Core/ZindleError.h"
#include "Networks/Chat/ChatModel.h"
#include "Networks/Parakeet/BatchRecognizer.h"
#include "Networks/Parakeet/EnginePreparation.h"
#include "Networks/Silero/SpeechDetector.h"
#include "Networks/Whisper/WhisperRecognizer.h"
#include "Quomi/Quomi.h"
#include "Storage/AppPaths.h"
#include "Support/Async/Clock.h"
#include "Support/Async/SerialWorker.h"
#include "Support/Files/Files.h"
#include "Support/Files/ProgramFiles.h"
#include "Support/Json/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <malloc.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>

namespace zindle {

namespace {

const QString recordFile = QStringLiteral("installed.json");
const QString engineFolder = QStringLiteral("models/kelvatra-labs/quomi");
const QString detectorFolder = QStringLiteral("models/snakers4/silero-vad");
const QString detectorName = QStringLiteral("silero_vad_op18_ifless.onnx");
const QString defaultWhisperTokenizerFolder = QStringLiteral("models/openai/whisper-small");
const QString speechRole = QStringLiteral("speech");
const QString cleanupRole = QStringLiteral("cleanup");

const QString downloadFirst = QStringLiteral("Download the local models in Processing first.");
const QString speechLoadFailure = QStringLiteral("The speech model could not be loaded.");

const QStringList& requiredEntries(const QString& engine)
{
    static const QStringList quomi{QStringLiteral("encoder.openvino"), QStringLiteral("decoder.openvino"),
        QStringLiteral("mel.openvino"), QStringLiteral("meta.json"), QStringLiteral("vocab.json"),
        QStringLiteral("embedding.f16")};
    return engine == LocalModels::quomiEngine ? quomi : BatchRecognizer::requiredEntries();
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

// What the pages state; measured on the pack that the manifest names.
constexpr std::int64_t packDiskBytes = 4'300'000'000;
constexpr std::int64_t packMemoryBytes = 3'200'000'000;
// What the prepared speech engine takes on disk beside the weights it is made from (652 MB measured).
constexpr std::int64_t preparedEngineBytes = 700'000'000;

// "1.2": decimal gigabytes rounded up to a tenth, as a free-space request is told.
QString gigabytesUp(std::int64_t bytes)
{
    const double tenths = std::ceil(double(bytes) / 1e8);
    return QString::number(tenths / 10, 'f', std::fmod(tenths, 10) == 0 ? 0 : 1);
}

// The space an install still needs: what is left to download and, for an engine not yet prepared, the engine.
void checkFreeSpace(const QString& modelsRoot, const std::vector<LocalModelPack>& packs, bool engineInPlace)
{
    std::int64_t needed = engineInPlace ? 0 : preparedEngineBytes;
    for (const LocalModelPack& pack : packs)
        needed += pack.bytesToFetch(modelsRoot);
    struct statvfs volume{};
    if (statvfs(QFile::encodeName(modelsRoot).constData(), &volume) == 0 &&
        std::int64_t(volume.f_bavail) * std::int64_t(volume.f_frsize) < needed)
        throw ZindleError(
            QStringLiteral("Please free at least %1 GB before downloading the local models.").arg(gigabytesUp(needed)));
}

constexpr int silenceBeforeEngineSamples = 8000;
// A piece of a dictation is heard after a quarter of a second of silence, as after the shortest pause that cuts one,
// and before a fifth of a second: enough for the engine to hear its last words as ended ("young man." and not
// "young man,"), where more would only lengthen the recognition that a release waits for.
constexpr int silenceBeforePieceSamples = 4000;
constexpr std::size_t silenceAfterPieceSamples = 3200;
// The batch recogniser is handed at least 0.3 s.
constexpr std::size_t shortestBatchSamples = 4800;
constexpr std::size_t warmUpSamples = 16000;
constexpr double cleanupLimitSeconds = 15;

// The speech engine's text of a recording, which it hears after half a second of silence.
Task<QString> engineText(std::shared_ptr<kvt::Quomi> engine, std::vector<float> samples)
{
    std::vector<float> padded(silenceBeforeEngineSamples, 0.0f);
    padded.insert(padded.end(), samples.begin(), samples.end());
    co_return (co_await engine->transcribe(std::move(padded))).text;
}

// The speech engine's words from sample `wordsFrom` on of a piece of a recording, timed in samples from its start,
// which it hears between silences; the samples before are heard as what was said before those words. A piece that
// ends a little after its last words needs the silence after it: without, the engine may read them as cut off
// ("young man," where the whole recording gives "young man.").
Task<std::vector<HeardWord>> pieceWords(
    std::shared_ptr<kvt::Quomi> engine, std::vector<float> samples, std::int64_t wordsFrom)
{
    std::vector<float> padded(silenceBeforePieceSamples, 0.0f);
    padded.insert(padded.end(), samples.begin(), samples.end());
    padded.resize(padded.size() + silenceAfterPieceSamples, 0.0f);
    const kvt::Quomi::Result result = co_await engine->transcribe(std::move(padded));
    const double rate = engine->sampleRate();
    const auto inPiece = [&](double seconds) {
        return std::clamp<std::int64_t>(
            std::llround(seconds * rate) - silenceBeforePieceSamples, 0, std::int64_t(samples.size()));
    };
    std::vector<HeardWord> words;
    for (const kvt::Word& word : result.words) {
        if (wordsFrom <= 0 || (word.start + word.end) / 2 * rate >= double(silenceBeforePieceSamples + wordsFrom))
            words.push_back({word.text, inPiece(word.start), inPiece(word.end)});
    }
    co_return words;
}

std::optional<LocalModels::Installation> readInstallation(const QString& path)
{
    const std::optional<QByteArray> data = readFileIfPresent(path);
    if (!data)
        return std::nullopt;
    try {
        const JsonReader reader(parseJsonObject(*data));
        return LocalModels::Installation{reader.string(QLatin1String("speechPath")),
            reader.string(QLatin1String("tokenizerPath")), reader.optionalString(QLatin1String("engine"))};
    } catch (const JsonFailure&) {
        return std::nullopt;
    }
}

void writeInstallation(const QString& path, const LocalModels::Installation& installation)
{
    QJsonObject object{{QStringLiteral("speechPath"), installation.speechPath},
        {QStringLiteral("tokenizerPath"), installation.tokenizerPath}};
    if (installation.engine)
        object.insert(QStringLiteral("engine"), *installation.engine);
    writeFileAtomically(path, writeJson(object));
}

std::int64_t statusField(const QByteArray& status, QByteArrayView name)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name)) {
            const QByteArray kilobytes = line.mid(name.size()).trimmed().split(' ').value(0);
            return kilobytes.toLongLong() * 1024;
        }
    }
    return 0;
}

// Hands freed heap pages back to the system now and once more after the loop has let go of what it still held.
void returnMemory()
{
    malloc_trim(0);
    QTimer::singleShot(0, [] { malloc_trim(0); });
}

void copyFolder(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::copy(from.toStdString(), to.toStdString(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    if (error)
        throw FileFailure(QStringLiteral("The speech model could not be copied into Zindle."));
}

// Copies a file through a temporary name, so that a half-made copy never counts as present.
void copyFileInPlace(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    const QString partial = to + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(from, partial) ||
        std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(partial);
        throw FileFailure(QStringLiteral("The speech detector could not be installed."));
    }
}

WhisperDecodingOptions whisperOptions()
{
    WhisperDecodingOptions options;
    options.temperature = 0;
    options.temperatureIncrement = 0.2f;
    options.fallbacks = 5;
    options.topK = 5;
    options.compressionRatioThreshold = 2.4f;
    options.logProbabilityThreshold = -1.0f;
    options.firstTokenLogProbabilityThreshold = -1.5f;
    options.noSpeechThreshold = 0.6f;
    options.windowClipSeconds = 1.0f;
    return options;
}

std::vector<float> paddedForBatch(std::vector<float> samples)
{
    if (samples.size() < shortestBatchSamples)
        samples.resize(shortestBatchSamples, 0.0f);
    return samples;
}

// A cleanup as the chat model is asked it.
ChatRequest chatRequest(const LocalCleanupRequest& cleanup)
{
    ChatRequest request{
        .instructions = cleanup.instructions, .userText = cleanup.text, .maximumTokens = cleanup.maximumTokens};
    for (const EditingDemonstrations::Message& message : cleanup.examples) {
        request.history.push_back(
            {message.role == EditingDemonstrations::Message::Role::user ? ChatTurn::Role::user
                                                                        : ChatTurn::Role::assistant,
                message.text});
    }
    return request;
}

// Runs `load`, passing on the sentences of the runtime layers and turning anything else into `sentence`.
template <class T>
Task<T> withLoadSentence(Task<T> load, QString sentence)
{
    try {
        co_return co_await std::move(load);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const Failure&) {
        throw;
    } catch (...) {
        throw ZindleError(sentence);
    }
}

} // namespace

// The manager's state and the work that its spawned tasks do. The manager's own operations hold it while they run,
// as those tasks do.
class LocalModels::Impl : public std::enable_shared_from_this<Impl>
{
public:
    explicit Impl(LocalModelsSetup setup);

    // Also the manager's own answers.
    bool isInstalled();
    bool hasCleanupModel() const;
    void releaseIfUnused();
    // Whether the detector hears speech in the samples; true for an engine that needs no detector.
    Task<bool> containsSpeech(const std::vector<float>& samples);

    struct Counted;

    bool hasPackSpeech();
    Task<void> installSpeech(LocalModelPack speech, bool withCleanup);

    QString path(const QString& relative) const;
    const std::vector<LocalModelPack>& packs() const;
    const LocalModelPack* pack(const QString& role) const;
    QString cleanupModelFile() const;
    QString detectorFile() const;
    QString whisperTokenizerFolder() const;

    Task<void> loadSpeech();
    Task<void> checkEngine(QString folder);
    Task<std::shared_ptr<BatchRecognizer>> loadBatch(std::shared_ptr<Impl> keepAlive, QString folder);
    Task<std::shared_ptr<ChatModel>> loadCleanup();
    Task<std::shared_ptr<ChatModel>> loadChatModel(std::shared_ptr<Impl> keepAlive, QString file);
    Task<void> loadDetector();
    Task<void> loadDetectorIfPresent();
    Task<void> warmSpeech();
    Task<void> warmModels();
    Task<void> awaitPreparation();
    // The cleanup model's answer; a limit ends a reply that runs longer.
    Task<QString> generate(ChatRequest request, std::optional<double> limitSeconds);
    Task<void> startPreparation(bool full);
    Task<void> runPreparation(std::shared_ptr<Impl> keepAlive, bool full);

    LocalModelsSetup setup_;
    mutable std::optional<std::vector<LocalModelPack>> packs_;

    bool retainModels_ = true;
    std::int64_t activeOperations_ = 0;
    std::shared_ptr<WhisperRecognizer> whisper_;
    std::shared_ptr<BatchRecognizer> batch_;
    std::shared_ptr<kvt::Quomi> quomi_;
    std::shared_ptr<SpeechDetector> vad_;
    QString engine_ = whisperEngine;
    bool prepared_ = false;
    bool speechPrepared_ = false;
    Spawned<void> preparation_;
    Spawned<std::shared_ptr<BatchRecognizer>> batchLoad_;
    Spawned<std::shared_ptr<ChatModel>> cleanupLoad_;
    std::shared_ptr<ChatModel> languageModel_;
    std::optional<QString> speechFolder_;
    std::optional<QString> importedTokenizerFolder_;
    // The prepared engine folder found sound in this run; it is not hashed again.
    QString checkedEngine_;
    LocalModelsAccess::Notice notice_;
    // Counts installs and imports, so that a load that began before one does not store the engine it replaced.
    std::uint64_t generation_ = 0;

    // Loads and runs the speech networks and the detector, hashes and copies, off the caller's loop.
    std::unique_ptr<SerialWorker> worker_;
};

// Counts an operation as in flight for as long as it lives, and asks for a release when it ends.
struct LocalModels::Impl::Counted
{
    explicit Counted(Impl* models) : models(models) { ++models->activeOperations_; }
    ~Counted()
    {
        --models->activeOperations_;
        models->releaseIfUnused();
    }
    Impl* models;
};

LocalModels::Impl::Impl(LocalModelsSetup setup)
    : setup_(std::move(setup)), worker_(std::make_unique<SerialWorker>(QStringLiteral("local-models")))
{
    if (setup_.manifestPath.isEmpty())
        setup_.manifestPath = ProgramFiles::data(QStringLiteral("LocalModelPack.json"));
    if (setup_.detectorSource.isEmpty())
        setup_.detectorSource = ProgramFiles::data(detectorName);
}

const QString& LocalModels::modelRoot() const
{
    return impl_->setup_.modelsRoot;
}

const std::optional<QString>& LocalModels::cleanupOverride() const
{
    return impl_->setup_.cleanupModelFile;
}

QString LocalModels::Impl::path(const QString& relative) const
{
    return setup_.modelsRoot + QLatin1Char('/') + relative;
}

const std::vector<LocalModelPack>& LocalModels::Impl::packs() const
{
    if (!packs_)
        packs_ = LocalModelPack::readManifest(setup_.manifestPath);
    return *packs_;
}

const LocalModelPack* LocalModels::Impl::pack(const QString& role) const
{
    try {
        const auto& all = packs();
        const auto found = std::find_if(all.begin(), all.end(), [&](const auto& pack) { return pack.role == role; });
        return found == all.end() ? nullptr : &*found;
    } catch (const Failure&) {
        return nullptr;
    }
}

QString LocalModels::Impl::cleanupModelFile() const
{
    if (setup_.cleanupModelFile)
        return *setup_.cleanupModelFile;
    const LocalModelPack* cleanup = pack(cleanupRole);
    if (!cleanup || cleanup->files.empty())
        return {};
    const auto model = std::find_if(cleanup->files.begin(), cleanup->files.end(),
        [](const LocalModelPack::File& file) { return file.path.endsWith(QLatin1String(".gguf")); });
    return cleanup->folder(setup_.modelsRoot) + QLatin1Char('/') +
        (model == cleanup->files.end() ? cleanup->files.front() : *model).path;
}

QString LocalModels::Impl::detectorFile() const
{
    return path(detectorFolder + QLatin1Char('/') + detectorName);
}

bool LocalModels::Impl::isInstalled()
{
    const std::optional<Installation> installation = readInstallation(path(recordFile));
    if (!installation)
        return false;
    engine_ = installation->engine.value_or(whisperEngine);
    if (engine_ != quomiEngine && engine_ != parakeetEngine)
        engine_ = whisperEngine;
    speechFolder_ = installation->speechPath;
    if (engine_ != whisperEngine) {
        const QDir folder(*speechFolder_);
        const QStringList& entries = requiredEntries(engine_);
        return std::all_of(
            entries.begin(), entries.end(), [&](const QString& entry) { return exists(folder.filePath(entry)); });
    }
    importedTokenizerFolder_ = installation->tokenizerPath;
    if (!exists(installation->speechPath))
        return false;
    return exists(QDir(whisperTokenizerFolder()).filePath(QStringLiteral("tokenizer.json")));
}

QString LocalModels::Impl::whisperTokenizerFolder() const
{
    // An empty tokenizer path names no folder; the default tokenizer then serves.
    if (importedTokenizerFolder_ && !importedTokenizerFolder_->isEmpty())
        return *importedTokenizerFolder_;
    return path(defaultWhisperTokenizerFolder);
}

bool LocalModels::Impl::hasCleanupModel() const
{
    const QString file = cleanupModelFile();
    return !file.isEmpty() && QFileInfo(file).isFile();
}

bool LocalModels::hasCompactPack()
{
    // The engine's files count too: a pack whose engine is gone cannot dictate and must be offered again.
    const bool installed = isInstalled();
    return installed && (impl_->engine_ == quomiEngine || impl_->engine_ == parakeetEngine) && hasCleanupModel() &&
        exists(impl_->detectorFile());
}

const QString& LocalModels::engine() const
{
    return impl_->engine_;
}

QString LocalModels::speechName() const
{
    if (impl_->engine_ == quomiEngine)
        return QStringLiteral("Quomi · local speech");
    if (impl_->engine_ == parakeetEngine)
        return QStringLiteral("Parakeet 110M · English");
    return QStringLiteral("WhisperRunner · imported / legacy");
}

LocalModels::PackFigures LocalModels::packFigures() const
{
    PackFigures figures{0, packDiskBytes, packMemoryBytes};
    try {
        for (const LocalModelPack& pack : impl_->packs())
            figures.downloadBytes += pack.bytes();
    } catch (const Failure&) {}
    return figures;
}

std::int64_t LocalModels::bytesToDownload()
{
    const bool speechInPlace = impl_->hasPackSpeech();
    std::int64_t left = 0;
    try {
        for (const LocalModelPack& pack : impl_->packs()) {
            if (!speechInPlace || pack.role != speechRole)
                left += pack.bytesToFetch(impl_->setup_.modelsRoot);
        }
    } catch (const Failure&) {}
    return left;
}

LocalModels::MemoryFigures LocalModels::memoryFigures() const
{
    const QByteArray status = readFileIfPresent(QStringLiteral("/proc/self/status")).value_or(QByteArray());
    return {impl_->languageModel_ ? impl_->languageModel_->heldBytes() : 0, statusField(status, "VmRSS:"),
        statusField(status, "VmHWM:")};
}

ChatPromptUse LocalModels::lastCleanupPromptUse() const
{
    return impl_->languageModel_ ? impl_->languageModel_->lastPromptUse() : ChatPromptUse{};
}

bool LocalModels::retainModels() const
{
    return impl_->retainModels_;
}

std::int64_t LocalModels::activeOperations() const
{
    return impl_->activeOperations_;
}

int LocalModels::residentModelCount() const
{
    return ((impl_->whisper_ || impl_->batch_ || impl_->quomi_) ? 1 : 0) + (impl_->languageModel_ ? 1 : 0);
}

void LocalModels::setRetainingModels(bool retain)
{
    impl_->retainModels_ = retain;
    releaseIfUnused();
}

void LocalModels::Impl::releaseIfUnused()
{
    if (retainModels_ || activeOperations_ != 0)
        return;
    whisper_.reset();
    batch_.reset();
    quomi_.reset();
    vad_.reset();
    prepared_ = false;
    speechPrepared_ = false;
    languageModel_.reset();
    returnMemory();
}

Task<void> LocalModels::releaseForComparison()
{
    const std::shared_ptr<Impl> models = impl_;
    models->retainModels_ = false;
    if (models->preparation_) {
        try {
            co_await models->preparation_.untilDone();
        } catch (const Failure&) {}
    }
    while (models->activeOperations_ > 0 && !(co_await currentStopToken()).stop_requested()) {
        try {
            co_await sleepFor(std::chrono::milliseconds(5));
        } catch (const TaskCancelled&) {
            break;
        }
    }
    models->releaseIfUnused();
}

Task<void> LocalModels::prepareSpeechOnly()
{
    const std::shared_ptr<Impl> models = impl_;
    if (!models->retainModels_ || !models->isInstalled() || models->speechPrepared_)
        co_return;
    if (models->preparation_) {
        co_await models->preparation_.untilDone();
        models->speechPrepared_ = true;
        co_return;
    }
    co_await models->startPreparation(false);
}

Task<void> LocalModels::prepare()
{
    const std::shared_ptr<Impl> models = impl_;
    if (!models->retainModels_ || !models->isInstalled() || !models->hasCleanupModel())
        co_return;
    while (!models->prepared_) {
        if (!models->preparation_) {
            co_await models->startPreparation(true);
            co_return;
        }
        co_await models->preparation_.untilDone();
    }
}

Task<void> LocalModels::Impl::startPreparation(bool full)
{
    ++activeOperations_;
    preparation_ = spawn(runPreparation(shared_from_this(), full));
    co_await preparation_.untilDone();
}

// The preparation settles its own state before anyone who awaits it resumes, so that nobody who resumes first can
// clear a newer preparation or see stale flags.
Task<void> LocalModels::Impl::runPreparation([[maybe_unused]] std::shared_ptr<Impl> keepAlive, bool full)
{
    std::exception_ptr failure;
    try {
        if (full)
            co_await warmModels();
        else
            co_await warmSpeech();
        speechPrepared_ = true;
        prepared_ = prepared_ || full;
    } catch (...) {
        failure = std::current_exception();
    }
    preparation_ = {};
    --activeOperations_;
    releaseIfUnused();
    if (failure)
        std::rethrow_exception(failure);
}

Task<void> LocalModels::Impl::warmSpeech()
{
    co_await loadSpeech();
    co_await loadDetectorIfPresent();
    // The runtime readies a network's weights and buffers on its first call, which costs several times a later one:
    // the warm-up pays for it rather than the first dictation.
    if (const std::shared_ptr<kvt::Quomi> engine = quomi_)
        co_await engine->transcribe(std::vector<float>(warmUpSamples, 0.0f));
    if (const std::shared_ptr<BatchRecognizer> recognizer = batch_) {
        co_await worker_->run([recognizer](std::stop_token stop) {
            recognizer->transcribe(std::vector<float>(warmUpSamples, 0.0f), std::move(stop));
        });
    }
}

Task<void> LocalModels::Impl::warmModels()
{
    co_await warmSpeech();
    // The rules and example edits of a dictation with the usual switches, which the model's cache then keeps for the
    // dictations that follow. Not held to a dictation's limit: evaluating them the first time may take longer than
    // that on a slow machine, and it is paid here, before anyone waits for it.
    co_await generate(chatRequest(localWarmUpRequest()), std::nullopt);
}

// A cleanup or transcription that arrives while the models warm waits for them instead of paying the same work
// again. A warm-up that failed is the warm-up's own: the work then loads what it needs and fails only for its own
// reasons.
Task<void> LocalModels::Impl::awaitPreparation()
{
    if (!preparation_)
        co_return;
    try {
        co_await preparation_.untilDone();
    } catch (const Failure&) {}
}

Task<void> LocalModels::Impl::loadDetectorIfPresent()
{
    if (vad_ || !exists(detectorFile()))
        co_return;
    co_await loadDetector();
}

Task<void> LocalModels::Impl::loadDetector()
{
    const QString file = detectorFile();
    auto detector = co_await worker_->run([file] { return std::make_shared<SpeechDetector>(file); });
    if (!vad_)
        vad_ = std::move(detector);
}

Task<void> LocalModels::Impl::loadSpeech()
{
    if (!speechFolder_)
        isInstalled();
    if (!speechFolder_)
        throw ZindleError(downloadFirst);
    const QString folder = *speechFolder_;
    const std::uint64_t generation = generation_;
    if (engine_ == quomiEngine) {
        if (quomi_)
            co_return;
        co_await checkEngine(folder);
        auto engine = co_await withLoadSentence(
            kvt::Quomi::create(folder, std::nullopt, setup_.hub.toString()), speechLoadFailure);
        // An install or import that finished meanwhile made another engine current: this one is not kept.
        if (generation == generation_)
            quomi_ = std::move(engine);
    } else if (engine_ == parakeetEngine) {
        if (batch_)
            co_return;
        if (!batchLoad_)
            batchLoad_ = spawn(loadBatch(shared_from_this(), folder));
        auto recognizer = co_await batchLoad_.untilDone();
        if (generation == generation_ && !batch_)
            batch_ = std::move(recognizer);
    } else {
        if (whisper_)
            co_return;
        const QString tokenizer = whisperTokenizerFolder();
        if (!exists(QDir(tokenizer).filePath(QStringLiteral("tokenizer.json"))))
            throw ZindleError(downloadFirst);
        auto recognizer = co_await worker_->run(
            [folder, tokenizer] { return std::make_shared<WhisperRecognizer>(folder, tokenizer); });
        if (generation == generation_)
            whisper_ = std::move(recognizer);
    }
}

namespace {

enum class EngineCheck { intact, preparedAgain, removed, left };

// Runs on the worker: what was done to a prepared engine folder that is not as its record says. The weights are
// checked whole before the engine is made from them again; without them the damaged engine goes, so that the models
// are offered for download. A folder outside the models root, which only an edited record names, is left as it is.
EngineCheck checkedEngine(const QString& folder, bool ours, const std::optional<LocalModelPack>& weights,
    const QString& root, const std::stop_token& stop)
{
    if (ours)
        removeUnfinishedPreparations(folder);
    if (preparedEngineIsIntact(folder, stop))
        return EngineCheck::intact;
    if (!ours)
        return EngineCheck::left;
    try {
        if (!weights)
            throw FileFailure(QStringLiteral("The speech model's weights are not listed."));
        weights->validate(root, stop);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const Failure&) {
        std::error_code ignored;
        std::filesystem::remove_all(folder.toStdString(), ignored);
        return EngineCheck::removed;
    }
    prepareSpeechEngine(weights->folder(root), folder, {}, stop);
    return EngineCheck::preparedAgain;
}

} // namespace

Task<void> LocalModels::Impl::checkEngine(QString folder)
{
    if (checkedEngine_ == folder)
        co_return;
    const LocalModelPack* listed = pack(speechRole);
    const std::optional<LocalModelPack> weights = listed ? std::optional(*listed) : std::nullopt;
    const QString root = setup_.modelsRoot;
    const bool ours = QFileInfo(folder).canonicalFilePath() == QFileInfo(path(engineFolder)).canonicalFilePath();
    const EngineCheck outcome = co_await worker_->run([folder, ours, weights, root](std::stop_token stop) {
        return checkedEngine(folder, ours, weights, root, stop);
    });
    if (outcome == EngineCheck::left)
        throw ZindleError(QStringLiteral("The speech engine at %1 does not match the record made with it. Download "
                                         "the local models in Processing.")
                .arg(folder));
    if (outcome == EngineCheck::removed) {
        const QString sentence = QStringLiteral(
            "The speech engine on this computer was damaged, and its weights are missing, so it was removed. "
            "Download the local models again in Processing.");
        if (notice_)
            notice_(sentence);
        throw ZindleError(sentence);
    }
    checkedEngine_ = folder;
    if (outcome == EngineCheck::preparedAgain && notice_)
        notice_(QStringLiteral("The speech engine on this computer was damaged. Zindle prepared it again from the "
                               "downloaded speech model."));
}

// The load clears its own handle before anyone who awaits it resumes, so that the next caller after a failure tries
// again and nobody clears a newer load.
Task<std::shared_ptr<BatchRecognizer>> LocalModels::Impl::loadBatch(
    [[maybe_unused]] std::shared_ptr<Impl> keepAlive, QString folder)
{
    try {
        auto recognizer = co_await worker_->run([folder] { return std::make_shared<BatchRecognizer>(folder); });
        batchLoad_ = {};
        co_return recognizer;
    } catch (...) {
        batchLoad_ = {};
        throw;
    }
}

Task<std::shared_ptr<ChatModel>> LocalModels::Impl::loadCleanup()
{
    if (languageModel_)
        co_return languageModel_;
    if (!cleanupLoad_)
        cleanupLoad_ = spawn(loadChatModel(shared_from_this(), cleanupModelFile()));
    co_return co_await cleanupLoad_.untilDone();
}

Task<std::shared_ptr<ChatModel>> LocalModels::Impl::loadChatModel(
    [[maybe_unused]] std::shared_ptr<Impl> keepAlive, QString file)
{
    try {
        auto model = co_await ChatModel::load(file);
        cleanupLoad_ = {};
        if (!languageModel_)
            languageModel_ = model;
        co_return model;
    } catch (...) {
        cleanupLoad_ = {};
        throw;
    }
}

Task<QString> LocalModels::transcribe(std::vector<float> samples, std::shared_ptr<EarlyTranscription> early)
{
    const std::shared_ptr<Impl> models = impl_;
    const Impl::Counted counted(models.get());
    co_await throwIfCancelled();
    co_await models->awaitPreparation();
    if (early) {
        // The listener's detector has heard the whole recording by the time it finishes, so the manager's need not
        // hear it again: what it gives back is the text, or a recording with speech that is to be transcribed whole.
        const std::optional<QString> text = co_await early->finish(samples);
        co_await throwIfCancelled();
        if (text)
            co_return SpeechSanitizer::clean(*text);
    } else if (!co_await models->containsSpeech(samples)) {
        co_return QString();
    }
    co_await models->loadSpeech();

    if (const std::shared_ptr<kvt::Quomi> engine = models->quomi_) {
        const QString text = co_await engineText(engine, std::move(samples));
        co_await throwIfCancelled();
        co_return SpeechSanitizer::clean(text);
    }
    if (const std::shared_ptr<BatchRecognizer> recognizer = models->batch_) {
        const BatchTranscript transcript = co_await models->worker_->run(
            [recognizer, padded = paddedForBatch(std::move(samples))](
                std::stop_token stop) { return recognizer->transcribe(padded, std::move(stop)); });
        co_await throwIfCancelled();
        co_return SpeechSanitizer::clean(transcript.text);
    }
    if (const std::shared_ptr<WhisperRecognizer> recognizer = models->whisper_) {
        const QStringList texts = co_await models->worker_->run([recognizer, &samples](std::stop_token stop) {
            return recognizer->transcribe(samples, whisperOptions(), std::move(stop));
        });
        co_await throwIfCancelled();
        co_return texts.join(QLatin1Char(' ')).trimmed();
    }
    throw ZindleError(downloadFirst);
}

Task<bool> LocalModels::Impl::containsSpeech(const std::vector<float>& samples)
{
    co_await loadDetectorIfPresent();
    if (const std::shared_ptr<SpeechDetector> detector = vad_)
        co_return co_await worker_->run([detector, &samples] { return detector->containsSpeech(samples); });
    if (engine_ == quomiEngine || engine_ == parakeetEngine)
        throw ZindleError(QStringLiteral("The speech detector is missing. Download local models in Processing."));
    co_return true;
}

Task<std::shared_ptr<EarlyTranscription>> LocalModels::listen()
{
    const std::shared_ptr<Impl> models = impl_;
    const std::shared_ptr<kvt::Quomi> engine = models->quomi_;
    if (!engine)
        co_return nullptr;
    try {
        co_await models->loadDetectorIfPresent();
    } catch (const Failure&) {
        co_return nullptr;
    }
    if (!models->vad_)
        co_return nullptr;
    // A detector of its own on the loaded network: the recording is followed on the listener's worker while the
    // manager's serves its own checks.
    const std::shared_ptr<SpeechDetector> detector = models->vad_->another();
    co_return std::make_shared<EarlyTranscription>(
        [detector](std::span<const float> samples) { return detector->carryOn(samples); },
        [engine](std::vector<float> samples, std::int64_t wordsFrom) {
            return pieceWords(engine, std::move(samples), wordsFrom);
        });
}

Task<QString> LocalModels::transcribeBaseline(std::vector<float> samples)
{
    const std::shared_ptr<Impl> models = impl_;
    const LocalModelPack* speech = models->pack(speechRole);
    if (!speech)
        throw ZindleError(downloadFirst);
    const QString folder = speech->folder(models->setup_.modelsRoot);
    // A thread of its own, so that the resident models' work goes on meanwhile; the model goes with the job.
    SerialWorker baseline(QStringLiteral("baseline-speech"));
    const QString text =
        co_await baseline.run([folder, padded = paddedForBatch(std::move(samples))](std::stop_token stop) {
            return BatchRecognizer(folder).transcribe(padded, std::move(stop)).text;
        });
    returnMemory();
    co_return SpeechSanitizer::clean(text);
}

Task<bool> LocalModels::comparisonContainsSpeech(std::vector<float> samples)
{
    const std::shared_ptr<Impl> models = impl_;
    if (!models->vad_)
        co_await models->loadDetector();
    const std::shared_ptr<SpeechDetector> detector = models->vad_;
    co_return co_await models->worker_->run([detector, &samples] { return detector->containsSpeech(samples); });
}

Task<QString> LocalModels::clean(QString text, QString prompt, LocalCleanupOptions options)
{
    const std::shared_ptr<Impl> models = impl_;
    const Impl::Counted counted(models.get());
    co_await throwIfCancelled();
    co_await models->awaitPreparation();
    co_return co_await models->generate(chatRequest(localCleanupRequest(text, prompt, options)), cleanupLimitSeconds);
}

Task<QString> LocalModels::Impl::generate(ChatRequest request, std::optional<double> limitSeconds)
{
    // The manager keeps the model, and the reply does not: a manager that goes (the program quits) ends the reply
    // at its next step and frees the model, even though this task stays suspended.
    ChatReply reply = (co_await loadCleanup())->reply(std::move(request));
    const Clock::TimePoint start = Clock::current().now();
    QString output;
    bool complete = false;
    while (const std::optional<ChatEvent> event = co_await reply.next()) {
        co_await throwIfCancelled();
        if (limitSeconds && secondsBetween(start, Clock::current().now()) > *limitSeconds)
            throw ZindleError(QStringLiteral("Cleanup took too long. Your original transcript is safe."));
        output += event->text;
        if (event->stop)
            complete = *event->stop == ChatStop::endOfAnswer;
    }
    if (!complete)
        throw ZindleError(QStringLiteral("Cleanup was incomplete. Your original transcript is safe."));
    co_return output.trimmed();
}

Task<void> LocalModels::install(Progress progress)
{
    const std::shared_ptr<Impl> models = impl_;
    const Impl::Counted counted(models.get());
    AppPaths::createMissingFolders(models->setup_.modelsRoot);
    models->packs_.reset(); // read afresh: each install stands alone
    const std::vector<LocalModelPack> manifest = models->packs();
    const LocalModelPack* speech = models->pack(speechRole);
    if (!speech)
        throw ZindleError(QStringLiteral("The local model manifest is missing. Reinstall the app."));
    // What an earlier install made of the speech pack stays: a retry fetches only what is still missing.
    const bool speechInPlace = models->hasPackSpeech();
    std::vector<LocalModelPack> missing;
    std::ranges::copy_if(manifest, std::back_inserter(missing),
        [&](const LocalModelPack& each) { return !speechInPlace || each.role != speechRole; });
    checkFreeSpace(models->setup_.modelsRoot, missing, speechInPlace);
    bool speechArrived = speechInPlace;
    std::exception_ptr failure;
    try {
        co_await downloadPacks(missing, models->setup_.modelsRoot, models->setup_.hub, models->worker_.get(), progress,
            [&](const LocalModelPack& each) { speechArrived = speechArrived || each.role == speechRole; });
    } catch (const TaskCancelled&) {
        throw;
    } catch (...) {
        // Verified speech files dictate on their own: the cleanup model that could not be had is reported after
        // the speech engine is installed.
        if (!speechArrived)
            throw;
        failure = std::current_exception();
    }
    co_await throwIfCancelled();

    if (progress)
        progress(QStringLiteral("Preparing models…"), 0.92);
    if (!speechInPlace)
        co_await models->installSpeech(*speech, !failure);
    else if (!failure)
        co_await models->loadCleanup();
    if (failure)
        std::rethrow_exception(failure);
    co_await prepare();
    if (progress)
        progress(QStringLiteral("Local models are ready"), 1.0);
}

bool LocalModels::Impl::hasPackSpeech()
{
    return isInstalled() && engine_ == quomiEngine && speechFolder_ == path(engineFolder) && exists(detectorFile());
}

// Prepares the speech engine from the verified speech pack, installs the detector and, with the cleanup model,
// loads that too before the record names the engine; nothing becomes current before everything has loaded.
Task<void> LocalModels::Impl::installSpeech(LocalModelPack speech, bool withCleanup)
{
    const QString publisher = speech.folder(setup_.modelsRoot);
    const QString engineOut = path(engineFolder);
    const QString detectorSource = setup_.detectorSource;
    const QString detectorTarget = detectorFile();
    co_await worker_->run([=](std::stop_token stop) {
        removeUnfinishedPreparations(engineOut);
        if (!preparedEngineIsIntact(engineOut, stop))
            prepareSpeechEngine(publisher, engineOut, {}, stop);
        copyFileInPlace(detectorSource, detectorTarget);
    });
    auto engine = co_await withLoadSentence(
        kvt::Quomi::create(engineOut, std::nullopt, setup_.hub.toString()), speechLoadFailure);
    auto detector =
        co_await worker_->run([detectorTarget] { return std::make_shared<SpeechDetector>(detectorTarget); });
    if (withCleanup)
        co_await loadCleanup();
    co_await throwIfCancelled();

    writeInstallation(path(recordFile), {engineOut, QString(), quomiEngine});
    ++generation_;
    checkedEngine_ = engineOut;
    quomi_ = std::move(engine);
    batch_.reset();
    vad_ = std::move(detector);
    whisper_.reset();
    speechFolder_ = engineOut;
    engine_ = quomiEngine;
    prepared_ = false;
    speechPrepared_ = false;
}

Task<void> LocalModels::importSpeech(QString folder)
{
    const std::shared_ptr<Impl> models = impl_;
    const Impl::Counted counted(models.get());
    const QDir chosen(folder);
    const QStringList& entries = WhisperRecognizer::requiredEntries();
    if (!std::ranges::all_of(entries, [&](const QString& entry) { return exists(chosen.filePath(entry)); })) {
        throw ZindleError(
            QStringLiteral("Choose a WhisperRunner model folder containing config.json, "
                           "model.safetensors, tokenizer.json and tokenizer_config.json, as its "
                           "publisher ships it. PyTorch and GGUF files cannot be loaded by this engine."));
    }
    AppPaths::createMissingFolders(models->setup_.modelsRoot);
    const QString copy =
        models->path(QStringLiteral("Imported-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    co_await models->worker_->run([folder, copy] { copyFolder(folder, copy); });
    std::shared_ptr<WhisperRecognizer> recognizer;
    try {
        recognizer = co_await models->worker_->run([copy] { return std::make_shared<WhisperRecognizer>(copy, copy); });
        writeInstallation(models->path(recordFile), {copy, copy, std::nullopt});
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(copy.toStdString(), ignored);
        throw;
    }
    ++models->generation_;
    models->whisper_ = std::move(recognizer);
    models->batch_.reset();
    models->quomi_.reset();
    models->engine_ = whisperEngine;
    models->prepared_ = false;
    models->speechPrepared_ = false;
    models->speechFolder_ = copy;
    models->importedTokenizerFolder_ = copy;
}

// ---- The manager: its own tasks hold the state, so that it may go while one of them is in flight.

LocalModels::LocalModels(LocalModelsSetup setup) : impl_(std::make_shared<Impl>(std::move(setup)))
{}

LocalModels::~LocalModels()
{
    impl_->preparation_.cancel();
    impl_->batchLoad_.cancel();
    impl_->cleanupLoad_.cancel();
}

bool LocalModels::isInstalled()
{
    return impl_->isInstalled();
}

bool LocalModels::hasCleanupModel() const
{
    return impl_->hasCleanupModel();
}

void LocalModels::releaseIfUnused()
{
    impl_->releaseIfUnused();
}

void LocalModels::setNotice(Notice notice)
{
    impl_->notice_ = std::move(notice);
}

} // namespace zindle
