#include "Insertion/TextInserter.h"

#include "Platform/Clipboard.h"

using namespace std::chrono_literals;

namespace zindle {
namespace {

// The repeated warm-ups fall about 0.15 s, 0.5 s, 1.25 s, 2.25 s and 4.25 s after an app comes to the front.
std::vector<Clock::Duration> warmupDelays()
{
    return {150ms, 350ms, 750ms, 1000ms, 2000ms};
}

} // namespace

TextInserter::TextInserter(Services services) : services_(services), warmupScheduler_(warmupDelays())
{
    fetchWatch_ = QObject::connect(&services_.clipboard, &Clipboard::fetched, [this] {
        if (clipboardLease_) {
            ++fetchesSinceLease_;
            lastFetch_ = Clock::current().now();
        }
    });
}

TextInserter::~TextInserter()
{
    QObject::disconnect(fetchWatch_);
    finishPendingPaste();
    warmupScheduler_.cancelAll();
}

} // namespace zindle
