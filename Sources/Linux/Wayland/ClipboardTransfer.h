#pragma once
// What the Wayland clipboards share: another app's formats come in on pipes, which are read on a thread of their
// own, and what Zindle offers goes out on pipes too. Held formats are known by name at once and by their bytes once
// read; whoever asks for the bytes before then waits for them.

#include "Platform/Clipboard.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zindle {

namespace ClipboardTransfer {
// How long an app may leave a pipe silent before the rest of what it sends is given up: a save waits so long for
// each format, a paste's reader as long for what Zindle writes, and a text asked for on the main thread far less.
inline constexpr int readTimeoutMs = 500;
inline constexpr int writeTimeoutMs = 2000;
inline constexpr int textTimeoutMs = 100;

// The names of plain text, the first the one asked for.
extern const QStringList textTypes;

struct PipeReads
{
    std::vector<QByteArray> data;
    std::vector<bool> ended; // whether each pipe was read to its end

    bool complete() const
    {
        return std::ranges::all_of(ended, [](bool end) { return end; });
    }
};

// Reads every pipe to its end, all at once, until none has sent anything for `timeoutMs`; closes them. A pipe of
// -1 reads as empty.
PipeReads readPipes(const std::vector<int>& fds, int timeoutMs);
// Writes all of `data` and closes the pipe; gives up when the reader went away or read nothing for a while.
void writeAll(int fd, const QByteArray& data);
// Makes a write to a pipe whose reader went away fail on the calling thread, not end the program.
void ignoreBrokenPipes();
} // namespace ClipboardTransfer

// A clipboard's formats: their names at once, their bytes once they have been read, which may be later and on the
// transfer thread.
class HeldFormats final : public Clipboard::Contents
{
public:
    explicit HeldFormats(QStringList types) : types(std::move(types)) {}
    // Plain text under every name of it.
    explicit HeldFormats(const QByteArray& text);

    // The bytes of each format, in order, and whether each was read to its end.
    void fill(ClipboardTransfer::PipeReads reads);
    QByteArray bytesOf(const QString& type) const;
    // Once read, the formats that were read to their end, with their bytes: what can be given back as it was. Part
    // of an image, or nothing under a format's name, is not what was copied.
    std::shared_ptr<const HeldFormats> whole() const;

    const QStringList types;

private:
    // Waits until the formats are read.
    const ClipboardTransfer::PipeReads& reads() const;

    mutable std::mutex mutex_;
    mutable std::condition_variable filled_;
    std::optional<ClipboardTransfer::PipeReads> reads_;
};

} // namespace zindle
