// The object file reader: splitting, numbers, the corner plus 1, the quad warning, line ends,
// and every bad input ending the program with its error and a non-zero status.
#include "mesh/object_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/machine_fixtures.h"

namespace {

using svtest::ScratchDir;
using svtest::TestMachine;

constexpr const char* quadWarning = "at the moment this programm only supports triangles. it want look right!";

std::string padded(std::string text) {
  text.resize(sv::textColumns, ' ');
  return text;
}

TEST(ReadNumberTest, TakesTheLongestDecimalNumberAtTheStart) {
  struct Case {
    std::string text;
    double value;
  };
  const std::vector<Case> cases = {
      {"0", 0},
      {"12", 12},
      {"-1.5", -1.5},
      {".5", 0.5},
      {"5.", 5},
      {"+2", 2},
      {"-.5", -0.5},
      {"+.25", 0.25},
      {"3e1", 30},
      {"3E1", 30},
      {"2e+2", 200},
      {"15e-1", 1.5},
      {"1.e2", 100},
      {"-2.5E-1", -0.25},
      // An exponent needs a digit; without one the number ends before the e.
      {"1e", 1},
      {"1e+", 1},
      {"1E-", 1},
      {"7e-x", 7},
      // No D exponent and no hexadecimal: reading stops at the letter.
      {"1d2", 1},
      {"1D2", 1},
      {"0x10", 0},
      {"0x0F", 0},
      {"0X1F", 0},
      // Reading stops at the first character that cannot continue the number.
      {"12abc", 12},
      {"1-2", 1},
      {"1+2", 1},
      {"1.5.5", 1.5},
      {"1e2.5", 100},
      {"4,5", 4},
      {"1 2", 1},
      {"3e1e2", 30},
      // No number at all gives 0.
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"+", 0},
      {".", 0},
      {"-.", 0},
      {"e5", 0},
      {".e1", 0},
      {"--1", 0},
      {"+-1", 0},
      // Blanks around the number are ignored.
      {"  7  ", 7},
      {"8 ", 8},
      {"   -3.25 ", -3.25},
      // Beyond double range either way.
      {"1e-400", 0},
      {"0." + std::string(400, '0') + "1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sv::readNumber(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(sv::readNumber("1e400"), HUGE_VAL);
  EXPECT_EQ(sv::readNumber("-1" + std::string(400, '0')), -HUGE_VAL);
  EXPECT_EQ(sv::readNumber("1" + std::string(400, '0') + "e-1"), HUGE_VAL);
  EXPECT_EQ(sv::readNumber("0." + std::string(400, '0') + "1e400"), 0.1);  // back in range
  EXPECT_EQ(sv::readNumber("1e39"), 1e39);                                 // formed in double: not yet an overflow
}

TEST(SplittingTest, FieldsEndAtAndIncludeTheirFirstSpace) {
  struct Case {
    std::string line;
    std::string field;  // what takeField gives for the line's text after its leading spaces
    std::string rest;
  };
  const std::vector<Case> cases = {
      {"cube 8 12", "cube ", "8 12"}, {"  cube   8   12", "cube ", "8   12"},
      {"8 12", "8 ", "12"},           {"12", "", "12"},  // no space: the field is empty and the text stays
      {"12   ", "12 ", ""},           {"", "", ""},
      {"1\t2 3", "1\t2 ", "3"},  // a tab does not separate
  };
  for (const Case& c : cases) {
    std::string_view rest = sv::stripLeadingSpaces(c.line);
    EXPECT_EQ(std::string(sv::takeField(rest)), c.field) << '"' << c.line << '"';
    EXPECT_EQ(std::string(rest), c.rest) << '"' << c.line << '"';
  }
}

struct Header {
  std::string objectName;
  float nPoints, nPolys;
  std::string report;  // the load message as it stands on its row
};

Header readHeader(const ScratchDir& dir, const std::string& firstLine) {
  TestMachine t;
  sv::MeshStore store;
  readObjectHeader(t.machine, store, dir.write("header.plg", firstLine + "\nnot read\n"));
  reportObject(t.machine, store);
  EXPECT_EQ(t.machine.cursorRow(), 2);
  EXPECT_EQ(t.machine.cursorColumn(), 1);
  return {store.objectName, store.nPoints, store.nPolys, t.machine.textRow(1)};
}

TEST(ObjectHeaderTest, NameAndCounts) {
  ScratchDir dir;
  struct Case {
    std::string line;
    Header expected;
  };
  const std::vector<Case> cases = {
      {"cube 8 12", {"cube ", 8, 12, padded("cube has 8 points and 12 polygons.")}},
      {"  cube   8   12", {"cube ", 8, 12, padded("cube has 8 points and 12 polygons.")}},
      {"box 8 120", {"box ", 8, 120, padded("box has 8 points and 120 polygons.")}},
      {"teapot 530 1024", {"teapot ", 530, 1024, padded("teapot has 530 points and 1024 polygons.")}},
      {"frac 2.5 3.5", {"frac ", 2.5f, 3.5f, padded("frac has 2.5 points and 3.5 polygons.")}},
      {"cube 8 12\r", {"cube ", 8, 12, padded("cube has 8 points and 12 polygons.")}},
      {"cube 8 12 99",
       {"cube ", 8, 12, padded("cube has 8 points and 12 polygons.")}},  // the rest falls into the last field
      {"cube 8e0 1.2e1", {"cube ", 8, 12, padded("cube has 8 points and 12 polygons.")}},
      // The text screen draws every byte as a glyph: the name keeps its control bytes.
      {"\x1b]2;T\x07\xff 3 1", {"\x1b]2;T\x07\xff ", 3, 1, padded("\x1b]2;T\x07\xff has 3 points and 1 polygons.")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Header h = readHeader(dir, c.line);
    EXPECT_EQ(h.objectName, c.expected.objectName);
    EXPECT_EQ(h.nPoints, c.expected.nPoints);
    EXPECT_EQ(h.nPolys, c.expected.nPolys);
    EXPECT_EQ(h.report, c.expected.report);
  }
}

// A whole object file through the header, the store and the body, on a fresh text screen.
struct Loaded {
  sv::MeshStore store;
  std::vector<std::string> rows;  // the text screen afterwards
  int cursorRow = 0;
};

Loaded loadObject(const ScratchDir& dir, const std::string& content) {
  TestMachine t;
  Loaded loaded;
  const std::string path = dir.write("object.plg", content);
  readObjectHeader(t.machine, loaded.store, path);
  sv::allocateMeshStore(loaded.store, loaded.store.nPoints, loaded.store.nPolys);
  readObjectBody(t.machine, loaded.store, path);
  for (int row = 1; row <= sv::textRows; ++row) loaded.rows.push_back(t.machine.textRow(row));
  loaded.cursorRow = t.machine.cursorRow();
  return loaded;
}

struct Vertex {
  float x, y, z;
};

TEST(ObjectBodyTest, VertexLines) {
  ScratchDir dir;
  struct Case {
    std::string line;
    Vertex expected;
  };
  const std::vector<Case> cases = {
      {"1 2 3", {1, 2, 3}},
      {"  -1.5 2 3e1", {-1.5f, 2, 30}},
      {"-1.5   2     3e1   ", {-1.5f, 2, 30}},
      {"", {0, 0, 0}},  // an empty line
      {"    ", {0, 0, 0}},
      {"1 2", {1, 0, 2}},  // two fields: the second field is empty, the last is "2"
      {"5", {0, 0, 5}},
      {"1\t2 3", {1, 0, 3}},  // a tab does not separate
      {"0.1 .5 5.", {0.1f, 0.5f, 5}},
      {"1 2 3 4", {1, 2, 3}},  // more numbers fall into the last field, which reads its first
      {"x y z", {0, 0, 0}},
      {"1e-39 -0 16777217", {1e-39f, 0, 16777216}},  // stored rounded to single
  };
  for (const Case& c : cases) {
    SCOPED_TRACE('"' + c.line + '"');
    const Loaded l = loadObject(dir, "one 1 0\n" + c.line + "\n");
    EXPECT_EQ(l.store.vertX[1], c.expected.x);
    EXPECT_EQ(l.store.vertY[1], c.expected.y);
    EXPECT_EQ(l.store.vertZ[1], c.expected.z);
  }
}

TEST(ObjectBodyTest, PolygonLinesStoreTheCornersPlusOne) {
  ScratchDir dir;
  struct Case {
    std::string line;
    int a, b, c;
  };
  const std::vector<Case> cases = {
      {"15 3 0 1 2", 1, 2, 3},
      {"0x0F 3 7 5 6", 8, 6, 7},  // the colour reads 0 and is dropped
      {"   1   3   4    5   6  ", 5, 6, 7},
      {"1 3 2 1 0", 3, 2, 1},
      {"1 4 0 1 2 3", 1, 2, 3},      // four corners: the rest falls into the third
      {"1 3 6.6 0.4 1.5", 8, 1, 2},  // plus 1, then to the nearest, ties to even
      {"1 3 6.5 -0.4 2.5", 8, 1, 4},
      {"abc 3 7 7 7", 8, 8, 8},
  };
  std::string content = "eight 8 " + std::to_string(cases.size()) + "\n";
  for (int v = 0; v < 8; ++v) content += std::to_string(v) + " 0 0\n";
  for (const Case& c : cases) content += c.line + "\n";
  const Loaded l = loadObject(dir, content);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    const int f = static_cast<int>(i) + 1;
    EXPECT_EQ(l.store.corner(f, 1), cases[i].a);
    EXPECT_EQ(l.store.corner(f, 2), cases[i].b);
    EXPECT_EQ(l.store.corner(f, 3), cases[i].c);
  }
  for (int v = 1; v <= 8; ++v) EXPECT_EQ(l.store.vertX[v], v - 1);
}

TEST(ObjectBodyTest, TheQuadWarningComesOncePerFourCornerLine) {
  ScratchDir dir;
  struct Case {
    std::string count;
    bool warns;
  };
  const std::vector<Case> cases = {
      {"4", true},  {"4.0", true},  {"04", true}, {"4e0", true}, {"+4", true},  {"40e-1", true}, {"3", false},
      {"5", false}, {"4.5", false}, {"2", false}, {"0", false},  {"-4", false}, {"44", false},   {"x4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const Loaded l = loadObject(dir, "tri 3 2\n0 0 0\n1 0 0\n0 1 0\n1 " + c.count + " 0 1 2\n1 3 2 1 0\n");
    if (c.warns) {
      EXPECT_EQ(l.rows[0], padded(quadWarning));
      EXPECT_EQ(l.rows[1], padded(""));
      EXPECT_EQ(l.cursorRow, 2);
    } else {
      EXPECT_EQ(l.rows[0], padded(""));
      EXPECT_EQ(l.cursorRow, 1);
    }
    // Three corners are stored whatever the count says.
    EXPECT_EQ(l.store.corner(1, 1), 1);
    EXPECT_EQ(l.store.corner(1, 2), 2);
    EXPECT_EQ(l.store.corner(1, 3), 3);
  }
}

TEST(ObjectBodyTest, EveryFourCornerLineWarnsItsOwnLine) {
  ScratchDir dir;
  const Loaded l = loadObject(dir,
                              "q 4 4\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n"
                              "1 4 0 1 2 3\n1 3 0 1 2\n1 4 1 2 3 0\n1 04 2 3 0 1\n");
  EXPECT_EQ(l.rows[0], padded(quadWarning));
  EXPECT_EQ(l.rows[1], padded(quadWarning));
  EXPECT_EQ(l.rows[2], padded(quadWarning));
  EXPECT_EQ(l.rows[3], padded(""));
  EXPECT_EQ(l.cursorRow, 4);
}

TEST(ObjectBodyTest, NothingAfterTheLastPolygonLineIsRead) {
  ScratchDir dir;
  const std::string object = "tri 3 1\n1 2 3\n4 5 6\n7 8 9\n1 3 0 1 2\n";
  const Loaded plain = loadObject(dir, object);
  // Lines that would be errors if they were read: an overflow, a corner that names no vertex.
  const Loaded extra = loadObject(dir, object + "1e99 1e99 1e99\n1 4 99 99 99\nrubbish\n");
  for (int v = 0; v <= 3; ++v) {
    EXPECT_EQ(extra.store.vertX[v], plain.store.vertX[v]);
    EXPECT_EQ(extra.store.vertY[v], plain.store.vertY[v]);
    EXPECT_EQ(extra.store.vertZ[v], plain.store.vertZ[v]);
  }
  EXPECT_EQ(extra.store.polyVert, plain.store.polyVert);
  EXPECT_EQ(extra.rows[0], padded(""));
}

TEST(ObjectBodyTest, TheSameObjectWithEveryLineEnd) {
  ScratchDir dir;
  const std::vector<std::string> lines = {"  tri   3 2", "-1.5 2 3e1", "", "1 2", "0x0F 4 0 1 2", "1 3 2 1 0"};
  struct Case {
    const char* what;
    std::string end;
    bool lastEnded;
  };
  for (const Case& c : {Case{"LF", "\n", true}, Case{"CR LF", "\r\n", true}, Case{"CR", "\r", true},
                        Case{"CR, last line open", "\r", false}}) {
    SCOPED_TRACE(c.what);
    std::string content;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      content += lines[i];
      if (i + 1 < lines.size() || c.lastEnded) content += c.end;
    }
    const Loaded l = loadObject(dir, content);
    EXPECT_EQ(l.store.objectName, "tri ");
    EXPECT_EQ(l.store.vertX[1], -1.5f);
    EXPECT_EQ(l.store.vertY[1], 2.0f);
    EXPECT_EQ(l.store.vertZ[1], 30.0f);
    EXPECT_EQ(l.store.vertX[2], 0.0f);
    EXPECT_EQ(l.store.vertZ[2], 0.0f);
    EXPECT_EQ(l.store.vertX[3], 1.0f);
    EXPECT_EQ(l.store.vertY[3], 0.0f);
    EXPECT_EQ(l.store.vertZ[3], 2.0f);
    EXPECT_EQ(l.store.corner(1, 1), 1);
    EXPECT_EQ(l.store.corner(1, 3), 3);
    EXPECT_EQ(l.store.corner(2, 1), 3);
    EXPECT_EQ(l.store.corner(2, 3), 1);
    EXPECT_EQ(l.rows[0], padded(quadWarning));
    EXPECT_EQ(l.rows[1], padded(""));
  }
}

std::string eightVertices() {
  std::string text;
  for (int v = 0; v < 8; ++v)
    text += std::to_string(v % 2) + " " + std::to_string(v / 2 % 2) + " " + std::to_string(v / 4) + "\n";
  return text;
}

// Root reads any file, so a run that must be refused a file runs with another user's rights.
class UnprivilegedRun {
 public:
  UnprivilegedRun() : root_(geteuid() == 0) {
    if (root_) {
      EXPECT_EQ(seteuid(65534), 0);  // nobody
    }
  }
  ~UnprivilegedRun() {
    if (root_) {
      EXPECT_EQ(seteuid(0), 0);
    }
  }
  UnprivilegedRun(const UnprivilegedRun&) = delete;
  UnprivilegedRun& operator=(const UnprivilegedRun&) = delete;

 private:
  bool root_;
};

// A whole run on a bad file: a clear message on standard error, a non-zero status, the display
// given back, and no frame drawn.
struct BadInput {
  const char* what;
  std::string content;               // empty: the file does not exist; "@..." a file of another kind (below)
  std::string title;                 // the kind of failure, where it has a fixed name
  std::vector<std::string> details;  // what the message must name after the file's path
};

TEST(BadInputTest, EndsWithAClearErrorAndANonZeroStatus) {
  const std::string cubeHead = "cube 8 12\n";
  std::string twelve;
  for (int f = 0; f < 12; ++f) twelve += "1 3 0 1 2\n";
  const std::vector<BadInput> cases = {
      {"missing file", "", "File not found", {}},
      {"empty file", "@", "Input past end of file", {"line 1"}},
      {"header only", cubeHead, "Input past end of file", {"line 2"}},
      {"vertex lines short", cubeHead + "0 0 0\n0 0 1\n", "Input past end of file", {"line 4"}},
      {"polygon lines short", cubeHead + eightVertices() + "1 3 0 1 2\n", "Input past end of file", {"line 11"}},
      {"polygon lines short by one",
       cubeHead + eightVertices() + twelve.substr(10),
       "Input past end of file",
       {"line 21"}},
      {"coordinate too large", "cube 8 12\n0 0 0\n1e39 0 0\n", "Overflow", {"line 3"}},
      {"negative coordinate too large", "cube 8 12\n0 0 -3.5e38\n", "Overflow", {"line 2"}},
      {"beyond double", "cube 8 12\n0 0 0\n0 0 0\n0 1e400 0\n", "Overflow", {"line 4"}},
      {"vertex count too large", "cube 1e39 12\n", "Overflow", {"line 1"}},
      {"polygon count too large", "cube 8 -1e39\n", "Overflow", {"line 1"}},
      {"corner past the last vertex", cubeHead + eightVertices() + "1 3 0 1 2\n1 3 0 8 2\n", "", {"line 11", "8"}},
      {"corner below the first", cubeHead + eightVertices() + "1 3 -1 1 2\n", "", {"line 10", "-1"}},
      {"corner rounds to no vertex", cubeHead + eightVertices() + "1 3 0 1 7.6\n", "", {"line 10", "7.6"}},
      {"corner -0.5 rounds to 0", cubeHead + eightVertices() + "1 3 -0.5 1 2\n", "", {"line 10", "-0.5"}},
      {"corner that wraps in 16 bits", cubeHead + eightVertices() + "1 3 0 65536 2\n", "", {"line 10", "65536"}},
      {"corner far out", cubeHead + eightVertices() + "1 3 0 1 1e30\n", "", {"line 10", "1e30"}},
      {"negative vertex count", "cube -8 12\n", "", {"line 1", "vertex count", "-8"}},
      {"negative polygon count", "cube 8 -1\n", "", {"line 1", "polygon count", "-1"}},
      {"vertex count above 32767", "cube 32768 12\n", "", {"line 1", "vertex count", "32768"}},
      {"polygon count above 32767", "cube 8 32768\n", "", {"line 1", "polygon count", "32768"}},
      {"no vertex", "cube 0 0\n", "", {"line 1", "vertex count", "0"}},
      {"half a vertex", "cube 0.5 0\n0 0 0\n", "", {"line 1", "vertex count", "0.5"}},
      {"header without counts", "cube\n", "", {"line 1", "vertex count"}},
      {"tiny size reference", "tiny 2 0\n1e-39 1e-39 1e-39\n-1 -1 -1\n", "Overflow", {}},
      {"coordinate too large once scaled", "far 2 0\n1e-6 1e-6 1e-6\n-1e38 0 0\n", "Overflow", {}},
      {"normal too large", "long 3 1\n1 1 1\n-1e30 0 0\n0 -1e30 0\n1 3 0 1 2\n", "Overflow", {}},
      // A line may hold 65536 characters besides its end; memory stays bounded without one.
      {"line without end", "@zero", "Line too long", {"line 1", "more than 65536 characters"}},
      {"vertex line one too long",
       cubeHead + "0 0 0" + std::string(65532, ' ') + "\n",
       "Line too long",
       {"line 2", "more than 65536 characters"}},
      // Text from the file shows its control bytes and those above 126 escaped, never raw.
      {"corner holding an escape sequence",
       "tri 3 1\n0 0 0\n1 0 0\n0 1 0\n1 3 0 1 -5\x1b]2;TITLE\x07\n",
       "",
       {"line 5", "corner -5\\x1b]2;TITLE\\x07 names no vertex"}},
      {"corner holding bytes above 126 and a backslash",
       "tri 3 1\n0 0 0\n1 0 0\n0 1 0\n1 3 0 1 9\xc3\xa9\\x1b\x7f\n",
       "",
       {"line 5", "corner 9\\xc3\\xa9\\x5cx1b\\x7f names no vertex"}},
      // What the file is, when it cannot be read as one.
      {"a directory", "@directory", "Is a directory", {}},
      {"a file the user may not read", "@unreadable", "Permission denied", {}},
      {"a path through a file", "@through-file", "File not found", {}},
      {"a link to itself", "@loop", "Cannot open file", {"symbolic links"}},
  };
  ScratchDir dir;
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path;
    std::optional<UnprivilegedRun> unprivileged;
    if (c.content.empty()) {
      path = dir.path("absent.plg");
    } else if (c.content == "@") {
      path = dir.write("bad.plg", "");
    } else if (c.content == "@zero") {
      path = "/dev/zero";
    } else if (c.content == "@directory") {
      path = dir.path("directory.plg");
      std::filesystem::create_directory(path);
    } else if (c.content == "@unreadable") {
      path = dir.write("unreadable.plg", "cube 8 12\n");
      std::filesystem::permissions(path, std::filesystem::perms::none);
      unprivileged.emplace();
    } else if (c.content == "@through-file") {
      path = dir.write("plain.plg", "cube 8 12\n") + "/teapot.plg";
    } else if (c.content == "@loop") {
      path = dir.path("loop.plg");
      std::filesystem::create_symlink("loop.plg", path);
    } else {
      path = dir.write("bad.plg", c.content);
    }
    const svtest::RunResult run = svtest::runShadeview(path);
    unprivileged.reset();
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(run.restored);
    EXPECT_EQ(run.passes, 0);
    EXPECT_EQ(run.errors.rfind("shadeview: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(path), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.title), std::string::npos) << run.errors;
    const std::string afterPath = run.errors.substr(std::min(run.errors.size(), run.errors.find(path) + path.size()));
    for (const std::string& part : c.details) EXPECT_NE(afterPath.find(part), std::string::npos) << run.errors;
    // One line, the message, in printable characters; a missing file's is followed by the hint
    // (missing_object_test.cpp).
    const bool missing = std::string(c.title) == "File not found";
    const std::string hint = missing ? sv::missingObjectHint("shadeview", path, "") : "";
    ASSERT_GE(run.errors.size(), hint.size()) << run.errors;
    EXPECT_EQ(run.errors.substr(run.errors.size() - hint.size()), hint) << run.errors;
    const auto messageEnd = run.errors.end() - static_cast<std::ptrdiff_t>(hint.size());
    EXPECT_EQ(std::count(run.errors.begin(), messageEnd, '\n'), 1) << run.errors;
    EXPECT_TRUE(std::all_of(run.errors.begin(), messageEnd - 1, [](char ch) { return ch >= 32 && ch <= 126; }))
        << run.errors;
  }
}

// As many points and faces as 16-bit numbers allow: a strip round all the points, each face
// sharing two corners with the next.
std::string largestObject() {
  constexpr int count = 32767;
  std::string text = "largest " + std::to_string(count) + " " + std::to_string(count) + "\n";
  for (int v = 0; v < count; ++v) {
    text += std::to_string(v % 181) + " " + std::to_string(v / 181) + " " + std::to_string(v * 7 % 13) + "\n";
  }
  for (int f = 0; f < count; ++f) {
    text += "1 3 " + std::to_string(f) + " " + std::to_string((f + 1) % count) + " " + std::to_string((f + 2) % count) +
            "\n";
  }
  return text;
}

TEST(BadInputTest, OddButValidObjectsRun) {
  struct Case {
    const char* what;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"no polygons", "flat 3 0\n0 0 0\n1 0 0\n0 1 0\n"},
      {"fractional counts", "frac 2.5 1.5\n0 0 0\n1 1 1\n1 3 0 1 1\n"},
      {"one vertex", "dot 1 0\n5 5 5\n"},
      {"largest corner", "tri 3 1\n0 0 0\n1 0 0\n0 1 0\n1 3 2 1 2.4\n"},
      {"a degenerate face", "line 3 1\n0 0 0\n1 1 1\n2 2 2\n1 3 0 1 2\n"},
      {"tiny coordinates that stay finite", "tiny 2 1\n1e-30 1e-30 1e-30\n-1e-30 0 0\n1 3 0 1 1\n"},
      {"no positive maximum", "neg 2 0\n0 -1 -2\n-4 -3 -2\n"},
      {"a line of the longest length", "long 1 0\n1 2 3" + std::string(65531, ' ') + "\r\n"},
      {"the most points and faces", largestObject()},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const svtest::RunResult run = svtest::runShadeview(dir.write("odd.plg", c.content));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.passes, 1);
  }
}

}  // namespace
