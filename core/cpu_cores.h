// The processors this process may run on: what sizes its worker threads. Under a CPU affinity (taskset,
// a container's cpuset) that is fewer than the machine has.
#pragma once

namespace tvr {

// At least 1.
unsigned usable_cores();

} // namespace tvr
