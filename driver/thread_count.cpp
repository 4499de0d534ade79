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

std::optional<int> cgroupQuotaCpus(std::string_view cgroupFile, const std::string& root) {
  // The v2 line is "0::PATH".
  std::string path;
  bool found = false;
  while (!cgroupFile.empty()) {
    const auto end = cgroupFile.find('\n');
    const std::string_view line = cgroupFile.substr(0, end);
    if (line.substr(0, 3) == "0::") {
      path = std::string(line.substr(3));
      found = true;
    }
    if (end == std::string_view::npos) break;
    cgroupFile.remove_prefix(end + 1);
  }
  if (!found || path.empty() || path[0] != '/' || path.find("/..") != std::string::npos) return std::nullopt;
  std::optional<int> tightest;
  // A quota anywhere above the process's cgroup limits it too.
  for (;;) {
    if (const std::optional<int> cpus = quotaCpus(fileText(root + path + (path == "/" ? "" : "/") + "cpu.max"))) {
      tightest = tightest ? std::min(*tightest, *cpus) : *cpus;
    }
    if (path == "/") break;
    const auto slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return tightest;
}

int availableCpus() {
  int cpus = affinityCpus();
#if defined(__linux__)
  if (const std::optional<int> quota = cgroupQuotaCpus(fileText("/proc/self/cgroup"), "/sys/fs/cgroup")) {
    cpus = std::min(cpus, *quota);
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
