#pragma once
// A picture of the screen put on the clipboard, which the screenshot command takes: ScreenGrab is what the command
// needs, QtScreenGrab does it through Qt's screens and clipboard; tests use their own. Main thread.

namespace zindle {

class ScreenGrab
{
public:
    enum class Outcome { copied, noImage, notEncoded, notCopied };

    virtual ~ScreenGrab() = default;
    // Grabs the primary screen and puts it on the clipboard as image/png, in one step.
    virtual Outcome copyPrimaryScreenToClipboard() = 0;
};

// ScreenGrab over Qt's screens and clipboard.
class QtScreenGrab final : public ScreenGrab
{
public:
    Outcome copyPrimaryScreenToClipboard() override;
};

} // namespace zindle
