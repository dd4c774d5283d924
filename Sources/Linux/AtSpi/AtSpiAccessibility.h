#pragma once
// The desktop's accessibility trees through AT-SPI. Every libatspi call runs on one worker thread with a GLib main
// context of its own, bounded by a short time-out, so that a frozen app, or a question to our own windows, never
// stalls the main thread. The worker also listens for focus events, which are the only way AT-SPI tells which
// element has the focus. A listed terminal that shows no tree is presented through a stand-in of its window
// (TerminalStandIn). Main thread.

#include "Platform/Accessibility.h"
#include "Platform/RunningApps.h"

#include <memory>

namespace zindle {

struct AtSpiBus;

class AtSpiAccessibility final : public Accessibility
{
public:
    // `apps`, when given, names the terminals that show no tree; it must outlive this object.
    explicit AtSpiAccessibility(const RunningApps* apps = nullptr);
    ~AtSpiAccessibility() override;

    bool isAvailable() const override;
    Task<ElementRef> application(qint64 pid) override;
    Task<ElementRef> focusedElement() override;
    Task<bool> wake(qint64 pid) override;

private:
    void switchOnTrees();
    ElementRef terminalStandIn(qint64 pid) const;

    const RunningApps* apps_;
    std::shared_ptr<AtSpiBus> bus_;
    bool switchedOn_ = false;
};

} // namespace zindle
