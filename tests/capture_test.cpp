// capture run as a user runs it: the built binary, in a directory of its own, with its files read back.
#include <gtest/gtest.h>
#ifdef VIEWER_HAVE_PNG_GIF
#include <gif_lib.h>
#include <png.h>
#endif
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

constexpr int width = 320;
constexpr int height = 200;
using Frame = std::vector<std::uint8_t>;

std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

Frame readPgm(const fs::path& path) {
  const std::string data = readFile(path);
  const std::string header = "P5\n320 200\n255\n";
  EXPECT_EQ(data.substr(0, header.size()), header) << path;
  EXPECT_EQ(data.size(), header.size() + width * height) << path;
  if (data.size() != header.size() + width * height) return Frame(width * height, 0);
  return {data.begin() + static_cast<std::ptrdiff_t>(header.size()), data.end()};
}

std::uint8_t at(const Frame& frame, int column, int row) { return frame[row * width + column]; }

// The frame-rate figure lives in the top-left character row, columns 0..31.
bool inCorner(int column, int row) { return row < 8 && column < 32; }

Frame withoutCorner(Frame frame) {
  for (int row = 0; row < 8; ++row) std::fill_n(frame.begin() + row * width, 32, 0);
  return frame;
}

// The corner as printNumber leaves it: the text in 8x8 glyphs of ink 63, nothing after it.
Frame cornerShowing(const std::string& text) {
  Frame corner(width * height, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const sv::Glyph8& glyph = sv::glyph8x8(static_cast<unsigned char>(text[i]));
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (sv::glyphBit(glyph[y], x)) corner[y * width + static_cast<int>(i) * 8 + x] = 63;
      }
    }
  }
  return corner;
}

Frame cornerOf(const Frame& frame) {
  Frame corner(width * height, 0);
  for (int row = 0; row < 8; ++row) std::copy_n(frame.begin() + row * width, 32, corner.begin() + row * width);
  return corner;
}

struct Result {
  int status = -1;
  std::string out, err;
};

class CaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "capture_test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(runDir());
    fs::copy_file(fs::path(VIEWER_SOURCE_DIR) / "tests/data/cube.plg", runDir() / "cube.plg");
  }
  void TearDown() override { fs::remove_all(root_); }

  // capture's current directory; it holds the objects and whatever capture writes.
  fs::path runDir() const { return root_ / "run"; }

  void writeObject(const std::string& name, const std::string& text) { std::ofstream(runDir() / name) << text; }

  // shell: commands run before capture in the same shell (limits, traps).
  Result capture(const std::vector<std::string>& args, const std::string& shell = "") {
    std::string command =
        "cd " + quote(runDir().string()) + " && " + shell + quote(std::string(VIEWER_BIN_DIR) + "/capture");
    for (const std::string& arg : args) command.append(" ").append(quote(arg));
    command.append(" >").append(quote((root_ / "stdout").string()));
    command.append(" 2>").append(quote((root_ / "stderr").string()));
    const int raw = std::system(command.c_str());
    Result result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = readFile(root_ / "stdout");
    result.err = readFile(root_ / "stderr");
    return result;
  }

  // Runs with --out DIR and returns the frames in pass order.
  std::vector<Frame> frames(std::vector<std::string> args, const std::string& dir = "frames") {
    args.insert(args.end(), {"--out", dir});
    const Result result = capture(args);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<Frame> frames;
    for (int pass = 1;; ++pass) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%05d.pgm", pass);
      if (!fs::exists(runDir() / dir / name)) break;
      frames.push_back(readPgm(runDir() / dir / name));
    }
    return frames;
  }

  fs::path root_;
};

