#pragma once
// RewriteRoute: how a language model rewrites a text (a transform, a project's summary) as the next dictation would
// run: on this computer with the cleanup model, or through the next dictation's cloud client. Main thread only.

#include "Cleanup/Cloud/CloudProvider.h"
#include "Core/ProcessingMode.h"

#include <functional>
#include <optional>

namespace zindle {

class LocalModelsAccess;

struct RewriteRoute
{
    LocalModelsAccess& local;
    // The next dictation's processing.
    std::function<ProcessingMode()> mode;
    // Whether the local cleanup model is installed.
    std::function<bool()> cleanupInstalled;
    // The next dictation's cloud client; absent without a key or an account.
    std::function<std::optional<CloudProvider>()> cloud;
};

} // namespace zindle
