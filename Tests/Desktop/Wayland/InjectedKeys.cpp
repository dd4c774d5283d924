/*
 * Opens a Wayland connection of its own, binds the compositor's fake-input global on it and sends
 * key presses and releases through that. The constructor does the whole setup; where it finds no
 * display or no such global, it leaves the reason in failure_ and input_ null, and send then does
 * nothing.
 */
#include "InjectedKeys.h"

#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <cstring>

namespace zindle::testing {
namespace {

// The protocol has its keyboard_key request from version 4 on, so an older global is passed over
// as if absent.
constexpr uint32_t keyboardVersion = 4;

void forget(void*, wl_registry*, uint32_t)
{}

} // namespace

void InjectedKeys::announce(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* self = static_cast<InjectedKeys*>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= keyboardVersion)
        self->input_ = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, keyboardVersion));
}

InjectedKeys::InjectedKeys()
{
    // Static because libwayland keeps the pointer to the listener, not a copy.
    static const wl_registry_listener listener{&InjectedKeys::announce, &forget};
    display_ = wl_display_connect(nullptr);
    if (!display_) {
        failure_ = QStringLiteral("no Wayland display");
        return;
    }
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // Waits until the registry's first globals have gone through announce, without which input_
    // would still be null below.
    wl_display_roundtrip(display_);
    if (!input_) {
        failure_ = QStringLiteral("the compositor offers no fake input");
        return;
    }
    org_kde_kwin_fake_input_authenticate(input_, "Zindle tests", "pressing keys in a test session");
    wl_display_roundtrip(display_);
}

InjectedKeys::~InjectedKeys()
{
    if (input_)
        org_kde_kwin_fake_input_destroy(input_);
    // Proxies go before the connection they belong to.
    if (registry_)
        wl_registry_destroy(registry_);
    if (display_)
        wl_display_disconnect(display_);
}

void InjectedKeys::send(int key, bool pressed)
{
    if (!input_)
        return;
    org_kde_kwin_fake_input_keyboard_key(input_, uint32_t(key), pressed ? 1 : 0);
    // Flushes the request and waits for the compositor to process it before the next key.
    wl_display_roundtrip(display_);
}

} // namespace zindle::testing