// One triangle in the x-z plane, read as
//   corner 1 (26, 0, -4), corner 2 (20, 0, 2), corner 3 (30, 0, 4).
// Centring: x spans 20..30 (centre 25), y is 0, z spans -4..4 (centre 0). The largest maximum
// is maxX = 30, so the scale is 30 / 30 = 1 and the centred corners are
//   1 (1, 0, -4), 2 (-5, 0, 2), 3 (5, 0, 4).
// Normal (1 - 2) x (2 - 3) = (6, 0, -6) x (-10, 0, -2) = (0, 72, 0), unit (0, 1, 0). At rest the
// matrix is the identity: the face is listed (n'y = 1 >= 0), its shade is (n'x + n'z + n'y) * 63
// = 63, and every corner's shade is the mean of its one face, 63.
// Screen (column x + 160, row z + 100): 1 (161, 96), 2 (155, 102), 3 (165, 104); top corner 1,
// middle corner 2, bottom corner 3.
// Short edges into the row table: 1 -> 2 steps x by -6/6 = -1: rows 96..102 get 161..155;
// 2 -> 3 steps by 10/2 = 5 and overwrites row 102: rows 102..104 get 155, 160, 165.
// Long edge 1 -> 3 steps x by 4/8 = 0.5 from 161; its floors are rows 96..104:
//   161 161 162 162 163 163 164 164 165.
// A row whose two ends fall into one column gets nothing (rows 96 and 104), so the spans are
//   row  97: 160..161   row  98: 159..162   row  99: 158..162   row 100: 157..163
//   row 101: 156..163   row 102: 155..164   row 103: 160..164
// all of shade 63; nothing else is drawn, and no key ever turns it.
TEST_F(CaptureTest, TriangleFramesAreTheOnesWorkedOutByHand) {
  writeObject("triangle.plg", "triangle 3 1\n26 0 -4\n20 0 2\n30 0 4\n1 3 0 1 2\n");
  Frame expected(width * height, 0);
  const int spans[][3] = {{97, 160, 161},  {98, 159, 162},  {99, 158, 162}, {100, 157, 163},
                          {101, 156, 163}, {102, 155, 164}, {103, 160, 164}};
  for (const auto& [row, first, last] : spans) {
    for (int column = first; column <= last; ++column) expected[row * width + column] = 63;
  }

  const std::vector<Frame> run = frames({"--object", "triangle.plg", "--frames", "3"});
  ASSERT_EQ(run.size(), 3u);
  for (std::size_t k = 0; k < run.size(); ++k) {
    EXPECT_TRUE(withoutCorner(run[k]) == expected) << "frame " << k + 1;
    // No window of the frame rate has closed yet.
    EXPECT_TRUE(cornerOf(run[k]) == cornerShowing(" 0 ")) << "frame " << k + 1;
  }
}

// Reading 0 starts the window at 36000 (a float exactly); pass k's figure uses reading k,
// float(36000 + k * 0.02) (floats near 36000 are 1/256 apart). Reading 50 is 36001, not past the
// window's end; reading 51 is 36001.0195..., so pass 51 closes it and shows the 50 passes before.
// The next window opens at reading 51, 36001.01953125; reading 101 is 36002.01953125, exactly a
// second later and so not past it, and pass 102 closes it: passes 51 to 101, 51 of them, and so on
// at every later window (a window lasts 51 steps of 0.02 s, just over a second).
// From 86399.5 instead, reading 25 is 86400, which wraps to 0: below the window's start, so pass
// 25 closes the window and shows 24. With steps of 0.5, reading 3 (36001.5) is the first past
// 36001: pass 3 shows 2.
TEST_F(CaptureTest, FrameRateFollowsTheVirtualClock) {
  struct Window {
    int firstPass;  // the first pass that shows its figure
    const char* figure;
  };
  struct Case {
    std::vector<std::string> clock;
    int passes;
    std::vector<Window> windows;  // what the corner shows from each window's first pass on
  };
  for (const Case& c :
       {Case{{}, 52, {{1, " 0 "}, {51, " 50 "}}}, Case{{}, 104, {{1, " 0 "}, {51, " 50 "}, {102, " 51 "}}},
        Case{{"--clock-start", "86399.5"}, 26, {{1, " 0 "}, {25, " 24 "}}},
        Case{{"--clock-step", "0.5"}, 5, {{1, " 0 "}, {3, " 2 "}}}}) {
    std::vector<std::string> args = {"--object", "cube.plg", "--frames", std::to_string(c.passes)};
    args.insert(args.end(), c.clock.begin(), c.clock.end());
    const std::vector<Frame> run = frames(args, std::string("clock") + std::to_string(c.passes));
    ASSERT_EQ(run.size(), static_cast<std::size_t>(c.passes));
    for (int pass = 1; pass <= c.passes; ++pass) {
      const char* figure = nullptr;
      for (const Window& window : c.windows) {
        if (pass >= window.firstPass) figure = window.figure;
      }
      EXPECT_TRUE(cornerOf(run[pass - 1]) == cornerShowing(figure)) << "pass " << pass << ", expected " << figure;
    }
  }
}

