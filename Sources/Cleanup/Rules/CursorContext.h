#pragma once
// The text just before the cursor in the destination field, bounded and cleaned, so that cleanup can see what the
// new words continue. Offsets and limits are UTF-16 units. Pure functions; any thread.

#include <QString>

#include <optional>

namespace zindle::CursorContext {

// The cleaned text of at most `limit` units before `cursor` in `text`; nothing when there is none worth reading.
std::optional<QString> before(QStringView text, qsizetype cursor, qsizetype limit);
// Cleans a piece of a field's text; `truncated` says it was cut from a longer text in the middle of a word.
std::optional<QString> trimmed(QStringView piece, bool truncated);

} // namespace zindle::CursorContext
