#pragma once
// What the app asks of the local models: whether they are installed, keeping them loaded or letting them go,
// warming them, transcribing and cleaning on this computer, and installing the pack or importing a speech model.
// `LocalModels` is the one that does it; the controller's tests play it. Main thread; each throws a ZindleError with
// the sentence to show.

#include "Cleanup/Prompts/LocalCleanupRequest.h"
#include "Support/Async/Task.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zindle {

class EarlyTranscription;

class LocalModelsAccess
{
public:
    // label, fraction from 0 to 1; any thread.
    using Progress = std::function<void(QString label, double fraction)>;

    virtual ~LocalModelsAccess() = default;

    // Whether the recorded speech engine's files exist; refreshes engine().
    virtual bool isInstalled() = 0;
    virtual bool hasCleanupModel() const = 0;
    // An installed pack engine, the cleanup model and the detector.
    virtual bool hasCompactPack() = 0;
    // "quomi", "parakeet110" or "whisper".
    virtual const QString& engine() const = 0;

    // Whether loaded models must stay loaded; releaseIfUnused drops them when nothing retains them and no local work
    // runs.
    virtual void setRetainingModels(bool retain) = 0;
    virtual void releaseIfUnused() = 0;
    // Loads and warms speech and the detector, or those and the cleanup model.
    virtual Task<void> prepareSpeechOnly() = 0;
    virtual Task<void> prepare() = 0;

    // The text of 16 kHz mono samples, finished from what `early` (or none) found while they were recorded.
    virtual Task<QString> transcribe(std::vector<float> samples, std::shared_ptr<EarlyTranscription> early) = 0;
    // What follows a local dictation as it is recorded, to transcribe it at its pauses; none when the loaded models
    // cannot.
    virtual Task<std::shared_ptr<EarlyTranscription>> listen() = 0;
    // The cleanup model's answer to `text` under `prompt`, asked as `options` say (localCleanupRequest).
    virtual Task<QString> clean(QString text, QString prompt, LocalCleanupOptions options) = 0;

    // Where the manager says what it did to the models of its own accord, such as a damaged speech engine prepared
    // again; called on the main thread.
    using Notice = std::function<void(QString sentence)>;
    virtual void setNotice(Notice notice) = 0;

    // Downloads, verifies and installs the model pack; imports the speech model of a folder.
    virtual Task<void> install(Progress progress) = 0;
    virtual Task<void> importSpeech(QString folder) = 0;
};

} // namespace zindle