// Written by hand from the start-up sequence, not from a run.
TEST_F(CaptureTest, TextScreenOfTheCube) {
  const Result result = capture({"--object", "cube.plg", "--frames", "1", "--out", "cube"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readFile(runDir() / "cube/text.txt"), readFile(fs::path(VIEWER_SOURCE_DIR) / "tests/data/cube_text.txt"));
}

TEST_F(CaptureTest, KeysOfOneElementAreTakenOnePerPass) {
  const std::vector<Frame> together = frames({"--object", "cube.plg", "--frames", "6", "--keys", ",qqq"}, "a");
  const std::vector<Frame> apart = frames({"--object", "cube.plg", "--frames", "6", "--keys", ",q,q,q"}, "b");
  // The wait takes element 0's first key; the rest wait in the buffer for passes 1 and 2.
  const std::vector<Frame> fromWait = frames({"--object", "cube.plg", "--frames", "6", "--keys", "wqq"}, "c");
  const std::vector<Frame> once = frames({"--object", "cube.plg", "--frames", "6", "--keys", ",q"}, "d");
  ASSERT_EQ(together.size(), 6u);
  ASSERT_EQ(apart.size(), 6u);
  ASSERT_EQ(fromWait.size(), 6u);
  ASSERT_EQ(once.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_TRUE(together[k] == apart[k]) << "frame " << k + 1;
  }
  // Frame k shows the angle after k - 1 passes: 0, 2, 6 with three presses, 0, 2, 4 with one.
  EXPECT_TRUE(together[1] == once[1]);
  EXPECT_FALSE(together[2] == once[2]);
  EXPECT_FALSE(together[1] == together[0]);
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(fromWait[k] == apart[k], k < 3) << "frame " << k + 1;
  }
}

TEST_F(CaptureTest, EscapeEndsTheRunAfterItsFrame) {
  struct Case {
    const char* keys;
    std::size_t frames;
  };
  const std::vector<Case> cases = {{",<esc>", 1}, {",,,<esc>", 3}, {",q<esc>", 2}, {",<esc>,q", 1}, {"<esc>", 10}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::vector<Frame> run =
        frames({"--object", "cube.plg", "--frames", "10", "--keys", c.keys}, std::string("out") + std::to_string(i));
    EXPECT_EQ(run.size(), c.frames) << "keys " << c.keys;
    EXPECT_TRUE(fs::exists(runDir() / (std::string("out") + std::to_string(i)) / "text.txt")) << "keys " << c.keys;
  }
}

TEST_F(CaptureTest, ExtendedKeysChangeNothing) {
  // F7 and F10 have the scan codes of 'A' and 'D', F9 of 'C': taken as keys of their own they
  // would turn the cube or clear the screen.
  // One key a pass: the wait takes the first F7, passes 1 to 5 the other extended keys, pass 6 q.
  const std::vector<Frame> plain = frames({"--object", "cube.plg", "--frames", "8", "--keys", ",,,,,,q"}, "a");
  const std::vector<Frame> extended =
      frames({"--object", "cube.plg", "--frames", "8", "--keys", "<f7>,<f7><f10>,<f9><f12>,<up>,q"}, "b");
  ASSERT_EQ(plain.size(), 8u);
  ASSERT_EQ(extended.size(), 8u);
  for (std::size_t k = 0; k < 8; ++k) EXPECT_TRUE(plain[k] == extended[k]) << "frame " << k + 1;
}

// The program's message under capture's name, then where the file was looked for and what to do.
TEST_F(CaptureTest, LoadErrorsAreCapturesOwn) {
  const std::string where = runDir().string() + "/missing.plg";
  // The build's own tools, which are not on PATH, by their full path.
  const auto tool = [](const std::string& name) {
    const fs::path beside = fs::path(VIEWER_BIN_DIR) / name;
    return fs::exists(beside) ? fs::canonical(beside).string() : name;
  };
  const std::string hint = "capture: looked for " + where +
                           "\ncapture: make the teapot there with: " + tool("make_teapot") + " --out " + where +
                           "\ncapture: or convert a model of your own with " + tool("plgconvert") + "\n";
  for (const char* program : {"shadeview", "smoothview"}) {
    const Result result = capture({"--program", program, "--object", "missing.plg", "--out", "frames"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "capture: File not found (missing.plg)\n" + hint);
    EXPECT_FALSE(fs::exists(runDir() / "frames/frame-00001.pgm"));
  }
  // Without --object the program's own file name is used.
  const Result result = capture({"--frames", "1", "--out", "frames"});
  EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), "capture: File not found (teapot.plg)\n");
  EXPECT_NE(result.err.find("capture: looked for " + runDir().string() + "/teapot.plg\n"), std::string::npos)
      << result.err;
  // Any other load error is told without the hint.
  writeObject("short.plg", "short 3 1\n0 0 0\n");
  const Result cut = capture({"--object", "short.plg", "--out", "cut"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err.rfind("capture: Input past end of file (short.plg, line 3)", 0), 0u) << cut.err;
  EXPECT_EQ(cut.err.find("looked for"), std::string::npos) << cut.err;
}

