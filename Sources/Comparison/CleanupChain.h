#pragma once
// The road from a recogniser's words to the text a comparison shows, as a dictation takes it: sanitise, format by
// the rules, let a model clean what the rules left unfinished, sanitise the answer, and keep the rule-formatted text
// when the answer changed the meaning. The model is a parameter, so every comparison and self-test walks the same
// road with its own cleanup. Main thread; the model call may await other threads.

#include "Cleanup/Rules/SpeechFormatter.h"
#include "Support/Async/Task.h"

#include <QString>

#include <functional>
#include <optional>

namespace zindle {

struct CleanedTranscript
{
    QString sanitized; // the words without captions and fillers
    PreparedDictation prepared; // the rules' text, and whether they finished the job
    QString text; // the final text
    std::optional<QString> rejection; // why the model's answer was refused; `text` is then the rules' text
    bool modelCalled = false;
};

namespace CleanupChain {

// Cleans the rule-formatted text; throws what the model throws.
using ModelCall = std::function<Task<QString>(QString formatted)>;
// Throws to refuse a sanitised transcript before it is formatted.
using Screen = std::function<void(const QString& sanitized)>;

// The model is asked only when the sanitised text is not empty and the rules did not finish it; the refusal check
// runs whenever the sanitised text is not empty.
Task<CleanedTranscript> clean(
    QString transcript, SpeechFormatter::Switches switches, ModelCall model, Screen screen = {});

} // namespace CleanupChain

} // namespace zindle
