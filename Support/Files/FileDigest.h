#pragma once
// The SHA-256 digest of a whole file, by which downloaded and prepared model files are checked. Any thread; blocking.

#include <QString>

#include <stop_token>

namespace zindle {

// The SHA-256 of a whole file as lower-case hexadecimal, read 4 MiB at a time. Throws FileFailure, and
// TaskCancelled when `stop` is requested.
QString fileSha256(const QString& path, const std::stop_token& stop = {});

} // namespace zindle
