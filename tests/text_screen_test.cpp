// The machine's screens, keyboard buffer, clock and text files, as the engine relies on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/font.h"
#include "tests/machine_fixtures.h"

namespace {

using svtest::TestMachine;

// textRow returns the full width with its blanks, so expected rows are filled up to match; longer
// text would be cut off.
std::string padded(std::string text) {
  text.resize(sv::textColumns, ' ');
  return text;
}

// A snapshot of the whole text screen, for comparing before and after an action.
std::vector<std::string> screenRows(const sv::Machine& machine) {
  std::vector<std::string> rows;
  for (int row = 1; row <= sv::textRows; ++row) rows.push_back(machine.textRow(row));
  return rows;
}

// Row r reads "row r" so that a scroll shows which rows moved where.
void labelRows(sv::Machine& machine) {
  // The labels are short and printText adds no line break, so even the one on row 25 does not
  // scroll. The cursor is left just behind it, at column 7.
  for (int row = 1; row <= sv::textRows; ++row) {
    machine.moveCursor(row, 1);
    machine.printText("row " + std::to_string(row));
  }
}

// Both count from 1, as the machine does.
struct Cursor {
  int row, column;
};

void expectCursor(const sv::Machine& machine, Cursor expected) {
  EXPECT_EQ(machine.cursorRow(), expected.row);
  EXPECT_EQ(machine.cursorColumn(), expected.column);
}

TEST(TextScreenTest, StartsBlankWithTheCursorHome) {
  TestMachine t;
  for (int row = 1; row <= sv::textRows; ++row) EXPECT_EQ(t.machine.textRow(row), padded(""));
  expectCursor(t.machine, {1, 1});
  EXPECT_EQ(t.machine.mode(), sv::VideoMode::text);
}

// The two letters replace columns 3 and 4 and leave the others alone; the cursor stops right
// behind them, at column 5.
TEST(TextScreenTest, PrintTextWritesOnlyTheCellsItCovers) {
  TestMachine t;
  t.machine.printText("abcdefgh");
  t.machine.moveCursor(1, 3);
  t.machine.printText("XY");
  EXPECT_EQ(t.machine.textRow(1), padded("abXYefgh"));
  expectCursor(t.machine, {1, 5});
}

// The character in column 80 moves the cursor to the next row itself. Many terminals put this off
// until another character comes, so the cursor is checked before anything more is printed.
TEST(TextScreenTest, TheEightiethColumnWrapsAtOnce) {
  TestMachine t;
  t.machine.printText(std::string(79, 'a'));
  expectCursor(t.machine, {1, 80});
  t.machine.printText("b");
  EXPECT_EQ(t.machine.textCell(1, 80), 'b');
  expectCursor(t.machine, {2, 1});  // before any further text
  t.machine.printText("c");
  EXPECT_EQ(t.machine.textRow(2), padded("c"));
}

// The 80th x already wraps to row 2, and the line break then moves on to row 3. Code that prints a
// full row with printLine therefore gets a blank row after it.
TEST(TextScreenTest, EightyCharactersAndALineBreakLeaveAnEmptyRow) {
  TestMachine t;
  t.machine.printLine(std::string(80, 'x'));
  t.machine.printLine("next");
  EXPECT_EQ(t.machine.textRow(1), std::string(80, 'x'));
  EXPECT_EQ(t.machine.textRow(2), padded(""));
  EXPECT_EQ(t.machine.textRow(3), padded("next"));
  expectCursor(t.machine, {4, 1});
}

// A line break just moves the cursor. It blanks neither the rest of its own row nor the row it
// enters, so old text stays until something overwrites it.
TEST(TextScreenTest, ALineBreakClearsNothing) {
  TestMachine t;
  t.machine.moveCursor(2, 1);
  t.machine.printText("keep this row");
  t.machine.moveCursor(1, 10);
  t.machine.printLine("ab");
  expectCursor(t.machine, {2, 1});
  EXPECT_EQ(t.machine.textRow(1), padded("         ab"));
  EXPECT_EQ(t.machine.textRow(2), padded("keep this row"));
  t.machine.printLine("");
  EXPECT_EQ(t.machine.textRow(2), padded("keep this row"));
  expectCursor(t.machine, {3, 1});
}

// Every way of leaving row 25 scrolls the screen up one line and leaves the cursor on row 25.
TEST(TextScreenTest, LeavingTheLastRowScrollsOneLine) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*leave)(sv::Machine&);
    std::string lastRowBeforeScroll;  // what row 25 held when it moved up to row 24
  };
  // Row 25 holds "row 25" when the action starts. "end" replaces its first three letters, and
  // printNumber writes " 7 " over the same three, which leaves " 7  25". The wrap puts its W in
  // column 80, index 79 of the string.
  const std::vector<Case> cases = {
      {"printLine", [](sv::Machine& m) { m.printLine("end"); }, "end 25"},
      {"empty printLine", [](sv::Machine& m) { m.printLine(""); }, "row 25"},
      {"printNumber", [](sv::Machine& m) { m.printNumber(7); }, " 7  25"},
      {"wrap",
       [](sv::Machine& m) {
         m.moveCursor(25, 80);
         m.printText("W");
       },
       padded("row 25").replace(79, 1, "W")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine t;
    labelRows(t.machine);
    t.machine.moveCursor(25, 1);
    c.leave(t.machine);
    // Rows 1 to 23 now show the labels of rows 2 to 24, and the label of row 1 is gone.
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(t.machine.textRow(row), padded("row " + std::to_string(row + 1)));
    EXPECT_EQ(t.machine.textRow(24), padded(c.lastRowBeforeScroll));
    EXPECT_EQ(t.machine.textRow(25), padded(""));
    expectCursor(t.machine, {25, 1});
  }
}

