#pragma once
// What the controller asks of the local model manager: whether its models are installed, keeping them loaded or
// letting them go, warming them, running local transcription and cleanup, and installing or importing models. ZindleApp
// joins it to the manager; tests play it. Called on the main thread; the manager does its work on its own worker.

#include "Support/Async/Task.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zindle {

class EarlyTranscription;

class LocalModelsLink
{
public:
    virtual ~LocalModelsLink() = default;

    virtual bool isInstalled() const = 0;
    virtual bool cleanupInstalled() const = 0;
    virtual bool hasCompactPack() const = 0;
    // "quomi", "parakeet110" or "whisper".
    virtual QString engineID() const = 0;

    // Whether loaded models must stay loaded; releaseIfUnused drops them when nothing retains them and no local
    // work runs.
    virtual void setRetainModels(bool retain) = 0;
    virtual void releaseIfUnused() = 0;
    virtual Task<void> prepare() = 0;
    virtual Task<void> prepareSpeechOnly() = 0;

    // The text of 16 kHz mono samples, finished from what `early` (or none) found while they were recorded. Throws a
    // ZindleError with the sentence to show.
    virtual Task<QString> transcribe(std::vector<float> samples, std::shared_ptr<EarlyTranscription> early) = 0;
    // What follows a local dictation as it is recorded, to transcribe it at its pauses; none when the loaded models
    // cannot.
    virtual Task<std::shared_ptr<EarlyTranscription>> listen() = 0;
    // Which example turns a local cleanup adds: `editing` for a dictation to edit, `backtrack` for the examples that
    // resolve spoken corrections, `lists` for those that make lists.
    struct Cleanup
    {
        bool editing = true;
        bool backtrack = true;
        bool lists = true;
    };
    // The model's answer to `text` under `prompt`.
    virtual Task<QString> clean(QString text, QString prompt, Cleanup cleanup) = 0;

    // Downloads, verifies and installs the model pack; `progress` may be called on any thread. Imports the speech
    // model of a folder. Both throw a ZindleError with the sentence to show.
    using Progress = std::function<void(QString label, double fraction)>;
    virtual Task<void> install(Progress progress) = 0;
    virtual Task<void> importSpeech(QString folder) = 0;
};

} // namespace zindle
