#pragma once
// The paste shortcut typed through XTest: Ctrl+V, or Ctrl+Shift+V for a terminal. XTest types into whichever window
// has the focus and cannot aim at a process, so the keys go only while the target's process owns the active window,
// and only while that process runs: a stopped one would take them when it goes on, long after the paste.
// The keys are typed at a hand's pace by a thread of their own, so that the main thread goes on serving the
// clipboard meanwhile. The modifiers come from the keyboard's state as the server sees it, Caps Lock and Num Lock
// left out. Main thread.

// Qt's headers before Xlib's, whose macros (None, KeyPress...) would break them.
#include "Platform/PasteKeys.h"

#include "Linux/X11/XConnection.h"

#include <functional>
#include <memory>

namespace zindle {

class X11PasteKeys final : public PasteKeys
{
public:
    // `activePid` answers which process owns the active window. Nothing without XTest.
    static std::unique_ptr<X11PasteKeys> create(std::function<qint64()> activePid);
    ~X11PasteKeys() override; // types the keys still waiting first, so that no modifier stays down

    std::uint64_t modifierFlags() const override;
    bool sendPaste(const PasteTarget& target) override;

private:
    class Typist;

    X11PasteKeys(
        std::unique_ptr<XConnection> connection, std::unique_ptr<Typist> typist, std::function<qint64()> activePid);

    std::unique_ptr<XConnection> connection_;
    std::unique_ptr<Typist> typist_;
    std::function<qint64()> activePid_;
};

} // namespace zindle
