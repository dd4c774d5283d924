#include "AppStore/AppStore.h"

#include "Storage/HistoryStore.h"

namespace zindle {

void AppStore::persistClipboard()
{
    if (!historyAvailable_) {
        // The unlock then keeps this list rather than the stored one.
        clipboardChangedWhileLocked_ = true;
        return;
    }
    try {
        historyStore_->save(librarySnapshot());
    } catch (const std::exception&) {
        message = QStringLiteral("Clipboard history is held in memory; it could not be saved to disk.");
    }
}

} // namespace zindle
