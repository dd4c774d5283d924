#pragma once
// The text just before the caret, as cleanup sees it: bounded, with line breaks kept, control characters blanked,
// a word cut in half dropped, and nothing that reads as markup. Dictated words usually continue that text; cleanup
// and the first word's case depend on it. Pure functions; any thread.

#include <QString>

#include <optional>

namespace zindle::CursorContext {

// The context before `cursor` in a field's whole text, at most `limit` UTF-16 units long; nothing when there is no
// usable text there.
std::optional<QString> before(const QString& text, qsizetype cursor, qsizetype limit);

// Cleans a piece of text read before the caret; `truncated` says it was cut from a longer text, so that its first
// word may be partial.
std::optional<QString> trimmed(const QString& piece, bool truncated);

// At most `units` UTF-16 units from the end, never splitting a character.
QString suffixUtf16(const QString& text, qsizetype units);

} // namespace zindle::CursorContext