TEST(TextScreenTest, TextAcrossTheLastCellScrollsAndGoesOn) {
  TestMachine t;
  t.machine.moveCursor(25, 79);
  // "ab" fills the last two cells, and the wrap after b scrolls them up to row 24. "cd" goes on at
  // the start of the blank row 25, which leaves the cursor in column 3.
  t.machine.printText("abcd");
  EXPECT_EQ(t.machine.textRow(24), padded(std::string(78, ' ') + "ab"));
  EXPECT_EQ(t.machine.textRow(25), padded("cd"));
  expectCursor(t.machine, {25, 3});
}

TEST(TextScreenTest, MoveCursorNeverScrolls) {
  TestMachine t;
  labelRows(t.machine);
  const std::vector<std::string> before = screenRows(t.machine);
  // Row 25, column 80 is the telling case: a character written there scrolls the screen, but
  // moving there must not.
  for (const Cursor to : {Cursor{25, 1}, Cursor{25, 80}, Cursor{1, 80}, Cursor{16, 50}}) {
    t.machine.moveCursor(to.row, to.column);
    expectCursor(t.machine, to);
    EXPECT_EQ(screenRows(t.machine), before);
  }
  // The next text starts in the cell moved to.
  t.machine.moveCursor(16, 50);
  t.machine.printText("@");
  EXPECT_EQ(t.machine.textCell(16, 50), '@');
}

TEST(TextScreenTest, ClearScreenBlanksAndHomes) {
  TestMachine t;
  labelRows(t.machine);
  // Moves the cursor away from both home and the end of the labels, so that the return to 1, 1 can
  // only come from clearScreen.
  t.machine.moveCursor(20, 30);
  t.machine.clearScreen();
  for (int row = 1; row <= sv::textRows; ++row) EXPECT_EQ(t.machine.textRow(row), padded(""));
  expectCursor(t.machine, {1, 1});
}

TEST(TextScreenTest, NumbersAsText) {
  struct Case {
    float value;
    const char* text;
  };
  // A leading blank holds the place of the sign, and a minus takes it for negative values. 0.1f is
  // slightly more than 0.1, but " 0.1" is enough to read the same float back.
  const std::vector<Case> cases = {
      {0.0f, " 0"},     {8.0f, " 8"},       {12.0f, " 12"},       {-5.0f, "-5"},  {100.0f, " 100"},
      {530.0f, " 530"}, {1024.0f, " 1024"}, {32767.0f, " 32767"}, {2.5f, " 2.5"}, {3.5f, " 3.5"},
      {-0.5f, "-0.5"},  {0.1f, " 0.1"},  // the shortest text that reads back as the same single value
  };
  for (const Case& c : cases) EXPECT_EQ(sv::Machine::numberToText(c.value), c.text) << c.value;
}

