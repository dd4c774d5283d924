#pragma once
// What this computer's cleanup model is asked. For a dictation, the rules and the example edits come first and stay
// the same from one dictation to the next, so that the model's cache keeps what it evaluated of them; this
// dictation's part of the instructions opens its own turn, before the transcript. Pure; any thread.

#include "Cleanup/Prompts/EditingDemonstrations.h"

#include <QString>

#include <vector>

namespace zindle {

// Which example turns a local cleanup adds, and whether the text is a dictation to edit.
struct LocalCleanupOptions
{
    bool editing = true; // add the example turns and the "Transcript to edit:" heading
    bool backtrack = true; // keep the examples that resolve spoken corrections
    bool lists = true; // keep the examples that make lists
};

struct LocalCleanupRequest
{
    QString instructions; // the system turn
    std::vector<EditingDemonstrations::Message> examples; // the turns before the request's own
    QString text; // the request's own turn
    int maximumTokens = 128;
};

// `text` cleaned under `prompt`: with `editing`, the local prompt's rules, the examples that the switches keep, and
// this dictation's part with the transcript; without, the prompt and the text as they are. The answer may be as long
// as the text's UTF-8 bytes, from 128 to 4,096 tokens.
LocalCleanupRequest localCleanupRequest(const QString& text, const QString& prompt, LocalCleanupOptions options);
// What warms the model for the dictations to come: the rules and example edits of a dictation with the usual
// switches.
LocalCleanupRequest localWarmUpRequest();

} // namespace zindle
