#pragma once
// InferenceContext: values that an asynchronous piece of work binds for everything it awaits: the device on whose
// behalf inference runs, and the call group in force. A task binds the device with
// `co_await InferenceContext::deviceId.bind(id, work())` and sessions read it with `co_await deviceId.get()`; call
// groups are bound through withCallGroup. Bindings nest and end with their body. Any thread that runs tasks.

#include "Inference/CallGroup.h"

#include "Support/Async/Task.h"

#include <QString>

#include <memory>
#include <optional>

namespace kvt::InferenceContext {

inline const zindle::TaskLocal<std::optional<QString>> deviceId;
inline const zindle::TaskLocal<std::shared_ptr<InferenceCallGroup>> callGroup;

// Runs `body` in the call group already bound, or in a new anonymous one.
template <class R>
zindle::Task<R> withCallGroup(zindle::Task<R> body)
{
    if (co_await callGroup.get())
        co_return co_await std::move(body);
    co_return co_await callGroup.bind(std::make_shared<InferenceCallGroup>(), std::move(body));
}

// Runs `body` in the named group, which replaces any bound outside for the body's extent; without a name, as it is.
template <class R>
zindle::Task<R> withCallGroup(std::optional<QString> id, zindle::Task<R> body)
{
    if (!id)
        co_return co_await std::move(body);
    co_return co_await callGroup.bind(CallGroupRegistry::shared().group(*id), std::move(body));
}

// The next withCallGroup of that name starts a fresh group.
inline void endCallGroup(const QString& id)
{
    CallGroupRegistry::shared().end(id);
}

} // namespace kvt::InferenceContext
