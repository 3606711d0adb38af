#pragma once

namespace pq {

// The photographs a run works on at once by default: the CPUs in this process's affinity mask
// (which taskset, cpusets and batch schedulers narrow), at least 1.
int DefaultJobCount();

// The most jobs a run accepts; more threads would only cost memory.
inline constexpr int kMostJobs = 256;

}  // namespace pq
