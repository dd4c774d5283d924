#pragma once
// What every transcript passes through first: bracketed non-speech captions ("(coughs)", "[music]") and hesitation
// sounds (um, uh, er, hmm) removed, and a model's cleanup answer tidied against the text it was given. Pure
// functions; any thread.

#include <QString>

namespace zindle::SpeechSanitizer {

// The text without captions and fillers; "" when nothing but them was said.
QString clean(QStringView text);
// A model's answer, sanitised, without a trailing aside in parentheses that it copied from `source`.
QString cleanedOutput(QStringView output, QStringView source);

} // namespace zindle::SpeechSanitizer
