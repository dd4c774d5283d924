/*
 * Takes a transcript through sanitising, rule formatting and, where needed, the model, filling one
 * result whose later fields are worked out from the earlier ones.
 */
#include "Comparison/CleanupChain.h"

#include "Cleanup/Guards/CleanupRejection.h"
#include "Cleanup/Rules/SpeechSanitizer.h"

namespace zindle {

Task<CleanedTranscript> CleanupChain::clean(
    QString transcript, SpeechFormatter::Switches switches, ModelCall model, Screen screen)
{
    CleanedTranscript result;
    result.sanitized = SpeechSanitizer::clean(transcript);
    if (screen)
        screen(result.sanitized);
    result.prepared = SpeechFormatter::prepare(result.sanitized, switches);
    QString candidate = result.prepared.text;
    if (!result.sanitized.isEmpty() && !result.prepared.complete) {
        candidate = co_await model(result.prepared.text);
        result.modelCalled = true;
    }
    result.text = SpeechSanitizer::clean(candidate);
    if (!result.sanitized.isEmpty()) {
        // This check runs even when no model was called; the final text is measured against the
        // rules' text, which replaces it on refusal.
        result.rejection = CleanupPolicy::rejection(result.prepared.text, result.text);
        if (result.rejection)
            result.text = result.prepared.text;
    }
    co_return result;
}

} // namespace zindle
