#pragma once
// LocalModels: the one manager of the local model files and of the models loaded from them: the speech recogniser
// (the speech engine, the batch transducer or an imported Whisper model), the speech detector and the cleanup model.
// It installs the model pack (the speech engine as soon as its files are verified, so that an install whose cleanup
// model cannot be had still dictates, and a later install fetches only what is missing) and imports Whisper
// folders, keeps the record of the installed speech engine, loads
// models on demand, keeps them loaded while retention is asked for, shares one preparation and one load of each
// kind among the callers that overlap, and drops every model (handing the memory back to the system) as soon as
// nothing retains them and no counted operation is in flight.
//
// An actor confined to the thread that made it (the main thread): call every member there. Operations interleave at
// each co_await; loading, inference, hashing, copying and generation run on workers of its own, never on the caller's
// loop. The progress callback of install() may be called from any thread. The manager may be destroyed while a
// preparation or a load that it started for its callers is in flight: it cancels them, and they keep what they use
// until they end. A caller's own task must still end before the manager goes.

#include "Networks/Chat/ChatModel.h"
#include "Speech/Local/LocalModelsAccess.h"
#include "Support/Async/Spawn.h"
#include "Support/Async/Task.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zindle {

class EarlyTranscription;

// Where a manager finds its files and its hub.
struct LocalModelsSetup
{
    QString modelsRoot; // the data root's "Models" folder for the app
    std::optional<QString> cleanupModelFile; // a GGUF file to clean with instead of the pack's
    QString manifestPath; // the pack manifest among the program's data; empty: the program's own
    QString detectorSource; // the detector network that ships with the program; empty: the program's own
    QUrl hub; // the model hub's origin (the setting endpoint.modelHub)
};

class LocalModels final : public LocalModelsAccess
{
public:
    // The installed-engine record, "installed.json" in the models root.
    struct Installation
    {
        QString speechPath;
        QString tokenizerPath; // empty for the speech engine
        std::optional<QString> engine; // absent means "whisper"
    };

    // Figures of the pack as the pages show them, from the manifest and from what was measured.
    struct PackFigures
    {
        std::int64_t downloadBytes = 0;
        std::int64_t diskBytes = 0;
        std::int64_t memoryBytes = 0;
    };

    // Memory, for the comparison lab: what the chat runtime holds, and the process's VmRSS and VmHWM.
    struct MemoryFigures
    {
        std::int64_t cleanupModelBytes = 0;
        std::int64_t residentBytes = 0;
        std::int64_t peakResidentBytes = 0;
    };

    static inline const QString quomiEngine = QStringLiteral("quomi");
    static inline const QString parakeetEngine = QStringLiteral("parakeet110");
    static inline const QString whisperEngine = QStringLiteral("whisper");

    // Reads nothing and cannot fail; retention starts on.
    explicit LocalModels(LocalModelsSetup setup);
    ~LocalModels() override;
    LocalModels(const LocalModels&) = delete;
    LocalModels& operator=(const LocalModels&) = delete;

    // Files.
    const QString& modelRoot() const;
    const std::optional<QString>& cleanupOverride() const;
    // Whether the recorded speech engine's files exist; refreshes engine() and the folders it reads.
    bool isInstalled() override;
    // Whether the cleanup model's file exists.
    bool hasCleanupModel() const override;
    // An installed pack engine, the cleanup model and the detector.
    bool hasCompactPack() override;
    // "quomi", "parakeet110" or "whisper" (for any other recorded value too).
    const QString& engine() const override;
    QString speechName() const;
    PackFigures packFigures() const;
    // What an install would still download: the packs not in place, less the files and parts already on disk.
    std::int64_t bytesToDownload();
    MemoryFigures memoryFigures() const;
    // How the last cleanup's prompt met what the cleanup model had evaluated before it; nothing without the model.
    ChatPromptUse lastCleanupPromptUse() const;

    // Residency.
    bool retainModels() const;
    std::int64_t activeOperations() const;
    // 1 for a loaded speech recogniser, plus 1 for a loaded cleanup model; the detector does not count.
    int residentModelCount() const;
    void setRetainingModels(bool retain) override;
    void releaseIfUnused() override;
    void setNotice(Notice notice) override;
    // Stops retention and releases as soon as nothing is in flight.
    Task<void> releaseForComparison();

    // Preparation: loads and warms speech and the detector, or those and the cleanup model; prepare() does nothing
    // without the cleanup model.
    // Before its first load in a run, the prepared speech engine is checked against the record made with it: one
    // that does not match is prepared again from the speech weights, or removed when they are not whole, and the
    // notice says which.
    Task<void> prepareSpeechOnly() override;
    Task<void> prepare() override;

    // Work. Samples are 16 kHz mono. Each throws a ZindleError with the sentence to show. A dictation followed while
    // the key was held is finished from what `early` found at its pauses, when the speech engine transcribes it.
    Task<QString> transcribe(std::vector<float> samples, std::shared_ptr<EarlyTranscription> early = nullptr) override;
    // Follows a dictation as it is recorded, to transcribe it at its pauses (EarlyTranscription); nothing unless the
    // speech engine and the detector are loaded and installed.
    Task<std::shared_ptr<EarlyTranscription>> listen() override;
    // The unquantised transducer loaded afresh from the downloaded speech repository, for the comparison lab.
    Task<QString> transcribeBaseline(std::vector<float> samples);
    Task<bool> comparisonContainsSpeech(std::vector<float> samples);
    // The cleanup model's answer to `text` under `prompt`, asked as Cleanup's localCleanupRequest builds it.
    Task<QString> clean(QString text, QString prompt, LocalCleanupOptions options = {}) override;

    // Installation.
    Task<void> install(Progress progress) override;
    Task<void> importSpeech(QString folder) override;

private:
    class Impl;
    // The state, which the members above work on: shared with the manager's own tasks that nobody awaits (a
    // preparation, a load), which hold it until they end, so that the manager may go while one is in flight. The
    // destructor cancels them.
    std::shared_ptr<Impl> impl_;
};

} // namespace zindle
