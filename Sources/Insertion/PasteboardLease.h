#pragma once
// Lends the clipboard to one paste: saves everything it holds, puts the text there, and later gives the user's
// contents back, unless somebody copied something meanwhile, which then stays. Main thread.

#include "Platform/Clipboard.h"

#include <memory>
#include <optional>

namespace zindle {

class PasteboardLease
{
public:
    // A lease with the text on the clipboard, or nothing with the clipboard's contents put back.
    static std::shared_ptr<PasteboardLease> make(const QString& text, Clipboard& clipboard);

    // Ends the lease; only the first call does anything. Returns the clipboard's change count after it gave the
    // saved contents back, or nothing when it left the clipboard alone.
    std::optional<quint64> finish();

    bool isFinished() const { return finished_; }

    PasteboardLease(Clipboard& clipboard, std::shared_ptr<const Clipboard::Contents> saved, quint64 changeCount)
        : clipboard_(clipboard), saved_(std::move(saved)), changeCount_(changeCount)
    {}

private:
    Clipboard& clipboard_;
    std::shared_ptr<const Clipboard::Contents> saved_;
    quint64 changeCount_;
    bool finished_ = false;
};

} // namespace zindle
