#pragma once
// The processor cores that this process may run on: its affinity, as taskset, a container's cpuset or the desktop's
// scheduler leave it, not the machine's count. Compute threads are sized to it, so that a model confined to two
// cores runs two threads rather than one per core of the machine. Any thread.

namespace zindle {

// At least 1.
int usableCores();

} // namespace zindle
