#pragma once
// Recognises a cleanup result that reads as an assistant's reply rather than the user's own words: an assistant's
// opening the user did not say, far more text than was spoken, or too little of the spoken content. Pure; any thread.

#include "Core/RawValue.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zindle {

namespace AnswerGuard {

enum class Reason { assistantOpening, tooLong, lowOverlap };

std::optional<Reason> reason(QStringView input, QStringView output);

// Lower-case words, split at everything but letters and apostrophes.
QStringList words(QStringView text);
// The words with "here's", "i'm", "can't" and their like written out.
QStringList expanded(QStringView text);
bool startsLikeAssistant(QStringView output, QStringView source);
QSet<QString> contentWords(QStringView text);

} // namespace AnswerGuard

template <>
struct RawValues<AnswerGuard::Reason>
{
    static constexpr std::array cases{
        std::pair{AnswerGuard::Reason::assistantOpening, u"assistant_opening"},
        std::pair{AnswerGuard::Reason::tooLong, u"too_long"},
        std::pair{AnswerGuard::Reason::lowOverlap, u"low_overlap"},
    };
};

} // namespace zindle
