// How many threads a pass may use: VIEWER_THREADS where it is set, else the CPUs this process may
// run on, as its affinity and its cgroup's CPU quota allow.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sv {

inline constexpr int mostThreads = 64;
// More threads than this gain nothing on any mesh measured, and only cost start-up and memory.
inline constexpr int mostDefaultThreads = 8;

// A whole number from 1 to mostThreads in plain decimal digits, no sign, space or leading zero;
// nullopt for anything else.
std::optional<int> parseThreadCount(std::string_view text);

// The CPUs a cgroup v2 cpu.max allows ("QUOTA PERIOD", in microseconds): the quota over the
// period, rounded up; nullopt for "max" (no quota) or text that is not of that form.
std::optional<int> quotaCpus(std::string_view cpuMax);

// The tightest quota on the way from the process's cgroup up to the hierarchy's root: cgroupFile is
// /proc/self/cgroup's text, root where the v2 hierarchy is mounted. nullopt where no quota applies.
std::optional<int> cgroupQuotaCpus(std::string_view cgroupFile, const std::string& root);
// The same in a cgroup v1 hierarchy, where the cpu controller's cpu.cfs_quota_us and
// cpu.cfs_period_us hold the two numbers (no quota: -1); cpuRoot is where that controller is mounted.
std::optional<int> cgroupV1QuotaCpus(std::string_view cgroupFile, const std::string& cpuRoot);

// The CPUs this process may run on (sched_getaffinity) and its quotas allow (cgroup v2 and v1); at
// least 1.
int availableCpus();

// VIEWER_THREADS's value, or where it is unset the available CPUs, at most mostDefaultThreads.
// A value that is set but not a thread count gives the default with error saying what is wrong,
// for the programs to refuse as a usage error.
struct ThreadChoice {
  int threads = 1;
  std::string error;  // empty when the count is good
};
ThreadChoice chosenThreads();

}  // namespace sv
