// The whole start-up: the text screen as the start-up steps lay it out, written by hand in
// tests/data, the wait for a key, and the switch to graphics.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/program.h"
#include "programs/variants.h"
#include "tests/machine_fixtures.h"

namespace {

using svtest::dataFile;

// The 25 rows of an expected screen file, each padded to 80 columns.
std::vector<std::string> expectedScreen(const std::string& name) {
  std::istringstream in(svtest::readWhole(dataFile(name)));
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) {
    EXPECT_LE(line.size(), 80u) << name << " row " << rows.size() + 1;
    line.resize(80, ' ');
    rows.push_back(line);
  }
  EXPECT_EQ(rows.size(), 25u) << name;
  return rows;
}

struct StartUp {
  int status = -1;
  std::string errors;
  std::vector<std::string> rows;  // just before the switch to graphics
  int cursorRow = 0, cursorColumn = 0;
  bool graphicsChecked = false;
};

// The program on the headless display up to its first main-loop pass.
StartUp startUp(const char* program, const std::string& objectFile) {
  StartUp s;
  sv::HeadlessDisplay display({}, 1);
  display.onTextScreen = [&s](const sv::Machine& m) {
    for (int row = 1; row <= sv::textRows; ++row) s.rows.push_back(m.textRow(row));
    s.cursorRow = m.cursorRow();
    s.cursorColumn = m.cursorColumn();
  };
  display.onFrame = [&s](int pass, const sv::Machine& m) {
    if (pass != 1) return;
    // The graphics screen with the grey ramp and the text colour 63.
    EXPECT_EQ(m.mode(), sv::VideoMode::graphics);
    for (int i = 0; i < 256; ++i) {
      const int grey = i <= 63 ? i : 0;
      EXPECT_EQ(m.palette()[i].red, grey) << i;
      EXPECT_EQ(m.palette()[i].green, grey) << i;
      EXPECT_EQ(m.palette()[i].blue, grey) << i;
    }
    EXPECT_EQ(m.textColour(), 63);
    s.graphicsChecked = true;
  };
  sv::VirtualClock clock(36000.0, 0.05);
  sv::ProgramVariant variant = sv::makeVariant(program);
  variant.settings.objectFileName = objectFile;
  testing::internal::CaptureStderr();
  s.status = sv::runProgram(display, clock, *variant.target, variant.settings);
  s.errors = testing::internal::GetCapturedStderr();
  return s;
}

void expectScreen(const StartUp& s, const std::vector<std::string>& expected) {
  ASSERT_EQ(s.rows.size(), expected.size());
  for (std::size_t row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(s.rows[row], expected[row]) << "row " << row + 1;
  }
}

TEST(StartUpScreenTest, ASmallCube) {
  const std::vector<std::string> expected = expectedScreen("startup-cube.txt");
  for (const char* program : {"shadeview", "smoothview"}) {
    SCOPED_TRACE(program);
    const StartUp s = startUp(program, dataFile("startup-cube.plg"));
    EXPECT_EQ(s.status, 0) << s.errors;
    expectScreen(s, expected);
    // After "Press a key" and its line break.
    EXPECT_EQ(s.cursorRow, 22);
    EXPECT_EQ(s.cursorColumn, 1);
    EXPECT_TRUE(s.graphicsChecked);
  }
}

// Twelve warning lines push the screen up four lines in all (the 11th and 12th warnings, the
// centring line and the table's heading each end on row 25); the percentage and "% done" still go
// to row 16, now a warning line, and the later lines overwrite the warnings from row 17 on.
TEST(StartUpScreenTest, QuadWarningsScrollTheScreen) {
  const StartUp s = startUp("shadeview", dataFile("startup-quads.plg"));
  EXPECT_EQ(s.status, 0) << s.errors;
  expectScreen(s, expectedScreen("startup-quads.txt"));
  EXPECT_EQ(s.cursorRow, 22);
  EXPECT_EQ(s.cursorColumn, 1);
}

// A display that records the text screen whenever it changes, ends the program at the first
// main-loop poll, and counts the polls and clock readings of the "Press a key" wait.
struct Watch {
  svtest::WatchDisplay display;
  sv::VirtualClock clock{36000.0, 0.05};
  std::vector<std::string> lastRows;
  int lastCursorRow = 0, lastCursorColumn = 0;
  int waitPolls = 0;
  long readingsAtWait = -1;
  int keyAfterPolls = 1;  // the wait's poll that brings a key
  bool reachedGraphics = false;

  Watch() {
    display.onScreenChanged = [this](sv::Machine& m) {
      if (m.mode() != sv::VideoMode::text) return;
      lastRows.clear();
      for (int row = 1; row <= sv::textRows; ++row) lastRows.push_back(m.textRow(row));
      lastCursorRow = m.cursorRow();
      lastCursorColumn = m.cursorColumn();
    };
    display.onPoll = [this](sv::Machine& m) {
      if (m.mode() == sv::VideoMode::graphics) {
        reachedGraphics = true;
        m.endProgram();
      }
      ++waitPolls;
      readingsAtWait = clock.readings();
      if (waitPolls == keyAfterPolls) m.keys().push("k");
    };
  }

  int run(const std::string& objectFile, std::string* errors = nullptr) {
    sv::ProgramVariant variant = sv::makeVariant("shadeview");
    variant.settings.objectFileName = objectFile;
    testing::internal::CaptureStderr();
    const int status = sv::runProgram(display, clock, *variant.target, variant.settings);
    const std::string captured = testing::internal::GetCapturedStderr();
    if (errors) *errors = captured;
    return status;
  }
};

