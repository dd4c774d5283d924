/*
 * Keeps the process-wide map from identifiers to shared call groups, and lets each group admit a
 * usage counter once.
 */
#include "Inference/CallGroup.h"

namespace kvt {

bool InferenceCallGroup::claim(std::uint64_t counter)
{
    std::lock_guard lock(mutex_);
    return counted_.insert(counter).second;
}

CallGroupRegistry& CallGroupRegistry::shared()
{
    // Allocated once and not deleted, so calls during static destruction still find a live
    // registry.
    static auto* registry = new CallGroupRegistry;
    return *registry;
}

std::shared_ptr<InferenceCallGroup> CallGroupRegistry::group(const QString& id)
{
    std::lock_guard lock(mutex_);
    auto& group = groups_[id];
    if (!group)
        group = std::make_shared<InferenceCallGroup>();
    return group;
}

void CallGroupRegistry::end(const QString& id)
{
    std::lock_guard lock(mutex_);
    groups_.erase(id);
}

} // namespace kvt

extern "C" void kvt_call_group_end(const char* id)
{
    if (id)
        kvt::CallGroupRegistry::shared().end(QString::fromUtf8(id));
}
