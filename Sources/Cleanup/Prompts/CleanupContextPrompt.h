#pragma once
// The part of a cleanup prompt that describes where the text goes: the destination app and its kind of writing,
// a rule for that kind, and the text before the cursor as reference. Pure; any thread.

#include "Cleanup/Prompts/CleanupOptions.h"

#include <optional>

namespace zindle::CleanupContextPrompt {

std::optional<QString> rule(AppWritingCategory category, DictationTone tone);
// A line break and the destination's lines, or "" when the options name no destination and no context.
QString suffix(const CleanupOptions& options);

} // namespace zindle::CleanupContextPrompt
