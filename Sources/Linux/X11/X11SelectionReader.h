#pragma once
// Reads what another app holds in the CLIPBOARD selection on a thread of its own, through a connection and a window
// of its own, so that an owner that is slow or never answers holds up nobody: a read gives up once the owner has
// sent nothing for half a second, and whoever waits for an answer waits only as long as it chooses. Large data comes
// in pieces (the INCR transfer), each within the same limit. Never asks for a selection that this process owns: its
// own window would answer on the main thread, which may be the one waiting. Made and used on the main thread; the
// reads run on its worker, and the answers can be awaited on any thread.

// Qt's headers before Xlib's, whose macros (None, Bool...) would break them.
#include "Support/Async/SerialWorker.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zindle {

class X11SelectionReader
{
public:
    // Formats by the names a clipboard of Qt takes them in: plain text as "text/plain", in UTF-8.
    using Formats = std::vector<std::pair<QString, QByteArray>>;

    // What a read gives once the worker has it.
    template <class T>
    class Answer
    {
    public:
        void give(T value)
        {
            {
                const std::lock_guard lock(mutex_);
                value_ = std::move(value);
            }
            given_.notify_all();
        }
        // The answer if it comes within `limit`.
        std::optional<T> within(std::chrono::milliseconds limit) const
        {
            std::unique_lock lock(mutex_);
            given_.wait_for(lock, limit, [this] { return value_.has_value(); });
            return value_;
        }
        // The answer, however long the read takes; the read's own limit bounds the wait.
        T whenGiven() const
        {
            std::unique_lock lock(mutex_);
            given_.wait(lock, [this] { return value_.has_value(); });
            return *value_;
        }

    private:
        mutable std::mutex mutex_;
        mutable std::condition_variable given_;
        std::optional<T> value_;
    };

    X11SelectionReader();
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    // The plain text, empty when the owner has none or gives none.
    std::shared_ptr<const Answer<QString>> text();
    // The names of the formats (TARGETS) that the owner offers.
    std::shared_ptr<const Answer<QStringList>> targets();
    // Every format that the window `owner` gives, except those that say something about the selection rather than
    // hold it; a format that times out ends the read with those given before it, and a selection that has another
    // owner by the time the worker asks gives none. Returns once the server has handed the requests to the owner, or
    // after the limit, so that the caller may then take the selection.
    std::shared_ptr<const Answer<Formats>> formats(unsigned long owner);

private:
    class Session;

    std::shared_ptr<Session> session_;
    // Last, so that the reads still queued finish before the session goes.
    SerialWorker worker_{QStringLiteral("Selection reader")};
};

} // namespace zindle
