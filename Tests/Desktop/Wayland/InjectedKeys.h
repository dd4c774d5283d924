#pragma once
// Keys pressed inside the compositor, as a keyboard would press them, through KWin's fake-input interface. Kernel
// key codes. Main thread.

#include <QString>

struct wl_display;
struct wl_registry;
struct org_kde_kwin_fake_input;

namespace zindle::testing {

namespace Evdev {
inline constexpr int enter = 28;
inline constexpr int leftControl = 29;
inline constexpr int leftAlt = 56;
inline constexpr int space = 57;
inline constexpr int rightControl = 97;
inline constexpr int digit1 = 2;
} // namespace Evdev

class InjectedKeys
{
public:
    InjectedKeys();
    ~InjectedKeys();
    InjectedKeys(const InjectedKeys&) = delete;
    InjectedKeys& operator=(const InjectedKeys&) = delete;

    // Empty when the compositor offers the interface.
    QString failure() const { return failure_; }

    void down(int key) { send(key, true); }
    void up(int key) { send(key, false); }

private:
    void send(int key, bool pressed);
    static void announce(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    org_kde_kwin_fake_input* input_ = nullptr;
    QString failure_;
};

} // namespace zindle::testing
