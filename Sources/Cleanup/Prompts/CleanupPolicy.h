#pragma once
// The instruction texts that steer cleanup by a language model: the fixed editing rules, the settings block of one
// dictation, the vocabulary block and the tone line, assembled into the cloud prompt, the plain prompt and the local
// prompt. The texts are the product's editing policy and are sent exactly as written here. Pure; any thread.

#include "Cleanup/Prompts/CleanupOptions.h"

#include <QString>

namespace zindle {

struct CleanupSwitches
{
    bool british = true;
    bool backtrack = true;
    bool lists = true;
};

namespace CleanupPolicy {

const QString& cloudFixedRules();
QString cloudSettings(CleanupSwitches switches);
// The fixed rules, the settings and the vocabulary: no tone and no destination.
QString prompt(QStringView vocabulary, CleanupSwitches switches);
QString cloudPrompt(const CleanupOptions& options);
QString toneLine(DictationTone tone);
// The plain prompt for the e-mail practice lesson: empty vocabulary, both switches on, and the e-mail layout rule.
QString emailLessonPrompt(bool british);

} // namespace CleanupPolicy

// The instructions for the on-device model, built from a dictation's options.
QString localCleanupPrompt(const CleanupOptions& options);
// The same rules and vocabulary without the tone line and the destination, as the comparison lab is given them.
QString localRulesPrompt(const CleanupOptions& options);
// The rules of the local prompt alone: they change only with the switches.
QString localFixedRules(CleanupSwitches switches);

// A local prompt in two: the rules, and this dictation's part from the vocabulary on (the vocabulary, the tone, the
// destination and the text before the cursor), which changes from one dictation to the next. The on-device model
// reads the example edits between the two, so that what it has evaluated of the rules and the examples serves every
// dictation. Any other prompt is all rules.
struct LocalPromptParts
{
    QString rules;
    QString request; // empty when the prompt has no such part
};
LocalPromptParts splitLocalPrompt(const QString& prompt);

} // namespace zindle
