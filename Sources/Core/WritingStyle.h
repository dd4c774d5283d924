#pragma once
// The kinds of writing the user sets a style for, the styles, and the tone of a dictation. All are stored by case
// name. Any thread.

#include "Core/RawValue.h"

namespace zindle {

// How formally cleanup writes; the plain setting "dictationTone".
enum class DictationTone { casual, normal, formal };

// The style applied to a finished dictation, chosen per writing category.
enum class WritingStyle { formal, casual, veryCasual };

// The kind of app a dictation goes to, as the user's styles see it.
enum class WritingCategory { personal, work, email, other };

template <>
struct RawValues<DictationTone>
{
    static constexpr std::array cases{
        std::pair{DictationTone::casual, u"casual"},
        std::pair{DictationTone::normal, u"normal"},
        std::pair{DictationTone::formal, u"formal"},
    };
};

template <>
struct RawValues<WritingStyle>
{
    static constexpr std::array cases{
        std::pair{WritingStyle::formal, u"formal"},
        std::pair{WritingStyle::casual, u"casual"},
        std::pair{WritingStyle::veryCasual, u"veryCasual"},
    };
};

template <>
struct RawValues<WritingCategory>
{
    static constexpr std::array cases{
        std::pair{WritingCategory::personal, u"personal"},
        std::pair{WritingCategory::work, u"work"},
        std::pair{WritingCategory::email, u"email"},
        std::pair{WritingCategory::other, u"other"},
    };
};

} // namespace zindle
