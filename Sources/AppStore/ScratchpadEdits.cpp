#include "AppStore/AppStore.h"

namespace zindle {

void AppStore::noteScratchpadEdit()
{
    // Marked at the edit, so that a load or unlock that ends before the page's delayed save keeps the typing.
    if (!historyAvailable_)
        scratchpadChangedWhileLocked_ = true;
}

} // namespace zindle
