#pragma once
// What the three streaming runs share: the socket is closed on every way out of a run, cancellation included, and
// the sender and the receiver race as one group, the first to end deciding and the other cancelled and joined
// before the run goes on. Main thread.

#include "Speech/Streaming/SpeechSocket.h"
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

} // namespace zindle