TEST_F(CaptureTest, UsageErrors) {
#ifdef VIEWER_HAVE_PNG_GIF
  constexpr bool havePictures = true;
#else
  constexpr bool havePictures = false;
#endif
  constexpr const char* withoutPictures = "--png and --gif need libpng and giflib";
  struct Case {
    std::vector<std::string> args;
    const char* says;  // part of the message
  };
  for (const Case& c : std::vector<Case>{
           {{"--bogus"}, "unknown option \"--bogus\""},
           {{"--frames"}, "--frames needs a value"},
           {{"--frames", "0"}, "at least 1"},
           {{"--frames", "-3"}, "at least 1"},
           {{"--frames", "2.5"}, "takes a number"},
           {{"--frames", "99999999999"}, "--frames 99999999999 is too large"},
           {{"--frames", "-99999999999"}, "--frames -99999999999 is too small"},
           {{"--scale", "0"}, "1 to 16"},
           {{"--scale", "17"}, "1 to 16"},
           {{"--scale", "2", "--out", "frames"}, "--scale needs --png or --gif"},  // nothing to scale
           {{"--aspect", "--out", "frames"}, "--aspect needs --png or --gif"},
           {{"--clock-step", "-0.01"}, "0 or more"},
           {{"--clock-step", "inf"}, "0 or more"},
           {{"--clock-step", "1e999"}, "out of range"},
           {{"--clock-start", "86400"}, "below 86400"},
           {{"--clock-start", "-1"}, "at least 0"},
           {{"--clock-start", "nan"}, "below 86400"},
           {{"--png"}, havePictures ? "--png needs --out" : withoutPictures},
           {{"--force", "--bench"}, "--force needs --out or --gif"},
           {{"--program", "otherview"}, "shadeview or smoothview"},
           {{"--bench", "--out", "frames"}, "--bench writes no files"},
           {{"--keys", ",q<wat>", "--out", "frames"}, "<wat>"},
           {{}, "nothing to write"},
           {{"--object", "cube.plg", "--frames", "3"}, "nothing to write"},
       }) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    const Result result = capture(c.args);
    EXPECT_EQ(result.status, 2) << shown;
    EXPECT_EQ(result.err.rfind("capture: ", 0), 0u) << shown << result.err;
    EXPECT_NE(result.err.substr(0, result.err.find('\n')).find(c.says), std::string::npos) << shown << result.err;
    EXPECT_NE(result.err.find("usage: capture"), std::string::npos) << shown << result.err;
    EXPECT_EQ(result.out, "") << shown;
  }
  const Result badKeys = capture({"--object", "cube.plg", "--keys", ",q,<wat>", "--out", "frames"});
  EXPECT_NE(badKeys.err.find("element 2"), std::string::npos) << badKeys.err;
  EXPECT_FALSE(fs::exists(runDir() / "frames"));
}

TEST_F(CaptureTest, HelpPrintsTheUsage) {
  for (const char* option : {"--help", "-h"}) {
    const Result result = capture({"--frames", "3", option, "--bogus"});
    EXPECT_EQ(result.status, 0) << option;
    EXPECT_EQ(result.out.rfind("usage: capture", 0), 0u) << option << result.out;
    EXPECT_NE(result.out.find("--force"), std::string::npos) << option;
    EXPECT_EQ(result.err, "") << option;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(runDir()), fs::directory_iterator()), 1);  // cube.plg
}

