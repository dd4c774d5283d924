#pragma once
// The finishing task of one dictation, from the released key to the delivered, saved and measured text. Its stages
// run in this order: recognise, check, clean, deliver. Each stage first asks whether the session is still current,
// so a cancelled or replaced session changes nothing more. Main thread only.

#include "AppStore/AppStore.h"

namespace zindle {

// What the finishing task takes from the controller at release.
struct SessionSnapshot
{
    QUuid id;
    Clock::TimePoint releasedAt;
    std::optional<InsertionTarget> storedTarget;
    std::optional<InsertionTarget> capturedTarget;
    std::optional<QString> selectedText;
    ProcessingMode mode = ProcessingMode::local;
    std::optional<CloudProvider> cloud;
    CleanupOptions cleanupOptions;
    bool cleanup = true;
    Personalization preferences;
    QString bundleID;
    bool scratchpad = false;
    bool history = true;
    std::optional<QUuid> projectID;
    std::vector<float> samples;
    double duration = 0;
    // The live recogniser of a streaming session, and the cleanup started at its pauses.
    std::shared_ptr<StreamingSpeech> live;
    std::shared_ptr<EarlyCloudCleanup> early;
};

class DictationFinish
{
public:
    DictationFinish(AppStore& store, SessionSnapshot snapshot);

    Task<void> run();

private:
    struct Cleaned
    {
        QString text;
        QString notice;
        // The words edited a selection: the text is the selection changed, and the dictionary stays out of it.
        bool selectionEdit = false;
    };

    Task<std::optional<QString>> recognise();
    Task<QString> cloudTranscript();
    // False, with the session failed with `refusal`, for a text in a script that English dictation never yields.
    bool checkScript(const QString& text, const QString& refusal);
    Task<Cleaned> clean(QString raw);
    // The selection's new text, or nothing when the session failed.
    Task<std::optional<Cleaned>> editSelection(QString spoken);
    static const QString& selectionPrompt();
    Task<void> deliver(QString raw, Cleaned cleaned);
    bool current() const;

    AppStore& store_;
    SessionSnapshot snapshot_;
    std::stop_token token_;
};

} // namespace zindle
