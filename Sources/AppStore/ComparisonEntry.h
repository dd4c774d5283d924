#pragma once
// ComparisonEntry: the controller's side of the comparison lab. It makes the lab on first use and starts a
// comparison in one of three ways (a recording the user picks, the microphone, the built-in sample with a pause),
// each refused while a dictation or other work runs or a password field has the keyboard, and handed the cleanup
// prompts and provider keys of the moment. Main thread only.

#include "AppStore/FileChoice.h"
#include "AppStore/SessionLab.h"
#include "Core/Personalization.h"
#include "Core/ProcessingMode.h"
#include "Core/Published.h"
#include "Core/SessionPhase.h"
#include "Support/Async/Spawn.h"

#include <QObject>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zindle {

class ModelComparison;
class TextInserter;

class ComparisonEntry final : public SessionLab
{
public:
    // The provider keys unlocked now, each absent while locked or never saved.
    struct Keys
    {
        std::optional<QString> openRouter;
        std::optional<QString> openAI;
        std::optional<QString> elevenLabs;
        std::optional<QString> deepgram;
    };
    // The settings a comparison's cleanup follows, read when it starts.
    struct Settings
    {
        const Published<bool>& britishEnglish;
        const Published<Personalization>& preferences;
        const Published<ProcessingMode>& mode;
        const Published<bool>& automaticOfflineFallback;
        const Published<QString>& cleanupModel;
    };
    struct Services
    {
        TextInserter& inserter;
        Settings settings;
        // The dictation session's phase, and the status line.
        const Published<SessionPhase>& phase;
        Published<QString>& message;
        // Other work holds the app: an install, a summary, a transform, an insertion, a keyring request or a speed
        // check.
        std::function<bool()> busy;
        // The dictionary's words, then the lines of the free vocabulary.
        std::function<QString()> vocabulary;
        // The window's open panel, once it is installed.
        const ChooseFile& chooseFile;
        // Makes the lab; without it there is none.
        std::function<std::unique_ptr<ModelComparison>()> makeComparison;
        std::function<Keys()> keys;
        // A copy of one of the built-in recordings, or nothing when it cannot be had.
        std::function<std::optional<QString>(const QString& name)> sampleFile;
        // Spawns one of the store's own tasks.
        std::function<Spawned<void>(Task<void>)> spawn;
    };

    explicit ComparisonEntry(Services services);
    ~ComparisonEntry() override;
    ComparisonEntry(const ComparisonEntry&) = delete;
    ComparisonEntry& operator=(const ComparisonEntry&) = delete;

    // The lab, made on first use; absent when the program gives none.
    ModelComparison* comparison() override;
    // The lab if it was made; this never makes it.
    ModelComparison* made() const override { return comparison_.get(); }
    // Asks for a recording, then compares it.
    void importComparison();
    // Compares a recording file, or records one for the lab when none is given.
    void startComparison(std::optional<QString> file);
    // Compares the built-in recording with a pause.
    void startPauseSample();
    // A comparison started, waiting for the focus check before the lab records.
    bool starting() const override { return start_ && !start_.isDone(); }
    // The shortcut that started a lab recording was let go: the lab finishes it, or never begins it.
    void shortcutReleased() override;
    void startRecording() override { startComparison(std::nullopt); }

private:
    bool refuses() const;

    // Gone with the entry: a start that waited asks it whether the entry still exists.
    QObject alive_;
    Services services_;
    std::unique_ptr<ModelComparison> comparison_;
    Spawned<void> start_;
};

} // namespace zindle
