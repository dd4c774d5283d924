#pragma once
// How the X server repeats a held key: its delay and interval, and whether it repeats at all. On Wayland, Xwayland
// takes these from the compositor, so they are the desktop's own. Main thread (one connection, opened here).

#include <memory>
#include <optional>

namespace zindle {

class XConnection;

struct KeyRepeatSettings
{
    bool enabled = true;
    int delayMs = 0;
    int intervalMs = 0;
};

class X11KeyRepeat
{
public:
    // nullptr without an X display.
    static std::unique_ptr<X11KeyRepeat> create();
    ~X11KeyRepeat();

    // Read anew at each call, as the user may change them at any time; none once the server is gone.
    std::optional<KeyRepeatSettings> current() const;

private:
    explicit X11KeyRepeat(std::unique_ptr<XConnection> connection);

    std::unique_ptr<XConnection> connection_;
};

} // namespace zindle
