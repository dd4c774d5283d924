#pragma once
// What a person calls characters, and the text operations that must not depend on the user's locale. A
// "character" is an extended grapheme cluster: "é" written with a combining accent, a flag and a family emoji each
// count as one. Case changes use the root locale, so a Turkish locale never turns "I" into a dotless "ı". Any thread.

#include <QString>
#include <QStringList>

namespace zindle {

qsizetype characterCount(QStringView text);
// The first `count` characters, never splitting one.
QString leftCharacters(QStringView text, qsizetype count);
// The last `count` characters.
QString rightCharacters(QStringView text, qsizetype count);
// Where each character starts, as UTF-16 offsets, with the text's length at the end.
std::vector<qsizetype> characterBoundaries(QStringView text);

QString lowercased(QStringView text);
QString uppercased(QStringView text);
// The first character in upper case, the rest unchanged.
QString withCapitalFirst(QStringView text);

// Without Unicode white space and line breaks at either end.
QString trimmed(QStringView text);
bool isBlank(QStringView text);

// Whether `text` holds `search` as whole characters, ignoring case but not accents: both sides are compared in one
// normal form, so a letter written with a combining accent equals its precomposed form, and "e" is not found in
// "é". An empty search is found everywhere.
bool containsIgnoringCase(QStringView text, QStringView search);

// Unicode-aware comparison that ignores case and width, for sorting names the way people expect.
int compareForDisplay(QStringView left, QStringView right);

// How many UTF-8 bytes the text takes.
qsizetype utf8Length(QStringView text);
// The longest prefix that fits in `bytes` UTF-8 bytes, never splitting a character.
QString leftUtf8Bytes(QStringView text, qsizetype bytes);

} // namespace zindle
