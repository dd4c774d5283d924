#pragma once
// Transforms: a user's named instruction that a language model applies to a text, on this computer or in the cloud
// as the next dictation would run. A text selected in another app (Alt with 1, 2 or 3), the scratchpad or the
// transforms page's text is rewritten, and the result waits for review; a result that came from a selection can then
// replace it. Main thread only.

#include "AppStore/RewriteRoute.h"
#include "Cleanup/Prompts/CleanupOptions.h"
#include "Core/Personalization.h"
#include "Core/Published.h"
#include "Insertion/InsertionTarget.h"
#include "Support/Async/Task.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace zindle {

class RunningApps;
class TextInserter;

class Transforms : public QObject
{
public:
    // What the transforms need of their owner; each lives longer than the transforms.
    struct Services
    {
        // Reads the selection of the field in front, and puts a result in its place.
        TextInserter& inserter;
        RunningApps& apps;
        RewriteRoute rewrite;
        // The user's transforms and whether they are on.
        const Published<Personalization>& preferences;
        // Where a selection's capture and a result's insertion say what came of them.
        Published<QString>& message;
        // The window's page, and the window brought back, for the result's review.
        Published<QString>& section;
        std::function<void()> showWindow;
        // An insertion into the app in front runs; shared with the clipboard history's.
        Published<bool>& insertionBusy;
        // Whether a dictation runs; no transform starts meanwhile.
        std::function<bool()> dictationRuns;
        // Runs one of the owner's own tasks.
        std::function<void(Task<void>)> spawn;
    };

    explicit Transforms(Services services);
    Transforms(const Transforms&) = delete;
    Transforms& operator=(const Transforms&) = delete;

    // The transform that runs, and the outcome of the last one.
    Published<bool> transformBusy{false};
    Published<QString> transformSource;
    Published<QString> transformResult;
    Published<QString> transformError;
    Published<bool> showTransformReview{false};

    // Alt with 1, 2 or 3: transforms the selection of the focused field with that transform; false lets the key
    // through to the app.
    bool transformSelection(int index);
    // Outcome in the transform* properties; `destination` is the field a result may replace, absent from the pages.
    void runTransform(const TextTransform& transform, const QString& text, std::optional<InsertionTarget> destination);
    // Puts the reviewed result in place of the selection it came from.
    void applyTransformToOriginal();
    // The field of the last transform that came from a selection.
    const std::optional<InsertionTarget>& transformDestination() const { return transformDestination_; }

private:
    Task<void> transformCapturedSelection(TextTransform transform);
    Task<void> transformText(QString source, QString instructions, ProcessingMode route,
        std::optional<CloudProvider> provider, std::optional<CleanupTask> builtIn);
    Task<void> insertTransformResult(QString text, InsertionTarget destination);

    Services services_;
    std::optional<InsertionTarget> transformDestination_;
    bool selectionCaptureRunning_ = false;
};

} // namespace zindle
