#pragma once
// The process environment, read live at each call: the SDK's tunables and the host's identity come from it. Any
// thread; it never writes to the environment.

#include <QString>

#include <optional>

namespace kvt {

// The variable's value, with invalid UTF-8 replaced by U+FFFD; nothing when it is unset, the empty text when it is
// set to nothing.
std::optional<QString> environmentVariable(const QString& name);

} // namespace kvt
