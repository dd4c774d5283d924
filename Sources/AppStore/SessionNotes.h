#pragma once
// SessionNotes: what the dictation session asks of the notes library: to keep a delivered dictation's note, add to
// the scratchpad and the clipboard history, the project a note joins, and whether the notes wait for the keyring.
// Main thread only.

#include "Core/Transcript.h"
#include "Support/Async/Task.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace zindle {

struct ClipboardEntry;

class SessionNotes
{
public:
    virtual ~SessionNotes() = default;
    // Saves a delivered dictation at once, and writes it in the background; the task waits for the write and gives
    // the sentence of a failed or postponed one, if any. So does the text added to the scratchpad.
    virtual Task<std::optional<QString>> keepNote(const Transcript& note) = 0;
    virtual Task<std::optional<QString>> addToScratchpad(const QString& text) = 0;
    virtual void rememberClipboard(const ClipboardEntry& entry) = 0;
    // The project that a dictation's note joins.
    virtual std::optional<QUuid> activeProject() const = 0;
    // The notes stay locked until the keyring returns.
    virtual bool waitsForKeyring() const = 0;

protected:
    SessionNotes() = default;
};

} // namespace zindle
