#include "AppStore/NotesLibrary.h"

namespace zindle {

void NotesLibrary::noteScratchpadEdit()
{
    // Marked at the edit, so that a load or unlock that ends before the page's delayed save keeps the typing.
    if (!historyAvailable_)
        scratchpadChangedWhileLocked_ = true;
}

} // namespace zindle
