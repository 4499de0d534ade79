// The thread count: the environment's setting, the affinity mask and the cgroup quota.
#include "driver/thread_count.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/errors.h"

namespace sv {

namespace {

// Plain decimal digits only: no sign, space, base prefix or leading zero.
std::optional<long long> wholeNumber(std::string_view text) {
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  long long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

int affinityCpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<int> parseThreadCount(std::string_view text) {
  const std::optional<long long> value = wholeNumber(text);
  if (!value || *value < 1 || *value > mostThreads) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<int> quotaCpus(std::string_view cpuMax) {
  while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' ')) cpuMax.remove_suffix(1);
  const auto space = cpuMax.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::optional<long long> quota = wholeNumber(cpuMax.substr(0, space));
  const std::optional<long long> period = wholeNumber(cpuMax.substr(space + 1));
  if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt;
  const long long cpus = (*quota + *period - 1) / *period;
  return static_cast<int>(std::min<long long>(cpus, 1 << 20));
}

namespace {

// The cgroup path of /proc/self/cgroup's line ("ID:CONTROLLERS:PATH") whose controllers are
// wanted; nullopt for none, or a path that is not absolute or climbs out.
template <class Wanted>
std::optional<std::string> cgroupPath(std::string_view cgroupFile, Wanted wanted) {
  std::optional<std::string> path;
  while (!cgroupFile.empty()) {
    const auto end = cgroupFile.find('\n');
    const std::string_view line = cgroupFile.substr(0, end);
    const auto first = line.find(':'), second = line.find(':', first + 1);
    if (first != std::string_view::npos && second != std::string_view::npos &&
        wanted(line.substr(0, first), line.substr(first + 1, second - first - 1))) {
      path = std::string(line.substr(second + 1));
    }
    if (end == std::string_view::npos) break;
    cgroupFile.remove_prefix(end + 1);
  }
  if (!path || path->empty() || (*path)[0] != '/' || path->find("/..") != std::string::npos) return std::nullopt;
  return path;
}

// The tightest of the quotas read in the cgroup's folder under root and in each folder above it:
// a quota anywhere above the process's cgroup limits it too. (In a container the hierarchy's root
// is often the container's own cgroup, whatever the path says.)
template <class Quota>
std::optional<int> tightestQuota(const std::string& root, std::string path, Quota quota) {
  std::optional<int> tightest;
  for (;;) {
    if (const std::optional<int> cpus = quota(root + path + (path == "/" ? "" : "/"))) {
      tightest = tightest ? std::min(*tightest, *cpus) : *cpus;
    }
    if (path == "/") break;
    const auto slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return tightest;
}

}  // namespace

std::optional<int> cgroupQuotaCpus(std::string_view cgroupFile, const std::string& root) {
  const auto path = cgroupPath(
      cgroupFile, [](std::string_view id, std::string_view controllers) { return id == "0" && controllers.empty(); });
  if (!path) return std::nullopt;
  return tightestQuota(root, *path, [](const std::string& folder) { return quotaCpus(fileText(folder + "cpu.max")); });
}

std::optional<int> cgroupV1QuotaCpus(std::string_view cgroupFile, const std::string& cpuRoot) {
  const auto path = cgroupPath(cgroupFile, [](std::string_view, std::string_view controllers) {
    for (;;) {
      const auto comma = controllers.find(',');
      if (controllers.substr(0, comma) == "cpu") return true;
      if (comma == std::string_view::npos) return false;
      controllers.remove_prefix(comma + 1);
    }
  });
  if (!path) return std::nullopt;
  return tightestQuota(cpuRoot, *path, [](const std::string& folder) {
    // No quota is -1, which quotaCpus refuses as it refuses "max".
    std::string quota = fileText(folder + "cpu.cfs_quota_us"), period = fileText(folder + "cpu.cfs_period_us");
    while (!quota.empty() && quota.back() == '\n') quota.pop_back();
    return quotaCpus(quota + " " + period);
  });
}

int availableCpus() {
  int cpus = affinityCpus();
#if defined(__linux__)
  const std::string cgroups = fileText("/proc/self/cgroup");
  for (const std::optional<int> quota :
       {cgroupQuotaCpus(cgroups, "/sys/fs/cgroup"), cgroupV1QuotaCpus(cgroups, "/sys/fs/cgroup/cpu")}) {
    if (quota) cpus = std::min(cpus, *quota);
  }
#endif
  return std::max(cpus, 1);
}

ThreadChoice chosenThreads() {
  ThreadChoice choice{std::min(availableCpus(), mostDefaultThreads), ""};
  if (const char* text = std::getenv("VIEWER_THREADS")) {
    if (const std::optional<int> threads = parseThreadCount(text)) {
      choice.threads = *threads;
    } else {
      choice.error = "VIEWER_THREADS is \"" + printableText(text) + "\"; it takes a whole number from 1 to " +
                     std::to_string(mostThreads);
    }
  }
  return choice;
}

}  // namespace sv
