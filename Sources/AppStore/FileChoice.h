#pragma once
// FileChoice: what an open or save panel asks, which the window installs in the store as its chooseFile: the chosen
// file or folder, or nothing when the user cancelled.

#include "Support/Async/Task.h"

#include <QString>

#include <functional>
#include <optional>

namespace zindle {

struct FileChoice
{
    QString title;
    QString message;
    bool folders = false; // folders are chosen, not files
    bool audio = false; // only audio files can be chosen
    std::optional<QString> saveAs; // a save panel that proposes this file name, in place of an open panel
};

// Must not spin an event loop of its own.
using ChooseFile = std::function<Task<std::optional<QString>>(FileChoice)>;

} // namespace zindle
