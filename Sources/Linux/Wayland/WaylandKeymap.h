#pragma once
// The keyboard's layout, as the compositor hands it to each client that asks for the keyboard, whether or not a
// window of its has the focus: which key gives a symbol. A connection of our own, which takes any newer layout from
// the compositor before each answer. Main thread.

#include <QtGlobal>

#include <memory>
#include <optional>

struct wl_display;
struct wl_keyboard;
struct wl_registry;
struct wl_seat;
struct xkb_context;
struct xkb_keymap;

namespace zindle {

class WaylandKeymap
{
public:
    // Nothing without a compositor or a keyboard on its seat.
    static std::unique_ptr<WaylandKeymap> connect();
    ~WaylandKeymap();
    WaylandKeymap(const WaylandKeymap&) = delete;
    WaylandKeymap& operator=(const WaylandKeymap&) = delete;

    // The kernel code of the key that gives `keysym` without a modifier, in the first of the layouts that has one;
    // nothing when none does.
    std::optional<int> keyFor(quint32 keysym);

private:
    struct Listeners;

    WaylandKeymap() = default;
    void replaceKeymap(int fd, quint32 size);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
};

} // namespace zindle
