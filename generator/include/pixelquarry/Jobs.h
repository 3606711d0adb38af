#pragma once

namespace pq {

// How many photographs a run works on at once when nobody says otherwise: the number of CPUs
// this process may run on (its affinity mask, which taskset, cgroups' cpusets and batch
// schedulers narrow), at least 1.
int DefaultJobCount();

// The most jobs a run accepts; more threads than this would only cost memory.
inline constexpr int kMostJobs = 256;

}  // namespace pq