// Frames of two runs never mix: a directory that holds an earlier run's files is refused, and
// --force removes those files (and only those) before the run writes its own.
TEST_F(CaptureTest, AnEarlierRunIsRefusedOrRemoved) {
  const std::vector<std::string> run = {"--object", "cube.plg", "--keys", ",qw", "--out", "frames"};
  std::vector<std::string> five = run, two = run;
  five.insert(five.end(), {"--frames", "5"});
  two.insert(two.end(), {"--frames", "2"});
  ASSERT_EQ(capture(five).status, 0);
  const std::string firstFrame = readFile(runDir() / "frames/frame-00001.pgm");
  std::ofstream(runDir() / "frames/notes.txt") << "mine";
  std::ofstream(runDir() / "target") << "not capture's";
  fs::create_symlink(runDir() / "target", runDir() / "frames/frame-00009.pgm");

  const Result refused = capture(two);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "capture: frames already holds the files of an earlier run (frame-00001.pgm ... text.txt, 7 files); "
            "--force removes them first, or choose another --out\n");
  EXPECT_TRUE(fs::exists(runDir() / "frames/frame-00005.pgm"));

  two.push_back("--force");
  const Result forced = capture(two);
  ASSERT_EQ(forced.status, 0) << forced.err;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(runDir() / "frames")) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"frame-00001.pgm", "frame-00002.pgm", "notes.txt", "text.txt"}));
  EXPECT_EQ(readFile(runDir() / "frames/frame-00001.pgm"), firstFrame);
  EXPECT_EQ(readFile(runDir() / "target"), "not capture's");

#ifdef VIEWER_HAVE_PNG_GIF
  // PNG frames count as frames too.
  std::vector<std::string> png = run;
  png.insert(png.end(), {"--frames", "1", "--png"});
  EXPECT_EQ(capture(png).status, 1);
  png.push_back("--force");
  EXPECT_EQ(capture(png).status, 0);
  EXPECT_FALSE(fs::exists(runDir() / "frames/frame-00002.pgm"));
  EXPECT_TRUE(fs::exists(runDir() / "frames/frame-00001.png"));
#endif
}

// Where nothing can be written the message is one line of capture's own, and a file whose writing
// fails is not left behind half written.
TEST_F(CaptureTest, OutputThatCannotBeWritten) {
  std::ofstream(runDir() / "plain") << "a file";
  const Result blocked = capture({"--object", "cube.plg", "--frames", "1", "--out", "plain/frames"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "capture: cannot create the directory plain/frames: Not a directory\n");

#ifdef VIEWER_HAVE_PNG_GIF
  const Result noGif = capture({"--object", "cube.plg", "--frames", "1", "--gif", "missing/a.gif"});
  EXPECT_EQ(noGif.status, 1);
  EXPECT_EQ(noGif.err, "capture: cannot write missing/a.gif: No such file or directory\n");
#endif

  // Files of at most 32 blocks: the start-up text fits, a 64 kB frame does not. The limit's
  // signal is capture's to take as the write error it stands for.
  const Result full = capture({"--object", "cube.plg", "--frames", "3", "--out", "frames"}, "ulimit -f 32; ");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "capture: cannot write frames/frame-00001.pgm: File too large\n");
  EXPECT_TRUE(fs::exists(runDir() / "frames/text.txt"));
  EXPECT_FALSE(fs::exists(runDir() / "frames/frame-00001.pgm"));
}

#ifdef VIEWER_HAVE_PNG_GIF
// A GIF takes its name only when whole: never through a link, never over a file without
// --force, and nothing is left behind, not even the temporary file, when its writing fails or a
// signal ends the run.
TEST_F(CaptureTest, AGifIsMadeWholeOrNotAtAll) {
  const std::vector<std::string> gifRun = {"--object", "cube.plg", "--frames", "3", "--keys", ",q"};
  const auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = gifRun;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const auto leftInRunDir = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(runDir())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  std::ofstream(runDir() / "keep.txt") << "precious";
  fs::create_symlink("keep.txt", runDir() / "link.gif");

  const Result throughLink = capture(with({"--gif", "link.gif"}));
  EXPECT_EQ(throughLink.status, 1);
  EXPECT_EQ(throughLink.err, "capture: link.gif already exists; --force replaces it, or choose another --gif\n");
  const Result forced = capture(with({"--gif", "link.gif", "--force"}));
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_FALSE(fs::is_symlink(runDir() / "link.gif"));  // the link itself was replaced
  EXPECT_EQ(readFile(runDir() / "link.gif").substr(0, 6), "GIF89a");
  EXPECT_EQ(readFile(runDir() / "keep.txt"), "precious");

  const Result overFile = capture(with({"--gif", "keep.txt"}));
  EXPECT_EQ(overFile.status, 1);
  EXPECT_EQ(readFile(runDir() / "keep.txt"), "precious");

  const Result device = capture(with({"--gif", "/dev/null", "--force"}));
  EXPECT_EQ(device.status, 1);
  EXPECT_EQ(device.err, "capture: cannot replace /dev/null: it is not a regular file\n");

  // The size limit's signal is the write error it stands for.
  const Result tooLarge =
      capture({"--object", "cube.plg", "--frames", "200", "--keys", ",qwe", "--gif", "big.gif"}, "ulimit -f 8; ");
  EXPECT_EQ(tooLarge.status, 1);
  EXPECT_EQ(tooLarge.err, "capture: cannot write big.gif: File too large\n");

  // A run ended by a signal in the middle of its GIF.
  const Result ended = capture({"--object", "cube.plg", "--frames", "100000000", "--keys", ",qwe", "--gif", "long.gif"},
                               "(sleep 1; kill -TERM $$) & exec ");
  EXPECT_NE(ended.status, 0);
  EXPECT_EQ(leftInRunDir(), (std::vector<std::string>{"cube.plg", "keep.txt", "link.gif"}));
}
#endif

