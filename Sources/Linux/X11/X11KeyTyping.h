#pragma once
// App control's keys through XTest: one chord (Tab, the arrows, Return…) or a text typed character by character,
// with a spare key code borrowed for characters outside the keyboard's layout and given back afterwards. XTest
// types into whichever window has the focus, so app control checks the focus before each call. The strokes are
// announced, so our own shortcut listener lets them pass. Main thread; the 25 ms between a key's press and release
// is awaited.

// Qt's headers before Xlib's, whose macros (None, KeyPress...) would break them; the clock is what the strokes await.
#include "Platform/KeyTyping.h"
#include "Support/Async/Clock.h"

#include "Linux/X11/XConnection.h"

#include <memory>

namespace zindle {

class X11KeyTyping final : public KeyTyping
{
public:
    // Nothing without XTest.
    static std::unique_ptr<X11KeyTyping> create();

    Task<bool> sendChord(AppCommandKeyChord chord) override;
    Task<bool> typeText(QString text) override;
    Task<bool> selectAddressBar() override;

private:
    explicit X11KeyTyping(std::unique_ptr<XConnection> connection) : connection_(std::move(connection)) {}
    // Presses and releases `keycode`, with Shift held when `shifted` and the other modifier, if any, held too.
    Task<bool> stroke(int keycode, bool shifted, unsigned long modifier = 0);

    std::unique_ptr<XConnection> connection_;
};

} // namespace zindle
