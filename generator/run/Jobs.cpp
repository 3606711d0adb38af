#include "pixelquarry/Jobs.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>

namespace pq {

int DefaultJobCount() {
    // Start with room for 1024 CPUs and grow the set while the kernel says it is too small.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) return 1;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int result = ::sched_getaffinity(0, size, set);
        const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (result == 0) return std::clamp(count, 1, kMostJobs);
        if (errno != EINVAL) return 1;
    }
    return 1;
}

}  // namespace pq