// A run that fails before its first file leaves no --out directory it made, and none of its parents.
TEST_F(CaptureTest, AFailedRunLeavesNoDirectoryItMade) {
  const Result missing = capture({"--object", "missing.plg", "--frames", "1", "--out", "new/frames"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(fs::exists(runDir() / "new"));
  fs::create_directory(runDir() / "mine");
  const Result inExisting = capture({"--object", "missing.plg", "--frames", "1", "--out", "mine/frames"});
  EXPECT_EQ(inExisting.status, 1);
  EXPECT_TRUE(fs::is_directory(runDir() / "mine"));
  EXPECT_FALSE(fs::exists(runDir() / "mine/frames"));
}

TEST_F(CaptureTest, BenchWritesOnlyItsFigures) {
  // The figures of a run that ends at its frame limit, and of one that Escape ends early (timed
  // to the end of the run, not to a frame).
  for (const auto& [keys, frames] : {std::pair{",qw", 40}, std::pair{",,,<esc>", 3}}) {
    const Result result = capture({"--object", "cube.plg", "--frames", "40", "--keys", keys, "--bench"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line, last;
    while (std::getline(lines, line)) last = line;
    double seconds = -1, rate = -1, startUp = -1;
    int count = 0;
    ASSERT_EQ(std::sscanf(last.c_str(), "frames: %d, seconds: %lf, frames per second: %lf, start-up seconds: %lf",
                          &count, &seconds, &rate, &startUp),
              4)
        << last;
    EXPECT_EQ(count, frames) << keys;
    EXPECT_GT(seconds, 0) << keys;
    EXPECT_LT(seconds, 60) << keys;
    EXPECT_GT(startUp, 0) << keys;
    // The rate as printed against the one the printed seconds give, these having six decimals.
    EXPECT_NEAR(rate, count / seconds, rate * (1e-3 + 1e-6 / seconds) + 0.1) << keys;
    EXPECT_EQ(std::distance(fs::directory_iterator(runDir()), fs::directory_iterator()), 1);  // cube.plg
  }
}

#ifdef VIEWER_HAVE_PNG_GIF
// Reads a PNG through libpng's simplified reader, keeping palette indices and the colour map.
struct PngPicture {
  png_uint_32 width = 0, height = 0, format = 0, entries = 0;
  std::vector<png_byte> indices, colourMap;
};

PngPicture readPng(const fs::path& path) {
  PngPicture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return picture;
  }
  picture.width = image.width, picture.height = image.height;
  picture.format = image.format, picture.entries = image.colormap_entries;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  picture.indices.resize(PNG_IMAGE_SIZE(image));
  picture.colourMap.resize(PNG_IMAGE_COLORMAP_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.indices.data(), 0, picture.colourMap.data())) {
    ADD_FAILURE() << path << ": " << image.message;
  }
  return picture;
}

TEST_F(CaptureTest, PngFramesAreIndexedThroughThePalette) {
  const std::vector<std::string> run = {"--object", "cube.plg", "--frames", "3", "--keys", ",qw,e"};
  const std::vector<Frame> pgm = frames(run, "pgm");
  ASSERT_EQ(pgm.size(), 3u);
  for (int scale : {1, 3}) {
    std::vector<std::string> args = run;
    const std::string dir = std::string("png") + std::to_string(scale);
    args.insert(args.end(), {"--out", dir, "--png", "--scale", std::to_string(scale)});
    const Result result = capture(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fs::exists(runDir() / dir / "frame-00001.pgm"));
    EXPECT_TRUE(fs::exists(runDir() / dir / "text.txt"));
    EXPECT_FALSE(fs::exists(runDir() / dir / "frame-00004.png"));
    for (int pass = 1; pass <= 3; ++pass) {
      const PngPicture png = readPng(runDir() / dir / (std::string("frame-0000") + std::to_string(pass) + ".png"));
      ASSERT_EQ(png.width, static_cast<png_uint_32>(width * scale));
      ASSERT_EQ(png.height, static_cast<png_uint_32>(height * scale));
      EXPECT_TRUE(png.format & PNG_FORMAT_FLAG_COLORMAP);
      ASSERT_EQ(png.entries, 256u);
      // Greys 0..63 widened to 8 bits; the rest of the palette is black.
      for (int i = 0; i < 256; ++i) {
        const int grey = i < 64 ? sv::expandComponent(static_cast<std::uint8_t>(i)) : 0;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(png.colourMap[3 * i + c], grey) << "entry " << i;
      }
      for (const auto& [index, grey] : {std::pair{1, 4}, {32, 130}, {62, 251}, {63, 255}}) {
        EXPECT_EQ(png.colourMap[3 * index], grey) << "entry " << index;
      }
      const Frame& frame = pgm[pass - 1];
      int mismatches = 0;
      for (int y = 0; y < height * scale; ++y) {
        for (int x = 0; x < width * scale; ++x) {
          mismatches += png.indices[y * width * scale + x] != at(frame, x / scale, y / scale);
        }
      }
      EXPECT_EQ(mismatches, 0) << "frame " << pass << " at scale " << scale;
    }
  }
}

// --aspect repeats whole rows to 4:3: at scale 2 each 5 screen rows become 12 picture rows, the
// rows of the block's centres, and PGM frames stay the screen itself. A GIF frame lasts one step
// of the virtual clock.
TEST_F(CaptureTest, AspectPicturesAndGifDelays) {
  const std::vector<std::string> run = {"--object", "cube.plg", "--frames", "2", "--keys", ",qw"};
  const std::vector<Frame> pgm = frames(run, "pgm");
  ASSERT_EQ(pgm.size(), 2u);
  std::vector<std::string> args = run;
  args.insert(args.end(),
              {"--out", "png", "--png", "--scale", "2", "--aspect", "--clock-step", "0.05", "--gif", "cube.gif"});
  const Result result = capture(args);
  ASSERT_EQ(result.status, 0) << result.err;
  const int inBlock[] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4};
  for (int pass = 1; pass <= 2; ++pass) {
    const PngPicture png = readPng(runDir() / "png" / (std::string("frame-0000") + std::to_string(pass) + ".png"));
    ASSERT_EQ(png.width, 640u);
    ASSERT_EQ(png.height, 480u);
    int mismatches = 0;
    for (int y = 0; y < 480; ++y) {
      const int row = y / 12 * 5 + inBlock[y % 12];
      for (int x = 0; x < 640; ++x) mismatches += png.indices[y * 640 + x] != at(pgm[pass - 1], x / 2, row);
    }
    EXPECT_EQ(mismatches, 0) << "frame " << pass;
  }

  int error = 0;
  GifFileType* gif = DGifOpenFileName((runDir() / "cube.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_EQ(gif->SWidth, 640);
  EXPECT_EQ(gif->SHeight, 480);
  ASSERT_EQ(gif->ImageCount, 2);
  for (int k = 0; k < gif->ImageCount; ++k) {
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 5) << "frame " << k + 1;
  }
  DGifCloseFile(gif, &error);
}

TEST_F(CaptureTest, GifHoldsEveryFrameOnTheGreyPalette) {
  const std::vector<std::string> run = {"--object", "cube.plg", "--frames", "12", "--keys", ",qqq,w,,,,,,x,c"};
  const std::vector<Frame> pgm = frames(run, "pgm");
  ASSERT_EQ(pgm.size(), 12u);
  constexpr int scale = 2;
  std::vector<std::string> args = run;
  args.insert(args.end(), {"--gif", "cube.gif", "--scale", std::to_string(scale)});
  const Result result = capture(args);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(fs::status(runDir() / "cube.gif").permissions() & fs::perms::others_read, fs::perms::others_read);

  int error = 0;
  GifFileType* gif = DGifOpenFileName((runDir() / "cube.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_EQ(gif->SWidth, width * scale);
  EXPECT_EQ(gif->SHeight, height * scale);
  ASSERT_EQ(gif->ImageCount, 12);
  ASSERT_NE(gif->SColorMap, nullptr);
  ASSERT_EQ(gif->SColorMap->ColorCount, 256);
  for (int i = 0; i < 256; ++i) {
    const GifColorType colour = gif->SColorMap->Colors[i];
    const int grey = i < 64 ? sv::expandComponent(static_cast<std::uint8_t>(i)) : 0;
    EXPECT_TRUE(colour.Red == grey && colour.Green == grey && colour.Blue == grey) << "entry " << i;
  }

  // It loops: the application extension before the first frame.
  bool loops = false;
  const SavedImage& first = gif->SavedImages[0];
  for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
    const ExtensionBlock& name = first.ExtensionBlocks[i];
    const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
    if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
        std::string(reinterpret_cast<const char*>(name.Bytes), 11) == "NETSCAPE2.0") {
      loops = data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
    }
  }
  EXPECT_TRUE(loops);

  // Each frame laid over the ones before it is the screen of its pass.
  std::vector<GifByteType> canvas(static_cast<std::size_t>(width * scale * height * scale), 0);
  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage& image = gif->SavedImages[k];
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 2);  // the clock's 0.02 s a reading
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    EXPECT_EQ(image.ImageDesc.ColorMap, nullptr);  // the palette never changes
    const GifImageDesc& d = image.ImageDesc;
    ASSERT_TRUE(d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= width * scale && d.Top + d.Height <= height * scale);
    for (int y = 0; y < d.Height; ++y) {
      std::copy_n(image.RasterBits + y * d.Width, d.Width, canvas.begin() + (d.Top + y) * width * scale + d.Left);
    }
    int mismatches = 0;
    for (int y = 0; y < height * scale; ++y) {
      for (int x = 0; x < width * scale; ++x) {
        mismatches += canvas[y * width * scale + x] != at(pgm[k], x / scale, y / scale);
      }
    }
    EXPECT_EQ(mismatches, 0) << "frame " << k + 1;
  }
  DGifCloseFile(gif, &error);
}
#endif  // VIEWER_HAVE_PNG_GIF