TEST(TextScreenTest, PrintNumberAddsABlankAndALineBreak) {
  struct Case {
    float value;
    const char* row;
  };
  for (const Case& c : {Case{12, " 12 "}, Case{-5, "-5 "}, Case{2.5f, " 2.5 "}, Case{100, " 100 "}}) {
    TestMachine t;
    t.machine.moveCursor(3, 1);
    // The ten marks show how far the output reaches. " 12 " covers four of them, its closing blank
    // included, and the other six must survive the line break.
    t.machine.printText(std::string(10, '#'));
    t.machine.moveCursor(3, 1);
    t.machine.printNumber(c.value);
    EXPECT_EQ(t.machine.textRow(3), padded(std::string(c.row) + std::string(10 - std::string(c.row).size(), '#')));
    expectCursor(t.machine, {4, 1});
  }
}

// The 8x8 cell at text (row, column) of the graphics screen holds the glyph in ink on entry 0.
void expectGlyphAt(const sv::Machine& machine, int row, int column, char c, int ink, int pixelRowShift = 0) {
  // A plain char may be signed, so the cast keeps codes above 127 from becoming negative.
  const sv::Glyph8& glyph = sv::glyph8x8(static_cast<unsigned char>(c));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Text rows count from 1 and pixel rows from 0, so row 25 starts at pixel row 192. After one
      // scroll a shift of 8 looks for the same glyph from 184 on.
      const int pixelRow = (row - 1) * 8 + y - pixelRowShift;
      const int pixelColumn = (column - 1) * 8 + x;
      const int expected = sv::glyphBit(glyph[y], x) ? ink : 0;
      // A failed ASSERT leaves this helper alone; the test that called it carries on.
      ASSERT_EQ(machine.pixels()[pixelRow * sv::screenWidth + pixelColumn], expected)
          << "'" << c << "' at pixel row " << pixelRow << ", column " << pixelColumn;
    }
  }
}

TEST(GraphicsScreenTest, StartsBlackWithABlackPalette) {
  TestMachine t;
  // Puts text on the screen and moves the cursor, so the test shows that the switch to graphics
  // mode leaves no pixels behind and takes the cursor home.
  t.machine.printText("text first");
  t.machine.setGraphicsMode();
  EXPECT_EQ(t.machine.mode(), sv::VideoMode::graphics);
  for (const std::uint8_t p : t.machine.pixels()) ASSERT_EQ(p, 0);
  for (const sv::PaletteEntry& e : t.machine.palette()) {
    ASSERT_EQ(e.red, 0);
    ASSERT_EQ(e.green, 0);
    ASSERT_EQ(e.blue, 0);
  }
  expectCursor(t.machine, {1, 1});
}

TEST(GraphicsScreenTest, TextIsDrawnInTheTextColourOnEntryZero) {
  TestMachine t;
  t.machine.setGraphicsMode();
  // A cell that already holds other pixels: the glyph's background becomes entry 0.
  for (int y = 0; y < 8; ++y) {
    for (int x = 8; x < 16; ++x) t.machine.writeVideoByte(y * sv::screenWidth + x, 5);
  }
  t.machine.setTextColour(63);
  t.machine.printText("A");
  // The colour applies to text printed from now on; the A already drawn keeps 63, which the first
  // check below confirms.
  t.machine.setTextColour(17);
  t.machine.printText("g");
  expectGlyphAt(t.machine, 1, 1, 'A', 63);
  expectGlyphAt(t.machine, 1, 2, 'g', 17);
  expectCursor(t.machine, {1, 3});
  // Pixel 16 is the first one of the third cell.
  EXPECT_EQ(t.machine.pixels()[16], 0);  // nothing beyond the two cells
}

TEST(GraphicsScreenTest, TheGridIsFortyColumnsWide) {
  TestMachine t;
  t.machine.setGraphicsMode();
  t.machine.setTextColour(63);
  // The screen is 320 pixels wide and a glyph 8, which makes 40 columns. As in text mode, the
  // character in the last column wraps at once.
  t.machine.printText(std::string(39, '-'));
  expectCursor(t.machine, {1, 40});
  t.machine.printText("M");
  expectGlyphAt(t.machine, 1, 40, 'M', 63);
  expectCursor(t.machine, {2, 1});
}

