#pragma once
// Call groups: a piece of work that runs many predictions counts as one call for usage metering. Within one group
// each usage counter counts at most one call. Groups are anonymous, living for one asynchronous body, or named in a
// process-wide registry and ended explicitly, also from foreign code through `kvt_call_group_end`. Groups and the
// registry are safe to use from any thread.

#include "Inference/CallGroupEnd.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace kvt {

class InferenceCallGroup
{
public:
    // True the first time `counter` claims the group. Counters are named by a number of their own, never by an
    // address, which a later counter could reuse.
    bool claim(std::uint64_t counter);

private:
    std::mutex mutex_;
    std::set<std::uint64_t> counted_;
};

class CallGroupRegistry
{
public:
    static CallGroupRegistry& shared();

    // The group of that identifier, made on first use.
    std::shared_ptr<InferenceCallGroup> group(const QString& id);
    // Forgets the identifier; work still running with its group keeps counting against it.
    void end(const QString& id);

private:
    std::mutex mutex_;
    std::map<QString, std::shared_ptr<InferenceCallGroup>> groups_;
};

} // namespace kvt
