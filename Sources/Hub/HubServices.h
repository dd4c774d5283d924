#pragma once
// What the hub shows and drives of the app (HubSubjects), and what it needs besides: the screens and pointer, the
// voice levels, and the clipboard actions of the app, which ZindleApp joins to the controller's. Main thread.

#include "Core/ClipboardEntry.h"

#include <QString>

#include <functional>

namespace zindle {

class AppShared;
class DictationSession;
class FileDumpStore;
class NotesLibrary;
class Screens;
class WaveformSignal;

// The app's shared values and the session's state, the session that the strip's buttons start and finish, and the
// notes library, whose clipboard history the popup lists; each lives longer than the hub.
struct HubSubjects
{
    AppShared& app;
    DictationSession& session;
    NotesLibrary& library;
};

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
