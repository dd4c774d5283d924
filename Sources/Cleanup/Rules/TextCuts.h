#pragma once
// Cutting a text to a number of UTF-16 units without splitting a character (a letter with its combining marks, an
// emoji), and taking out the angle brackets: what the prompts, the backend request and the cursor context use to
// bound outside text. Any thread.

#include <QString>

namespace zindle {

// At most `units` UTF-16 units from the start, cut before the character that holds unit `units`.
QString leadingUtf16(QStringView text, qsizetype units);
// At most `units` UTF-16 units from the end; a start inside a character moves to just after it.
QString trailingUtf16(QStringView text, qsizetype units);
// Outside text placed in a prompt's tagged block loses its "<" and ">", so that it cannot close the block.
QString withoutAngleBrackets(QStringView text);

} // namespace zindle
