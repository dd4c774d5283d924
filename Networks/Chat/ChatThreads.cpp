#include "Networks/Chat/ChatThreads.h"

#include <cstdlib>

#include <unistd.h>

namespace zindle {

void waitPassivelyBetweenModelCalls(char** argv)
{
    if (std::getenv("OMP_WAIT_POLICY"))
        return;
    setenv("OMP_WAIT_POLICY", "passive", 1);
    // The process keeps its id, its open files and its place in the session; only its libraries load again.
    execv("/proc/self/exe", argv);
}

} // namespace zindle
