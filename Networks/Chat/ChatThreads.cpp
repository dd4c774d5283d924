#include "Networks/Chat/ChatThreads.h"

#include <climits>
#include <cstdlib>

#include <unistd.h>

namespace zindle {

void waitPassivelyBetweenModelCalls(char** argv)
{
    if (std::getenv("OMP_WAIT_POLICY"))
        return;
    setenv("OMP_WAIT_POLICY", "passive", 1);
    // The process keeps its id, its open files and its place in the session; only its libraries load again. The
    // program's own file, not the kernel's link to it: the process takes its name from the file it runs, and would
    // be called "exe" in the system's process lists.
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    execv(path, argv);
}

} // namespace zindle
