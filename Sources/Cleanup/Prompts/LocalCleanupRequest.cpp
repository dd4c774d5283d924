/*
 * Turns a prompt and a text into one model request, moving the part of a local prompt that changes
 * with each dictation out of the instructions and in front of the transcript.
 */
#include "Cleanup/Prompts/LocalCleanupRequest.h"

#include "Cleanup/Prompts/CleanupPolicy.h"

#include <algorithm>

namespace zindle {

LocalCleanupRequest localCleanupRequest(const QString& text, const QString& prompt, LocalCleanupOptions options)
{
    LocalCleanupRequest request;
    if (options.editing) {
        const LocalPromptParts parts = splitLocalPrompt(prompt);
        request.instructions = parts.rules;
        request.examples = EditingDemonstrations::messages(options.backtrack, options.lists);
        request.text = EditingDemonstrations::transcriptTurn(text);
        if (!parts.request.isEmpty())
            request.text = parts.request + QStringLiteral("\n\n") + request.text;
    } else {
        request.instructions = prompt;
        request.text = text;
    }
    // Counts the text alone, without the vocabulary or heading: "Hello." is 6 bytes and gets 128.
    request.maximumTokens = int(std::clamp<qsizetype>(text.toUtf8().size(), 128, 4096));
    return request;
}

// This prompt has no vocabulary heading, so the request's turn holds only the transcript.
LocalCleanupRequest localWarmUpRequest()
{
    return localCleanupRequest(
        QStringLiteral("Hello."), localFixedRules({.british = true, .backtrack = true, .lists = true}), {});
}

} // namespace zindle