TEST(GraphicsScreenTest, AScrollMovesThePixelRowsUpByEight) {
  // A wrap and a line break both scroll from row 25, and the pixels must move in the same way for
  // each.
  for (const bool byWrap : {false, true}) {
    SCOPED_TRACE(byWrap ? "wrap" : "line break");
    TestMachine t;
    t.machine.setGraphicsMode();
    t.machine.setTextColour(40);
    t.machine.moveCursor(25, 1);
    t.machine.printText("Z");  // pixel rows 192..199
    // This mark checks the distance: it must turn up at pixel row 100 - 8 = 92 and be gone from
    // row 100.
    t.machine.writeVideoByte(100 * sv::screenWidth + 3, 9);
    t.machine.writeVideoByte(5 * sv::screenWidth + 300, 11);  // in the band that scrolls off
    if (byWrap) {
      t.machine.moveCursor(25, 40);
      t.machine.printText("!");
    } else {
      t.machine.printLine("");
    }
    expectGlyphAt(t.machine, 25, 1, 'Z', 40, 8);
    if (byWrap) expectGlyphAt(t.machine, 25, 40, '!', 40, 8);
    EXPECT_EQ(t.machine.pixels()[92 * sv::screenWidth + 3], 9);
    EXPECT_EQ(t.machine.pixels()[100 * sv::screenWidth + 3], 0);
    // No other pixel is drawn with 11, so finding none anywhere shows that the top band was
    // dropped and not carried round to the bottom.
    int left = 0;
    for (const std::uint8_t p : t.machine.pixels()) left += p == 11;
    EXPECT_EQ(left, 0);
    // The eight pixel rows that the scroll opens at the bottom must be filled with entry 0.
    for (int i = 192 * sv::screenWidth; i < sv::screenWidth * sv::screenHeight; ++i)
      ASSERT_EQ(t.machine.pixels()[i], 0);
    expectCursor(t.machine, {25, 1});
  }
}

TEST(GraphicsScreenTest, ClearScreenBlanksThePixelsAndHomes) {
  TestMachine t;
  t.machine.setGraphicsMode();
  t.machine.setPaletteEntry(1, 10, 20, 30);
  t.machine.setTextColour(63);
  t.machine.moveCursor(10, 10);
  t.machine.printText("xyz");
  t.machine.clearScreen();
  for (const std::uint8_t p : t.machine.pixels()) ASSERT_EQ(p, 0);
  expectCursor(t.machine, {1, 1});
  EXPECT_EQ(t.machine.mode(), sv::VideoMode::graphics);
  EXPECT_EQ(t.machine.palette()[1].green, 20);  // the palette stays
}

