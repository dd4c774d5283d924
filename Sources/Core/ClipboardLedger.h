#pragma once
// The rules of the clipboard history: which copied texts may enter it, how an entry is added (newest first, no
// text twice, three at most), and which entries go into the notes file. Pure functions; any thread.

#include "Core/ClipboardEntry.h"

#include <QStringList>

#include <vector>

namespace zindle::ClipboardLedger {

inline constexpr qsizetype historyLength = 3;
inline constexpr qsizetype largestTextUtf8Bytes = 64'000;

// Refuses blank text, text over 64,000 UTF-8 bytes, and clipboards whose types mark them as a password manager's
// or as concealed, transient or generated.
bool accepts(const QStringList& types, const QString& text);
// The entry first, then the other entries with a different text; three at most. A blank entry changes nothing.
std::vector<ClipboardEntry> inserting(const ClipboardEntry& entry, const std::vector<ClipboardEntry>& entries);
// The entries whose `persistent` is true or absent, in their order.
std::vector<ClipboardEntry> persisted(const std::vector<ClipboardEntry>& entries);

} // namespace zindle::ClipboardLedger
