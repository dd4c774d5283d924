/*
 * Finds which kernel key code gives a symbol, using the keymap that the compositor sends to a
 * Wayland client. connect() opens a connection of its own, binds the first seat announced and
 * takes its keyboard, whose keymap event ends in replaceKeymap(). Events are handled only inside
 * the roundtrips of connect() and keyFor(), so keymap_ changes at no other time. keyFor() first
 * takes in pending events, then searches the current keymap.
 */
#include "Linux/Wayland/WaylandKeymap.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace zindle {
namespace {

// Version 1 seats and their keyboards send no repeat_info, which is why the keyboard listener can
// leave that last handler null.
constexpr uint32_t seatVersion = 1;
// The kernel's codes are the keymap's less this.
constexpr int evdevOffset = 8;

} // namespace

struct WaylandKeymap::Listeners
{
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto* self = static_cast<WaylandKeymap*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_)
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, seatVersion));
    }
    static void globalRemoved(void*, wl_registry*, uint32_t) {}

    static void capabilities(void* data, wl_seat* seat, uint32_t capabilities)
    {
        // Static, because libwayland keeps the pointer to the listener and does not copy it.
        static const wl_keyboard_listener listener{&keymap, &enter, &leave, &key, &modifiers, nullptr};
        auto* self = static_cast<WaylandKeymap*>(data);
        // Capabilities may be announced again; the check on keyboard_ keeps the first keyboard
        // instead of creating another.
        if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !self->keyboard_) {
            self->keyboard_ = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(self->keyboard_, &listener, self);
        }
    }
    static void name(void*, wl_seat*, const char*) {}

    static void keymap(void* data, wl_keyboard*, uint32_t format, int fd, uint32_t size)
    {
        // The descriptor belongs to the receiver, so it is closed for a format that is not used as
        // well.
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1)
            static_cast<WaylandKeymap*>(data)->replaceKeymap(fd, size);
        ::close(fd);
    }
    static void enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
    static void leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
    static void key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
};

// Gives null unless a keymap has arrived. An early return destroys the half-made object, so the
// destructor checks each member before it frees it.
std::unique_ptr<WaylandKeymap> WaylandKeymap::connect()
{
    static const wl_registry_listener registryListener{&Listeners::global, &Listeners::globalRemoved};
    static const wl_seat_listener seatListener{&Listeners::capabilities, &Listeners::name};
    std::unique_ptr<WaylandKeymap> keymap(new WaylandKeymap);
    keymap->display_ = wl_display_connect(nullptr);
    if (!keymap->display_)
        return nullptr;
    keymap->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    keymap->registry_ = wl_display_get_registry(keymap->display_);
    wl_registry_add_listener(keymap->registry_, &registryListener, keymap.get());
    wl_display_roundtrip(keymap->display_);
    if (!keymap->seat_ || !keymap->context_)
        return nullptr;
    wl_seat_add_listener(keymap->seat_, &seatListener, keymap.get());
    // The capabilities, then the keymap that the new keyboard is sent.
    wl_display_roundtrip(keymap->display_);
    // The first of these roundtrips brings the capabilities, whose handler asks for the keyboard;
    // only the second is sure to bring that keyboard's keymap.
    wl_display_roundtrip(keymap->display_);
    return keymap->keymap_ ? std::move(keymap) : nullptr;
}

WaylandKeymap::~WaylandKeymap()
{
    if (keymap_)
        xkb_keymap_unref(keymap_);
    if (context_)
        xkb_context_unref(context_);
    if (keyboard_)
        wl_keyboard_destroy(keyboard_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (registry_)
        wl_registry_destroy(registry_);
    // Last, since the proxies above must be destroyed while their display still exists.
    if (display_)
        wl_display_disconnect(display_);
}

void WaylandKeymap::replaceKeymap(int fd, quint32 size)
{
    void* text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text == MAP_FAILED)
        return;
    // The size counts the closing NUL, which is not part of the text to parse; strnlen stops
    // there, or at the size if there is none.
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(context_, static_cast<const char*>(text),
        ::strnlen(static_cast<const char*>(text), size), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ::munmap(text, size);
    // A keymap that does not compile leaves the previous one in use.
    if (!keymap)
        return;
    if (keymap_)
        xkb_keymap_unref(keymap_);
    keymap_ = keymap;
}

std::optional<int> WaylandKeymap::keyFor(quint32 keysym)
{
    // A layout changed in the settings comes as a new keymap.
    if (wl_display_roundtrip(display_) < 0 || !keymap_)
        return std::nullopt;
    for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(keymap_); ++layout) {
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= xkb_keymap_max_keycode(keymap_); ++code) {
            const xkb_keysym_t* symbols = nullptr;
            // Level 0 is what a key gives without Shift or another modifier, so a symbol found
            // only on a higher level yields nullopt. Layouts are tried in order and the first
            // match wins. With v on keycode 55, the result is 55 - 8 = 47.
            const int count = xkb_keymap_key_get_syms_by_level(keymap_, code, layout, 0, &symbols);
            for (int index = 0; index < count; ++index) {
                if (symbols[index] == keysym)
                    return int(code) - evdevOffset;
            }
        }
    }
    return std::nullopt;
}

} // namespace zindle