TEST(GraphicsScreenTest, VideoBytesAndPutImage) {
  TestMachine t;
  t.machine.setGraphicsMode();
  t.machine.writeVideoByte(0, 1);
  // Offsets 319 and 320 lie on both sides of a row's end, which pins the layout to offset = y *
  // 320 + x.
  t.machine.writeVideoByte(319, 2);
  t.machine.writeVideoByte(320, 3);
  t.machine.writeVideoByte(320 * 200 - 1, 4);
  EXPECT_EQ(t.machine.pixels()[0], 1);
  EXPECT_EQ(t.machine.pixels()[319], 2);
  EXPECT_EQ(t.machine.pixels()[320], 3);  // row 1, column 0
  EXPECT_EQ(t.machine.pixels()[63999], 4);

  // Two header words, 320 * 8 = 2560 and the 200 rows, come before 64000 pixel bytes, which take
  // up 32000 words.
  std::vector<std::uint16_t> image(32002, 0);
  image[0] = 2560;
  image[1] = 200;
  auto* bytes = reinterpret_cast<std::uint8_t*>(image.data() + 2);
  // 251 is prime and does not divide 320, so each of the 200 rows starts with a different value
  // and an image shifted by whole rows would not match.
  for (int i = 0; i < 320 * 200; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  t.machine.putImage(image.data());
  for (int i = 0; i < 320 * 200; ++i) ASSERT_EQ(t.machine.pixels()[i], i % 251) << i;
}

TEST(PaletteTest, SixBitComponentsExpandByTheOneRule) {
  struct Case {
    int sixBit, eightBit;  // (v * 255 + 31) / 63 in integers
  };
  // The 31 rounds the division to the nearest value: 1 gives (255 + 31) / 63 = 4, and 32 gives
  // 8191 / 63 = 130. Both ends of the range stay exact, 0 and 255.
  for (const Case c :
       {Case{0, 0}, Case{1, 4}, Case{2, 8}, Case{31, 125}, Case{32, 130}, Case{62, 251}, Case{63, 255}}) {
    EXPECT_EQ(sv::expandComponent(static_cast<std::uint8_t>(c.sixBit)), c.eightBit) << c.sixBit;
  }
}

TEST(KeyBufferTest, HoldsFifteenKeysAndDropsTheSixteenth) {
  TestMachine t;
  // Built from single characters because a string literal would end at its leading zero byte. Such
  // a two-byte key takes one place in the buffer, so it is the fifteenth key after the 14 letters.
  const std::string extendedUp{'\0', 'H'};
  for (int i = 0; i < 14; ++i) EXPECT_TRUE(t.machine.keys().push(std::string(1, static_cast<char>('a' + i))));
  EXPECT_TRUE(t.machine.keys().push(extendedUp));
  // A full buffer refuses the new key and keeps the old ones, and push reports this by returning
  // false.
  EXPECT_FALSE(t.machine.keys().push("z"));
  EXPECT_EQ(t.machine.keys().size(), 15);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(t.machine.readKey(), std::string(1, static_cast<char>('a' + i)));
  const std::string last = t.machine.readKey();
  EXPECT_EQ(last, extendedUp);
  EXPECT_EQ(last.size(), 2u);
  EXPECT_EQ(t.machine.readKey(), "");  // the dropped key never arrives
  // Room again once keys are taken, in the order they came.
  EXPECT_TRUE(t.machine.keys().push("1"));
  EXPECT_TRUE(t.machine.keys().push("2"));
  EXPECT_EQ(t.machine.readKey(), "1");
  EXPECT_EQ(t.machine.readKey(), "2");
}

TEST(KeyBufferTest, ReadKeyNeverWaits) {
  TestMachine t;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(t.machine.readKey(), "");
    // An empty buffer makes readKey poll the display once and return an empty string, so a loop
    // that waits for a key has to do its own waiting.
    EXPECT_EQ(t.display.polls, i);  // one look at the display per call, and back
  }
  t.display.pending = {"q"};
  EXPECT_EQ(t.machine.readKey(), "q");  // a key that arrives at the poll is taken at once
  EXPECT_EQ(t.machine.readKey(), "");
}

TEST(ClockTest, VirtualReadingsInTheDaysForm) {
  // The arguments are the first reading and the step added after each one. Quarter seconds are
  // exact in a float even close to 86400, so the readings can be compared with EXPECT_EQ.
  sv::VirtualClock clock(3600.0 * 23 + 60 * 59 + 59.5, 0.25);  // 23:59:59.50
  EXPECT_EQ(clock.read(), 86399.5f);
  EXPECT_EQ(clock.read(), 86399.75f);
  EXPECT_EQ(clock.read(), 0.0f);  // midnight
  EXPECT_EQ(clock.read(), 0.25f);
  EXPECT_EQ(clock.readings(), 4);
  // Backwards through midnight, and days on.
  sv::VirtualClock back(0.25, -0.25);
  EXPECT_EQ(back.read(), 0.25f);
  EXPECT_EQ(back.read(), 0.0f);
  EXPECT_EQ(back.read(), 86399.75f);
  // The second reading is 0.25 - 86400.5 = -86400.25, more than a day before midnight. Adding a
  // single day would leave it negative; two days give 86399.75.
  sv::VirtualClock farBack(0.25, -86400.5);
  EXPECT_EQ(farBack.read(), 0.25f);
  EXPECT_EQ(farBack.read(), 86399.75f);
  // The start lies three days on and the step is a whole day, so both readings fall at ten seconds
  // past midnight.
  sv::VirtualClock later(3 * 86400.0 + 10, 86400);
  EXPECT_EQ(later.read(), 10.0f);
  EXPECT_EQ(later.read(), 10.0f);

  sv::SystemClock system;
  const float now = system.read();
  // The real time cannot be predicted, so just its range is checked; midnight itself must read as
  // 0, never as 86400.
  EXPECT_GE(now, 0.0f);
  EXPECT_LT(now, 86400.0f);
}

