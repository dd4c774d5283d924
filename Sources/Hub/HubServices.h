#pragma once
// What the hub needs besides the controller's state: the screens and pointer, the voice levels, and the clipboard
// actions of the app, which ZindleApp joins to the controller's. Main thread.

#include "Core/ClipboardEntry.h"

#include <QString>

#include <functional>

namespace zindle {

class FileDumpStore;
class Screens;
class WaveformSignal;

struct HubServices
{
    Screens& screens;
    const WaveformSignal& waveform;
    // Copies the text as the app's own copy does, and answers whether the clipboard now holds it.
    std::function<bool(const QString&)> copy;
    // Puts an entry of the clipboard history into the focused field.
    std::function<void(const ClipboardEntry&)> insertClipboard;
    // The process's file dump, which the file-dump popup shows; without one that control opens nothing.
    FileDumpStore* fileDump = nullptr;
};

} // namespace zindle
