// Feeds any text through the cleanup rules and guards that every dictation passes: the sanitiser, the rule-based
// formatter, the cleanup decision and the rejection check. None may crash or hang, whatever was transcribed.
// The first byte picks the switches, so that every rule is reached; the rest is the text, and its second half is
// also the candidate that the rejection check compares against the whole.

#include "Cleanup/Guards/AutomaticDictationPolicy.h"
#include "Cleanup/Guards/CleanupRejection.h"
#include "Cleanup/Rules/SpeechFormatter.h"
#include "Cleanup/Rules/SpeechSanitizer.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const QString sanitised = zindle::SpeechSanitizer::clean(text);
    const zindle::PreparedDictation prepared =
        zindle::SpeechFormatter::prepare(sanitised, {.backtrack = bool(flags & 1), .lists = bool(flags & 2)});
    zindle::AutomaticDictationPolicy::decide(
        {.raw = text, .prepared = prepared, .cloudAllowed = bool(flags & 4), .sensitive = std::nullopt});

    const QString candidate = text.mid(text.size() / 2);
    zindle::CleanupPolicy::rejection(prepared.text, candidate);
    zindle::CleanupPolicy::rejection(text, prepared.text);
    zindle::SpeechSanitizer::cleanedOutput(candidate, text);
    return 0;
}
