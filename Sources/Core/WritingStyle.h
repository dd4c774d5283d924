#pragma once
// The kinds of writing the user sets a style for, the styles, and the tone of a dictation, all stored by case name;
// and the rules that choose and apply a style. Any thread.

#include "Core/RawValue.h"

#include <QString>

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

// The category an app's bundle identifier belongs to by itself (the user may override it): chat apps are personal,
// team chat is work, mail apps are email, everything else other. Exact match, letter case included.
WritingCategory detectWritingCategory(QStringView bundleID);

// The style's own changes to a finished text: `casual` drops one final full stop (not from an ellipsis, a text of
// several lines, or one holding "http" or "@"); `veryCasual` also lower-cases everything but web and e-mail
// addresses; `formal` changes nothing.
QString applyWritingStyle(WritingStyle style, const QString& text);

// The tone as the app names it to the user: its stored name with a capital ("Formal").
QString toneName(DictationTone tone);

} // namespace zindle
