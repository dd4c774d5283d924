#pragma once
// The cleaning of one dictation, from its recognised words to the text to deliver: the rules format the words, the
// session's route picks who cleans them (the rules, this computer or the cloud) as the guards' policy says, and every
// output passes the same checks before it may replace the formatted words. A cleanup that fails or is refused never
// fails the dictation: the formatted words are delivered with a notice that says why. Main thread only.

#include "Cleanup/Cloud/CloudCleanupHealth.h"
#include "Cleanup/Cloud/CloudProvider.h"
#include "Cleanup/Prompts/CleanupOptions.h"
#include "Cleanup/Prompts/LocalCleanupRequest.h"
#include "Core/ProcessingMode.h"
#include "Core/WritingStyle.h"
#include "Support/Async/Task.h"

#include <QString>

#include <memory>
#include <optional>

namespace zindle {

class EarlyCloudCleanup;

// What the session hands the cleaning when it starts.
struct DictationCleanupContext
{
    // The transcript: the words as recognised, and sanitised.
    QString raw;
    QString sanitised;
    bool backtrack = true;
    bool lists = true;
    DictationTone tone = DictationTone::normal;
    // The session's route at release, and whether the automatic route picks the cleanup for each dictation.
    ProcessingMode mode = ProcessingMode::local;
    bool automaticRouting = false;
    // The automatic route may fall back to the cloud.
    bool automaticOfflineFallback = false;
    // An onboarding practice, which the cloud serves whatever the controller's mode.
    bool practice = false;
    std::optional<CloudProvider> cloud;
    // The cleanup the cloud started at the stream's pauses; none without a stream.
    std::shared_ptr<EarlyCloudCleanup> early;
    CleanupOptions options;
    // The session's prompt, and its prompt for this computer's model.
    QString prompt;
    QString localPrompt;
    // The sentence for the user that the session holds so far.
    std::optional<QString> notice;
};

// What the cleaning asks of the controller as it goes, each time at the moment it asks.
class DictationCleanupHost
{
public:
    virtual ~DictationCleanupHost() = default;
    // Whether the session is still the current one.
    virtual bool current() const = 0;
    // Whether the controller's mode is the cloud's now.
    virtual bool cloudMode() const = 0;
    // No network can be used; for a practice, the network path alone counts.
    virtual bool offline() const = 0;
    virtual bool pathOffline() const = 0;
    virtual bool speechModelInstalled() const = 0;
    virtual bool cleanupModelInstalled() const = 0;
    // The session's route switched between the cloud and this computer; the hub shows it.
    virtual void route(ProcessingMode route) = 0;
    virtual CloudCleanupHealth& cloudHealth() = 0;
    // This computer's cleanup model's answer to `text` under `prompt`; throws its failure.
    virtual Task<QString> cleanLocally(QString text, QString prompt, LocalCleanupOptions options) = 0;
};

// What the cleaning gives back.
struct DictationCleanupOutcome
{
    QString text;
    // A model's cleanup was accepted, rather than the words kept as formatted.
    bool cleaned = false;
    // The session's sentence for the user after the cleaning, and how the words were cleaned.
    std::optional<QString> notice;
    QString routeNote;
    bool earlyResultUsed = false;
};

// The cleaned text and its outcome; nothing when the session ended meanwhile.
Task<std::optional<DictationCleanupOutcome>> cleanDictation(
    DictationCleanupContext context, DictationCleanupHost& host);

} // namespace zindle
