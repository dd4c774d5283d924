#pragma once
// A disk as a test holds it, for a file that the store writes on a thread of its own: each write waits until the
// disk is let go, and fails once it is full. Shared with the writing thread, which may outlive the test's own members.

#include "Support/Files/FileWriter.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace zindle::testing {

class HeldDisk
{
public:
    FileWriter::WriteFile writer() const
    {
        return [state = state_](const QString& path, QByteArrayView data, FileMode mode) {
            ++state->begun;
            // Only a guard against a hung test: a write that the main thread waited for would be held here.
            state->opened.wait_for(std::chrono::seconds(20));
            if (state->full)
                throw FileFailure(QStringLiteral("Cannot write %1: No space left on device").arg(path));
            writeFileAtomically(path, data, mode);
            ++state->written;
        };
    }
    void letGo() const { state_->gate.set_value(); }
    // Runs `waitForWrites` on this thread while another lets the disk go, as a disk that frees up would.
    void letGoDuring(const std::function<void()>& waitForWrites) const
    {
        std::thread opener([this] { letGo(); });
        waitForWrites();
        opener.join();
    }
    void fill() const { state_->full = true; }
    int begun() const { return state_->begun; }
    int written() const { return state_->written; }

private:
    struct State
    {
        std::promise<void> gate;
        std::shared_future<void> opened = gate.get_future().share();
        std::atomic<int> begun = 0;
        std::atomic<int> written = 0;
        std::atomic<bool> full = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace zindle::testing
