#pragma once
// The desktop's accessibility trees through AT-SPI. Every libatspi call runs on one worker thread with a GLib main
// context of its own, bounded by a short time-out, so that a frozen app, or a question to our own windows, never
// stalls the main thread. The worker also listens for focus events, which are the only way AT-SPI tells which
// element has the focus. Main thread.

#include "Platform/Accessibility.h"

#include <memory>

namespace zindle {

class AtSpiAccessibility final : public Accessibility
{
public:
    AtSpiAccessibility();
    ~AtSpiAccessibility() override;

    bool isAvailable() const override;
    Task<ElementRef> application(qint64 pid) override;
    Task<ElementRef> focusedElement() override;
    Task<bool> wake(qint64 pid) override;

    struct Bus;

private:
    void switchOnTrees();

    std::shared_ptr<Bus> bus_;
    bool switchedOn_ = false;
};

} // namespace zindle
