// Threads change no output: both programs, frame by frame, with one thread, two, three and sixteen,
// on a mesh large enough to be worked in parts, and on the shipped teapot, whose next frame's list
// workers work out while a frame is drawn (keys that change what it was made for included). The
// thread count: VIEWER_THREADS, and the default on the CPUs a process may use.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/program.h"
#include "driver/thread_count.h"
#include "driver/worker_pool.h"
#include "programs/variants.h"
#include "tools/key_list.h"
#include "tools/teapot/teapot_tessellation.h"

namespace {

constexpr int frames = 100;

// The teapot at 16 steps a patch side (16 256 faces), written once for the whole test program.
const std::string& largeTeapot() {
  static const std::string path = [] {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("threads_test-" + std::to_string(::getpid()) + ".plg");
    const sv::TeapotPatches patches = sv::readTeapotPatches(VIEWER_SOURCE_DIR "/tools/data/teapot-patches.txt");
    std::ofstream(file, std::ios::binary) << sv::formatPlg(sv::tessellateTeapot(patches, 16), "teapot");
    return file.string();
  }();
  return path;
}

struct RemoveTeapot {
  ~RemoveTeapot() { std::remove(largeTeapot().c_str()); }
} removeTeapot;

// Turning about every axis, zooming in until faces leave the screen and the accepted rows, out
// past zero into a mirrored picture, a clear: a digest of every frame.
std::vector<std::size_t> frameDigests(const char* program, int threads, const std::string& object = largeTeapot()) {
  std::string keys = " ,q,w,e,e";
  for (int i = 0; i < 24; ++i) keys += ",+";
  for (int i = 0; i < 30; ++i) keys += ",-";
  keys += ",c,a,s,d";
  // Keys now and then between frames that only turn, then a stop and a start again.
  for (int i = 0; i < 20; ++i) keys += i % 7 == 3 ? ",q" : ", ";
  keys += ",x, , ,w,+, ,-";
  std::vector<std::size_t> digests;
  sv::HeadlessDisplay display(sv::parseKeyList(keys), frames);
  display.onFrame = [&digests](int, const sv::Machine& m) {
    const std::string_view pixels(reinterpret_cast<const char*>(m.pixels().data()), m.pixels().size());
    digests.push_back(std::hash<std::string_view>{}(pixels));
  };
  sv::VirtualClock clock(36000, 0.02);
  sv::ProgramVariant variant = sv::makeVariant(program);
  variant.settings.objectFileName = object;
  variant.settings.threads = threads;
  EXPECT_EQ(sv::runProgram(display, clock, *variant.target, variant.settings), 0);
  return digests;
}

TEST(Threads, EveryFrameIsTheSameWithAnyNumberOfThreads) {
  for (const char* program : {"shadeview", "smoothview"}) {
    const std::vector<std::size_t> one = frameDigests(program, 1);
    ASSERT_EQ(one.size(), static_cast<std::size_t>(frames)) << program;
    for (int threads : {2, 3, 16}) EXPECT_EQ(frameDigests(program, threads), one) << program << ", " << threads;
  }
}

TEST(Threads, EveryFrameOfTheShippedTeapotIsTheSameWithAListMadeAhead) {
  const std::string teapot = VIEWER_SOURCE_DIR "/teapot.plg";
  for (const char* program : {"shadeview", "smoothview"}) {
    const std::vector<std::size_t> one = frameDigests(program, 1, teapot);
    ASSERT_EQ(one.size(), static_cast<std::size_t>(frames)) << program;
    // The frames differ from each other: turning, zooming and clearing all show.
    EXPECT_GT(std::set<std::size_t>(one.begin(), one.end()).size(), 60u) << program;
    for (int threads : {2, 3, 16}) EXPECT_EQ(frameDigests(program, threads, teapot), one) << program << ", " << threads;
  }
}

// The thread count: VIEWER_THREADS read strictly, the default from the CPUs the process may use.
namespace thread_count {

TEST(ThreadCount, OnlyAPlainWholeNumberFromOneToSixtyFourIsACount) {
  const struct {
    const char* text;
    std::optional<int> count;
  } cases[] = {
      {"1", 1},
      {"2", 2},
      {"16", 16},
      {"64", 64},
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"65", std::nullopt},
      {"99999", std::nullopt},
      {"1e9", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {" 2", std::nullopt},
      {"2 ", std::nullopt},
      {"+2", std::nullopt},
      {"0x10", std::nullopt},
      {"02", std::nullopt},
      {"1.5", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sv::parseThreadCount(c.text), c.count) << '"' << c.text << '"';
}

TEST(ThreadCount, AQuotaAllowsItsShareOfAPeriodRoundedUp) {
  const struct {
    const char* cpuMax;
    std::optional<int> cpus;
  } cases[] = {
      {"max 100000\n", std::nullopt}, {"100000 100000\n", 1},       {"150000 100000\n", 2}, {"50000 100000\n", 1},
      {"400000 100000", 4},           {"1 1000000\n", 1},           {"", std::nullopt},     {"100000\n", std::nullopt},
      {"0 100000\n", std::nullopt},   {"x 100000\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sv::quotaCpus(c.cpuMax), c.cpus) << '"' << c.cpuMax << '"';
}

// A cgroup hierarchy in a folder: the tightest quota from the process's cgroup up to the root.
struct CgroupTree : ::testing::Test {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("threads_test-cgroup-" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(root / "outer/inner"); }
  void TearDown() override { std::filesystem::remove_all(root); }
  void limit(const char* group, const char* cpuMax) const { std::ofstream(root / group / "cpu.max") << cpuMax; }
  std::optional<int> cpus(const char* cgroupFile) const { return sv::cgroupQuotaCpus(cgroupFile, root.string()); }
};

TEST_F(CgroupTree, TheTightestQuotaOnTheWayUpCounts) {
  EXPECT_EQ(cpus("0::/outer/inner\n"), std::nullopt);  // no cpu.max anywhere
  limit("outer", "300000 100000\n");
  limit("outer/inner", "max 100000\n");
  EXPECT_EQ(cpus("0::/outer/inner\n"), 3);
  limit("outer/inner", "150000 100000\n");
  EXPECT_EQ(cpus("12:cpu,cpuacct:/elsewhere\n0::/outer/inner\n"), 2);
  limit(".", "50000 100000\n");
  EXPECT_EQ(cpus("0::/outer/inner\n"), 1);
  // Only the v2 line names the cgroup; a path that climbs out is not followed.
  EXPECT_EQ(cpus("4:memory:/outer/inner\n"), std::nullopt);
  EXPECT_EQ(cpus("0::/outer/../../x\n"), std::nullopt);
}

TEST_F(CgroupTree, AVersionOneQuotaCountsTooAndMinusOneIsNone) {
  const auto write = [this](const char* group, const char* quota, const char* period) {
    std::ofstream(root / group / "cpu.cfs_quota_us") << quota;
    std::ofstream(root / group / "cpu.cfs_period_us") << period;
  };
  const auto v1 = [this](const char* cgroupFile) { return sv::cgroupV1QuotaCpus(cgroupFile, root.string()); };
  write(".", "-1\n", "100000\n");
  write("outer", "-1\n", "100000\n");
  write("outer/inner", "-1\n", "100000\n");
  EXPECT_EQ(v1("3:cpu,cpuacct:/outer/inner\n"), std::nullopt);
  write("outer", "250000\n", "100000\n");
  EXPECT_EQ(v1("5:memory:/x\n3:cpuacct,cpu:/outer/inner\n0::/\n"), 3);
  // cpuacct alone is not the cpu controller.
  EXPECT_EQ(v1("2:cpuacct:/outer/inner\n"), std::nullopt);
}

// Runs with the calling thread allowed one CPU (as taskset -c does), its first one now.
struct OneCpu : ::testing::Test {
  cpu_set_t before{};
  void SetUp() override {
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &before)) {
        CPU_SET(cpu, &one);
        firstCpu = cpu;
        break;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  }
  void TearDown() override { sched_setaffinity(0, sizeof before, &before); }
  int firstCpu = 0;
};

TEST_F(OneCpu, TheDefaultIsOneThread) {
  EXPECT_EQ(sv::availableCpus(), 1);
  const char* set = std::getenv("VIEWER_THREADS");
  const std::string saved = set ? set : "";
  unsetenv("VIEWER_THREADS");
  EXPECT_EQ(sv::chosenThreads().threads, 1);
  EXPECT_EQ(sv::chosenThreads().error, "");
  if (set) setenv("VIEWER_THREADS", saved.c_str(), 1);
}

// Threads asked for beyond the one CPU wait for each other without spinning through a scheduler
// tick a pass: each thread scheme's passes take a small multiple of one thread's.
TEST_F(OneCpu, MoreThreadsThanCpusCostNoSchedulerTickAPass) {
  // The fastest of three runs: the CPU is shared with whatever else the machine runs.
  const auto once = [](const std::string& object, int threads, int passes) {
    sv::HeadlessDisplay display(sv::parseKeyList(" ,q,w"), passes);
    sv::VirtualClock clock(36000, 0.02);
    sv::ProgramVariant variant = sv::makeVariant("shadeview");
    variant.settings.objectFileName = object;
    variant.settings.threads = threads;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sv::runProgram(display, clock, *variant.target, variant.settings), 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const auto seconds = [&once](const std::string& object, int threads, int passes) {
    return std::min({once(object, threads, passes), once(object, threads, passes), once(object, threads, passes)});
  };
  const std::string teapot = VIEWER_SOURCE_DIR "/teapot.plg";
  for (const auto& [object, passes] : {std::pair{teapot, 400}, std::pair{largeTeapot(), 60}}) {
    const double one = seconds(object, 1, passes);
    for (int threads : {2, 3, 8}) {
      // A tick is 1 to 10 ms; one pass spinning through one would take over 1 ms a pass.
      EXPECT_LT(seconds(object, threads, passes), 4 * one + 0.0005 * passes) << object << ", " << threads << " threads";
    }
  }
}

// capture under taskset itself: the default on one CPU is not the hundred times slower it was when
// it took every core and spun for them. (That it is as fast as one thread is the test above: it is
// one thread; timings on a shared machine vary too much to tell 10 % apart.)
TEST_F(OneCpu, CaptureOnOneCpuByDefaultRunsAboutAsFastAsOneThread) {
  const auto runSeconds = [this](const std::string& environment) {
    const std::string command = environment + " taskset -c " + std::to_string(firstCpu) +
                                " " VIEWER_BIN_DIR "/capture --object " VIEWER_SOURCE_DIR
                                "/teapot.plg --frames 1000 --keys ' ,q' --bench";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << command;
    const auto at = out.find("seconds: ");
    return at == std::string::npos ? 1e9 : std::stod(out.substr(at + 9));
  };
  double fastestDefault = 1e9, fastestOne = 1e9;
  for (int round = 0; round < 5; ++round) {
    fastestDefault = std::min(fastestDefault, runSeconds("env -u VIEWER_THREADS"));
    fastestOne = std::min(fastestOne, runSeconds("VIEWER_THREADS=1"));
  }
  EXPECT_LT(fastestDefault, 3 * fastestOne + 0.05);
}

// A VIEWER_THREADS that is not a count ends the programs before anything opens: status 2, and a
// message that quotes it.
TEST(ThreadCount, ANonCountIsAUsageErrorOfEveryProgram) {
  const std::filesystem::path errors =
      std::filesystem::temp_directory_path() / ("threads_test-stderr-" + std::to_string(::getpid()));
  const auto run = [&](const std::string& program, const char* value) {
    setenv("VIEWER_THREADS", value, 1);
    const std::string command = std::string(VIEWER_BIN_DIR "/") + program + " >/dev/null 2>" + errors.string();
    const int raw = std::system(command.c_str());
    unsetenv("VIEWER_THREADS");
    std::ifstream file(errors);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return std::pair{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text};
  };
  const std::string capture = "capture --object " VIEWER_SOURCE_DIR "/teapot.plg --frames 2 --bench";
  for (const char* bad : {"0", "-1", "1e9", "abc", "", " 2", "+2", "0x10", "99999", "65"}) {
    for (const std::string& program : {capture, std::string("shadeview"), std::string("smoothview")}) {
      const auto [status, text] = run(program, bad);
      EXPECT_EQ(status, 2) << program << " with \"" << bad << '"';
      EXPECT_NE(text.find("VIEWER_THREADS is \"" + std::string(bad) + "\"; it takes a whole number from 1 to 64"),
                std::string::npos)
          << program << ": " << text;
    }
  }
  for (const char* good : {"1", "3", "64"}) EXPECT_EQ(run(capture, good).first, 0) << good;
  std::filesystem::remove(errors);
}

}  // namespace thread_count

namespace pool {

// A pool ends whatever its workers are at: one that saw the end's word while it worked must not
// sleep waiting for the word to change. Many short-lived pools of more threads than CPUs (workers
// that sleep at once) met it within a few hundred; here a hang fails by the test's timeout.
TEST(WorkerPool, EndsWhateverItsWorkersAreDoing) {
  const int threads = sv::availableCpus() + 1;
  std::atomic<long> sum{0};
  auto task = [&sum](int i) { sum.fetch_add(i + 1, std::memory_order_relaxed); };
  for (int p = 0; p < 1000; ++p) {
    sv::WorkerPool workers(threads);
    for (int j = 0; j < 20; ++j) workers.run(2 * threads, task);
  }
  const long perRun = static_cast<long>(2 * threads) * (2 * threads + 1) / 2;
  EXPECT_EQ(sum.load(), 1000L * 20 * perRun);
}

// finish() does on the caller the tasks no worker has begun: the one worker is held in task 0
// until task 1 has run, which only the caller is then left to do.
TEST(WorkerPool, FinishDoesTheTasksNoWorkerHasBegun) {
  sv::WorkerPool workers(2);
  ASSERT_EQ(workers.threads(), 2);
  std::atomic<bool> firstBegun{false}, secondDone{false}, firstSawSecond{false};
  std::thread::id secondOn;
  auto task = [&](int i) {
    if (i == 1) {
      secondOn = std::this_thread::get_id();
      secondDone.store(true);
      return;
    }
    firstBegun.store(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!secondDone.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    firstSawSecond.store(secondDone.load());
  };
  workers.start(2, task);
  while (!firstBegun.load()) std::this_thread::yield();
  workers.finish();
  EXPECT_TRUE(firstSawSecond.load());
  EXPECT_EQ(secondOn, std::this_thread::get_id());
}

}  // namespace pool

}  // namespace
