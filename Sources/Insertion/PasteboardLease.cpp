/*
 * Uses the clipboard's change count to tell whether the lease's own text is still there when the
 * lease ends.
 */
#include "Insertion/PasteboardLease.h"

namespace zindle {

std::shared_ptr<PasteboardLease> PasteboardLease::make(const QString& text, Clipboard& clipboard)
{
    auto saved = clipboard.save();
    if (!clipboard.setText(text)) {
        clipboard.restore(saved);
        return nullptr;
    }
    // The count is read after the write; an earlier one would make finish() take the lease's own
    // text for a foreign copy.
    return std::make_shared<PasteboardLease>(clipboard, std::move(saved), clipboard.changeCount());
}

std::optional<quint64> PasteboardLease::finish()
{
    if (finished_)
        return std::nullopt;
    finished_ = true;
    if (clipboard_.changeCount() != changeCount_)
        return std::nullopt;
    clipboard_.restore(saved_);
    return clipboard_.changeCount();
}

} // namespace zindle
