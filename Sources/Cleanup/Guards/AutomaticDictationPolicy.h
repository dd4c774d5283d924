#pragma once
// The per-dictation choice of how the text is finished: the rule-formatted text as it is, the on-device model, or
// the cloud. A sensitive text never goes to the cloud. Pure; any thread.

#include "Cleanup/Rules/SpeechFormatter.h"
#include "Core/RawValue.h"
#include "Core/WritingStyle.h"
#include "Support/Text/Pattern.h"

#include <optional>

namespace zindle {

namespace AutomaticDictationPolicy {

enum class Cleanup { rules, local, cloud };

struct Decision
{
    Cleanup cleanup = Cleanup::rules;
    QString reason;
    bool operator==(const Decision&) const = default;
};

struct Inputs
{
    QString raw;
    PreparedDictation prepared;
    DictationTone tone = DictationTone::normal;
    bool cloudAllowed = false;
    std::optional<bool> sensitive; // worked out from `raw` when absent
};

Decision decide(const Inputs& inputs);

// Passwords, keys, codes, card and medical details, private-key blocks, API tokens and social security numbers.
const Pattern& sensitiveContent();

} // namespace AutomaticDictationPolicy

template <>
struct RawValues<AutomaticDictationPolicy::Cleanup>
{
    static constexpr std::array cases{
        std::pair{AutomaticDictationPolicy::Cleanup::rules, u"rules"},
        std::pair{AutomaticDictationPolicy::Cleanup::local, u"local"},
        std::pair{AutomaticDictationPolicy::Cleanup::cloud, u"cloud"},
    };
};

} // namespace zindle
