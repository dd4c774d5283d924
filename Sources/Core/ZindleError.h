#pragma once
// The app's error: one finished sentence for the user, shown unchanged (sometimes after a caller's prefix) wherever
// a failure reaches the screen. Every part of the app throws it for failures of its own. Any thread.

#include "Support/Async/Failure.h"

namespace zindle {

class ZindleError : public Failure
{
public:
    using Failure::Failure;
};

} // namespace zindle
