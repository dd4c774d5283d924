#pragma once
// What the three streaming runs share: the socket is closed on every way out of a run, cancellation included, and
// the sender and the receiver race as one group, the first to end deciding and the other cancelled and joined
// before the run goes on. The two runs that commit their own segments also share the sender's loop. Main thread.

#include "Core/ZindleError.h"
#include "Speech/Streaming/SpeechSocket.h"
#include "Speech/Streaming/StreamingAudio.h"
#include "Support/Async/Group.h"

#include <QString>

#include <memory>

namespace zindle {

class ClosingSocket
{
public:
    explicit ClosingSocket(std::shared_ptr<SpeechSocket> socket) : socket_(std::move(socket)) {}
    ~ClosingSocket() { socket_->close(); }
    ClosingSocket(const ClosingSocket&) = delete;
    ClosingSocket& operator=(const ClosingSocket&) = delete;

private:
    std::shared_ptr<SpeechSocket> socket_;
};

// The text of whichever task ends first, or its error.
inline Task<QString> firstText(Task<QString> sender, Task<QString> receiver)
{
    auto first = co_await firstOf(std::move(sender), std::move(receiver));
    co_return std::visit([](QString& text) { return std::move(text); }, first);
}

// The run's text; when the run fails (not by cancellation) while `words` gives some, the failure carries them.
inline Task<QString> keepingWords(Task<QString> run, std::function<QString()> words)
{
    try {
        co_return co_await std::move(run);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        const QString kept = words();
        if (kept.trimmed().isEmpty())
            throw;
        throw StreamEndedEarly(sentenceOf(std::current_exception()), kept);
    }
}

// Hands every chunk to the sender, then has it send what remains and its last commit. `lastCommitSent` tells the
// transcript so and returns its text if every commit is already answered; if not, the receiver has `finalTimeout`
// to win the race before the run fails with `unfinished`.
template <typename Sender>
Task<QString> streamAudio(Sender sender, std::shared_ptr<AudioChunks> chunks,
    std::function<std::optional<QString>()> lastCommitSent, Clock::Duration finalTimeout, QString unfinished)
{
    while (std::optional<std::vector<float>> chunk = co_await chunks->receive()) {
        co_await throwIfCancelled();
        co_await sender.take(std::move(*chunk));
    }
    co_await throwIfCancelled();
    co_await sender.finish();
    if (std::optional<QString> text = lastCommitSent())
        co_return *text;
    co_await sleepFor(finalTimeout);
    throw ZindleError(unfinished);
}

} // namespace zindle