TEST(TextFileTest, LinesEndAtLfCrLfOrALoneCr) {
  svtest::ScratchDir dir;
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> lines;
  };
  // CR LF counts as one line end, but a CR not followed by LF ends a line of its own: "x\r\r\ny"
  // therefore has an empty line between x and y. LF CR is two ends for the same reason. A line end
  // at the very end of the file adds no empty line.
  const std::vector<Case> cases = {
      {"LF", "a b\n\nc\n", {"a b", "", "c"}},
      {"CR LF", "a b\r\n\r\nc\r\n", {"a b", "", "c"}},
      {"lone CR", "a b\r\rc\r", {"a b", "", "c"}},
      {"mixed", "one\ntwo\r\nthree\rfour", {"one", "two", "three", "four"}},
      {"CR CR LF", "x\r\r\ny\n", {"x", "", "y"}},
      {"no end on the last line", "last", {"last"}},
      {"LF CR", "p\n\rq\n", {"p", "", "q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine t;
    const std::string path = dir.write("lines.txt", c.content);
    t.machine.openTextFile(path);
    for (const std::string& line : c.lines) EXPECT_EQ(t.machine.readTextLine(), line);
    // One read too many must throw, which shows that the file held no lines beyond those listed.
    EXPECT_THROW(t.machine.readTextLine(), sv::PlatformError);
    // Closed before the next case writes its content under the same name.
    t.machine.closeFiles();
  }
}

TEST(TextFileTest, ReadingPastTheEndNamesTheFileAndLine) {
  svtest::ScratchDir dir;
  TestMachine t;
  const std::string path = dir.write("two.txt", "1\n2\n");
  t.machine.openTextFile(path);
  t.machine.readTextLine();
  t.machine.readTextLine();
  // Caught by hand because the kind and the message are checked as well as the type; FAIL covers
  // the case that nothing is thrown. The line named is the one that could not be read, the third
  // of two.
  try {
    t.machine.readTextLine();
    FAIL() << "read a third line";
  } catch (const sv::PlatformError& error) {
    EXPECT_EQ(error.kind(), sv::ErrorKind::inputPastEnd);
    const std::string message = error.what();
    EXPECT_NE(message.find("Input past end of file"), std::string::npos) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("line 3"), std::string::npos) << message;
  }
  // Opening again starts from the first line.
  t.machine.openTextFile(path);
  EXPECT_EQ(t.machine.readTextLine(), "1");
}

TEST(TextFileTest, AMissingFileIsNotFound) {
  svtest::ScratchDir dir;
  TestMachine t;
  const std::string path = dir.path("absent.plg");
  try {
    // The error must come from opening the file, not from the first read.
    t.machine.openTextFile(path);
    FAIL() << "opened a missing file";
  } catch (const sv::PlatformError& error) {
    EXPECT_EQ(error.kind(), sv::ErrorKind::fileNotFound);
    const std::string message = error.what();
    EXPECT_NE(message.find("File not found"), std::string::npos) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
  }
}

TEST(EndProgramTest, ClosesFilesRestoresAndUnwinds) {
  svtest::ScratchDir dir;
  TestMachine t;
  t.machine.openTextFile(dir.write("open.txt", "line\n"));
  // endProgram leaves by throwing ProgramEnd, so the callers' destructors still run on the way
  // out. Code that calls it must let this exception through.
  EXPECT_THROW(t.machine.endProgram(), sv::ProgramEnd);
  EXPECT_EQ(t.display.restores, 1);
  // The file still has its one line unread, so the error here comes from the closing and not from
  // reaching the end.
  EXPECT_THROW(t.machine.readTextLine(), sv::PlatformError);  // nothing is open any more
}

}  // namespace
