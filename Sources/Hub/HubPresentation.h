#pragma once
// What the hub shows, as the controller and its layout decide it and the strip draws it: collapsed or opened out,
// which popup is open, the wing widths and the strip's height, whether a session or a notice is shown. The popup
// flags are published because opening a popup from the strip's buttons must lay the popup out. Main thread.

#include "Core/Published.h"

#include <QString>

#include <optional>

namespace zindle {

struct HubPresentation
{
    bool expanded = false;
    Published<bool> historyExpanded{false};
    Published<bool> filesExpanded{false};
    std::optional<int> hoveredControl; // 0 the clipboard control, 1 the file dump, 2 dictate
    double notchWidth = 0; // the housing's width when the hub sits at a notch
    double height = 32;
    double leftWidth = 0;
    double rightWidth = 0;
    double leftCapacity = 0; // room left of the housing that the strip panel reserves for the left wing
    bool active = false; // a session is shown
    bool waveform = false;
    std::optional<QString> feedback; // a tone name, a notice, "Try again" or "Command failed"
    bool mascotPeek = false;
};

} // namespace zindle
