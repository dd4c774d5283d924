#pragma once
// InferenceContext: values that an asynchronous piece of work binds for everything it awaits. Only the device on
// whose behalf inference runs lives here so far; a task binds it with
// `co_await InferenceContext::deviceId.bind(id, work())` and sessions read it with `co_await deviceId.get()`.
// Any thread that runs tasks.

#include "Support/Async/Task.h"

#include <QString>

#include <optional>

namespace kvt::InferenceContext {

inline const zindle::TaskLocal<std::optional<QString>> deviceId;

} // namespace kvt::InferenceContext
