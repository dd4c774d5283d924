#pragma once
// Which file in a folder the local cleanup runtime can load, so that callers outside the model layer can tell
// whether a folder holds a cleanup model without knowing its file format. Any thread; reads the folder's listing.

#include <QString>

#include <optional>

namespace zindle::LocalModelFiles {

// The cleanup model's file in `folder` (the first by name when there are several); nothing when there is none.
std::optional<QString> cleanupModelIn(const QString& folder);

} // namespace zindle::LocalModelFiles