// A slab three times wider than deep, zoomed to 3.2: x spans 96 sample columns either side of
// the centre, beyond the grid's 74..246, while z spans only rows 68..132, well inside it (a face
// reaching past the grid's rows would not be drawn at all). So the resolved window is lit from
// its left edge to its right; shadeview shows the same face beyond the window.
TEST_F(CaptureTest, SmoothviewDrawsOnlyIntoItsWindow) {
  std::istringstream cube(readFile(runDir() / "cube.plg"));
  std::string slab, line;
  std::getline(cube, line);
  slab = line + "\n";
  for (int i = 0; i < 8 && std::getline(cube, line); ++i) {
    int x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d", &x, &y, &z), 3);
    slab += std::to_string(3 * x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
  }
  while (std::getline(cube, line)) slab += line + "\n";
  writeObject("slab.plg", slab);

  const std::vector<std::string> run = {"--object", "slab.plg", "--frames", "13", "--keys", ",+++++++++++"};
  std::vector<std::string> smooth = run;
  smooth.insert(smooth.end(), {"--program", "smoothview"});
  const std::vector<Frame> smoothFrames = frames(smooth, "smooth");
  const std::vector<Frame> shadeFrames = frames(run, "shade");
  ASSERT_EQ(smoothFrames.size(), 13u);
  ASSERT_EQ(shadeFrames.size(), 13u);
  const auto inWindow = [](int column, int row) { return column >= 119 && column <= 204 && row >= 58 && row <= 143; };
  const auto count = [&](const Frame& frame, int& inside, int& outside) {
    inside = outside = 0;
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        if (inCorner(column, row) || at(frame, column, row) == 0) continue;
        ++(inWindow(column, row) ? inside : outside);
      }
    }
  };
  int inside = 0, outside = 0;
  for (std::size_t k = 0; k < smoothFrames.size(); ++k) {
    count(smoothFrames[k], inside, outside);
    EXPECT_GT(inside, 0) << "frame " << k + 1;
    EXPECT_EQ(outside, 0) << "frame " << k + 1;
  }
  EXPECT_NE(at(smoothFrames.back(), 119, 100), 0);
  EXPECT_NE(at(smoothFrames.back(), 204, 100), 0);
  count(shadeFrames.back(), inside, outside);
  EXPECT_GT(outside, 0);
}

}  // namespace