TEST(StartUpStepsTest, EachStepIsAnnouncedBeforeItRuns) {
  svtest::ScratchDir dir;
  struct Case {
    const char* what;
    std::string content;  // empty: no file
    int row;
    std::string rowText;
    int cursorRow, cursorColumn;
  };
  const std::string load = "Loading object...              ";
  const std::vector<Case> cases = {
      // The lead-in stands, without its line break, when the header cannot be read.
      {"no file", "", 14, load, 14, 32},
      // The load line is complete before the body is read.
      {"short body", "cube 8 12\n0 0 0\n", 14, load + "cube has 8 points and 12 polygons.", 15, 1},
      // The centring line comes before the scale factor is formed.
      {"tiny object", "tiny 1 0\n1e-39 1e-39 1e-39\n", 15, "centering and normaling the object...", 16, 1},
      // The normals' line comes before the normals are formed.
      {"huge normal", "long 3 1\n1 1 1\n-1e30 0 0\n0 -1e30 0\n1 3 0 1 2\n", 17, "computing normals...", 18, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Watch w;
    const std::string path = c.content.empty() ? dir.path("absent.plg") : dir.write("object.plg", c.content);
    std::string errors;
    EXPECT_EQ(w.run(path, &errors), 1);
    EXPECT_FALSE(errors.empty());
    ASSERT_EQ(w.lastRows.size(), 25u);
    std::string expectedRow = c.rowText;
    expectedRow.resize(80, ' ');
    EXPECT_EQ(w.lastRows[c.row - 1], expectedRow);
    EXPECT_EQ(w.lastRows[c.row], std::string(80, ' '));
    EXPECT_EQ(w.lastCursorRow, c.cursorRow);
    EXPECT_EQ(w.lastCursorColumn, c.cursorColumn);
    EXPECT_EQ(w.display.restores, 1);
    EXPECT_FALSE(w.reachedGraphics);
  }
}

TEST(StartUpStepsTest, TheWaitTakesOneKeyAfterTheFirstClockReading) {
  for (const int keyAfterPolls : {1, 5}) {
    SCOPED_TRACE(keyAfterPolls);
    Watch w;
    w.keyAfterPolls = keyAfterPolls;
    EXPECT_EQ(w.run(dataFile("startup-cube.plg")), 0);
    EXPECT_TRUE(w.reachedGraphics);
    // The wait polls until the key has come and no more; the frame-rate window's first reading
    // was taken before it, and nothing else read the clock.
    EXPECT_EQ(w.waitPolls, keyAfterPolls);
    EXPECT_EQ(w.readingsAtWait, 1);
  }
}

TEST(StartUpStepsTest, AKeyPressedWhileLoadingEndsTheWaitAtOnce) {
  Watch w;
  w.keyAfterPolls = 0;  // the wait itself brings no key
  bool pressed = false;
  const auto record = w.display.onScreenChanged;
  w.display.onScreenChanged = [&](sv::Machine& m) {
    record(m);
    if (!pressed && m.textRow(15).rfind("centering", 0) == 0) {
      pressed = m.keys().push("x");
    }
  };
  EXPECT_EQ(w.run(dataFile("startup-cube.plg")), 0);
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(w.reachedGraphics);
  EXPECT_EQ(w.waitPolls, 1);
}

TEST(StartUpStepsTest, EscapeAtThePromptOnlyEndsTheWait) {
  const svtest::RunResult run = svtest::runShadeview(dataFile("startup-cube.plg"), {{"\x1b"}});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.passes, 1);  // the program went on to the graphics screen and its first pass
  EXPECT_TRUE(run.restored);
}

TEST(StartUpStepsTest, EscapeInTheLoopEndsWithStatusZero) {
  sv::HeadlessDisplay display({{" "}, {}, {"\x1b"}}, 0);
  sv::VirtualClock clock(36000.0, 0.05);
  sv::ProgramVariant variant = sv::makeVariant("shadeview");
  variant.settings.objectFileName = dataFile("startup-cube.plg");
  testing::internal::CaptureStderr();
  const int status = sv::runProgram(display, clock, *variant.target, variant.settings);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(display.passes(), 2);
  EXPECT_TRUE(display.restored());
}

// Whatever a run throws, from the engine or from a display's hook, the display is given back and
// the program says what ended it, with status 1; nothing escapes to std::terminate.
TEST(StartUpStepsTest, AnyExceptionEndsTheRunWithTheDisplayRestored) {
  const struct {
    const char* what;
    std::function<void()> raise;
    std::string message;
  } cases[] = {
      {"a size beyond asking", [] { throw std::length_error("vector::_M_fill_insert"); }, "shadeview: Out of memory\n"},
      {"no memory", [] { throw std::bad_alloc(); }, "shadeview: Out of memory\n"},
      {"a library's error", [] { throw std::runtime_error("broken pipe"); },
       "shadeview: internal error: broken pipe\n"},
      {"not an exception class", [] { throw 42; }, "shadeview: internal error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool inTheLoop : {false, true}) {
      Watch w;
      w.display.onPoll = [&](sv::Machine& m) {
        if (inTheLoop && m.mode() == sv::VideoMode::text) m.keys().push(" ");
        if (!inTheLoop || m.mode() == sv::VideoMode::graphics) c.raise();
      };
      std::string errors;
      EXPECT_EQ(w.run(dataFile("startup-cube.plg"), &errors), 1);
      EXPECT_EQ(errors, c.message);
      EXPECT_EQ(w.display.restores, 1);
    }
  }
}

}  // namespace
