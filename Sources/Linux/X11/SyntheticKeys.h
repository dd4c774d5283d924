#pragma once
// The keys that this process types through XTest (the paste shortcut), so that the keyboard tap can tell them from
// the user's: they come back to it as raw events from the XTest device, like the keys of any other XTest client.
// Whoever types announces the strokes first; the tap claims each one as it reads it back. An announced stroke that
// never comes back (no tap runs, the server refused it) is forgotten after a second. Any thread.

#include <span>

namespace zindle::SyntheticKeys {

struct Stroke
{
    int keycode = 0; // X keycode
    bool press = true;
};

void announce(std::span<const Stroke> strokes);
// True when a stroke like this one was announced and not claimed yet; it is then claimed.
bool claim(int keycode, bool press);

} // namespace zindle::SyntheticKeys
