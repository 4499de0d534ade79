/*
 * Checks the 8x8 and 8x16 bitmap fonts against layout rules rather than stored pictures. Two
 * adapters copy each font's glyph into a plain row vector, so one test body can loop over a table
 * holding both fonts. Small helpers reduce those rows to blankness and to the first and last inked
 * row, which the ink, spacing and baseline tests compare with limits chosen by font height. The
 * last test reads glyph bytes directly and pins the bit order that the column masks elsewhere rely
 * on.
 */
#include "platform/font.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kFirst = 32;
constexpr int kLast = 126;

// Both fonts as plain row lists, so every check runs over each of them.
struct Font {
  const char* name;
  std::size_t height;
  // Returning a fresh vector gives both glyph types one signature, whatever their row count.
  std::vector<std::uint8_t> (*rows)(unsigned char);
};

std::vector<std::uint8_t> rows8(unsigned char code) {
  const sv::Glyph8& g = sv::glyph8x8(code);
  return {g.begin(), g.end()};
}

std::vector<std::uint8_t> rows16(unsigned char code) {
  const sv::Glyph16& g = sv::glyph8x16(code);
  return {g.begin(), g.end()};
}

const Font kFonts[] = {{"8x8", 8, rows8}, {"8x16", 16, rows16}};

bool blank(const std::vector<std::uint8_t>& rows) {
  for (std::uint8_t r : rows) {
    if (r != 0) return false;
  }
  return true;
}

// Rows holding at least one lit pixel, first and last; -1 when blank.
int topRow(const std::vector<std::uint8_t>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] != 0) return static_cast<int>(i);
  }
  return -1;
}

int bottomRow(const std::vector<std::uint8_t>& rows) {
  // The test compares before it decrements, so the body sees size - 1 down to 0, and an empty
  // vector falls through to -1 without an out-of-range index.
  for (std::size_t i = rows.size(); i-- > 0;) {
    if (rows[i] != 0) return static_cast<int>(i);
  }
  return -1;
}

std::string label(char c) { return std::string("'") + c + "'"; }

TEST(Font, OnlyPrintableAsciiHasInk) {
  for (const Font& font : kFonts) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int code = 0; code < 256; ++code) {
      // The strict comparison puts the space, code 32, among the codes that must be blank, along
      // with 0 to 31 and 127 to 255.
      const bool printable = code > kFirst && code <= kLast;
      EXPECT_EQ(!blank(font.rows(static_cast<unsigned char>(code))), printable) << font.name << " code " << code;
    }
  }
}

TEST(Font, PrintableGlyphsAreAllDifferent) {
  for (const Font& font : kFonts) {
    std::set<std::string> seen;
    for (int code = kFirst; code <= kLast; ++code) {
      const std::vector<std::uint8_t> rows = font.rows(static_cast<unsigned char>(code));
      // The range constructor keeps zero rows as characters, so whole glyphs are compared. The
      // space takes the one blank entry, and a second blank glyph would fail here.
      EXPECT_TRUE(seen.insert(std::string(rows.begin(), rows.end())).second)
          << font.name << " " << label(static_cast<char>(code)) << " repeats an earlier glyph";
    }
  }
}

// Only '_' may touch the right-hand column and only descending glyphs reach below the
// baseline, otherwise neighbouring characters run together.
TEST(Font, GlyphsLeaveTheCellGap) {
  const std::string descending = ",;_gjpqyQ|$";
  for (const Font& font : kFonts) {
    const int lastRowForBody = font.height == 8 ? 6 : 11;
    for (int code = kFirst; code <= kLast; ++code) {
      const char c = static_cast<char>(code);
      const std::vector<std::uint8_t> rows = font.rows(static_cast<unsigned char>(code));
      if (c != '_') {
        for (std::size_t r = 0; r < rows.size(); ++r) {
          EXPECT_EQ(rows[r] & 0x01, 0) << font.name << " " << label(c) << " row " << r;
        }
      }
      // This binds descending glyphs and '_' too, keeping row 15 empty between text lines. The 8x8
      // font has no such rule, so its descenders may use row 7.
      if (font.height == 16) {
        EXPECT_EQ(rows.back(), 0) << font.name << " " << label(c) << " uses the bottom row";
      }
      if (descending.find(c) == std::string::npos) {
        // A blank glyph gives -1 and passes, which lets the space through.
        EXPECT_LE(bottomRow(rows), lastRowForBody) << font.name << " " << label(c) << " drops below the baseline";
      }
    }
  }
}

// Capitals rise above the small letters; g j p q y hang below the others.
TEST(Font, LettersSitOnACommonBaseline) {
  for (const Font& font : kFonts) {
    const int capTop = font.height == 8 ? 0 : 2;
    const int baseline = font.height == 8 ? 6 : 11;
    for (char c = 'A'; c <= 'Z'; ++c) {
      const std::vector<std::uint8_t> rows = font.rows(static_cast<unsigned char>(c));
      EXPECT_EQ(topRow(rows), capTop) << font.name << " " << label(c);
      // The tail of 'Q' reaches row 12 in the 8x16 font but stays on row 6 in the 8x8 one.
      const int expectedBottom = c == 'Q' && font.height == 16 ? baseline + 1 : baseline;
      EXPECT_EQ(bottomRow(rows), expectedBottom) << font.name << " " << label(c);
    }
    const std::vector<std::uint8_t> x = font.rows('x');
    for (char c : std::string("acemnorsuvwxz")) {
      const std::vector<std::uint8_t> rows = font.rows(static_cast<unsigned char>(c));
      // The top of 'x' is the reference, so small letters must agree with each other without a
      // fixed row number.
      EXPECT_EQ(topRow(rows), topRow(x)) << font.name << " " << label(c);
      EXPECT_GT(topRow(rows), capTop) << font.name << " " << label(c);
      EXPECT_EQ(bottomRow(rows), baseline) << font.name << " " << label(c);
    }
    for (char c : std::string("gjpqy")) {
      EXPECT_GT(bottomRow(font.rows(static_cast<unsigned char>(c))), baseline) << font.name << " " << label(c);
    }
  }
}

// '-' is one horizontal bar across the middle; '|' one straight stroke down the cell.
TEST(Font, DashAndBarHaveTheirShape) {
  for (const Font& font : kFonts) {
    const std::vector<std::uint8_t> dash = font.rows('-');
    const int top = topRow(dash);
    EXPECT_EQ(top, bottomRow(dash)) << font.name;
    // With integer division the bar may lie in rows 2 to 5 of the 8x8 font and rows 4 to 10 of the
    // 8x16 one.
    EXPECT_GE(top, static_cast<int>(font.height) / 4) << font.name;
    EXPECT_LE(top, static_cast<int>(font.height) * 5 / 8) << font.name;
    EXPECT_EQ(dash[static_cast<std::size_t>(top)], 0xFC) << font.name;

    const std::vector<std::uint8_t> bar = font.rows('|');
    const std::uint8_t stroke = bar[static_cast<std::size_t>(topRow(bar))];
    for (int r = topRow(bar); r <= bottomRow(bar); ++r) {
      // A gap in the stroke fails as well, since an empty row between the ends differs from the
      // first inked row.
      EXPECT_EQ(bar[static_cast<std::size_t>(r)], stroke) << font.name << " row " << r;
    }
    // The least length is 5 rows for height 8 (6 - 1) and 11 rows for height 16 (12 - 1).
    EXPECT_GE(bottomRow(bar) - topRow(bar) + 1, static_cast<int>(font.height) * 3 / 4 - 1) << font.name;
  }
}

// Bit 7 is the leftmost pixel: 'L' keeps its stem on the left, '/' climbs to the right.
TEST(Font, LeftmostPixelIsTheHighBit) {
  EXPECT_EQ(sv::glyph8x8('L')[0], 0xC0);
  EXPECT_EQ(sv::glyph8x8('L')[6], 0xFC);
  // 0x06 lights columns 5 and 6 at the top, while 0xC0 in row 5 lights columns 0 and 1; a mirrored
  // bit order would swap the slope.
  EXPECT_EQ(sv::glyph8x8('/')[0], 0x06);
  EXPECT_EQ(sv::glyph8x8('/')[5], 0xC0);
  EXPECT_EQ(sv::glyph8x16('L')[2], 0xC0);
  EXPECT_EQ(sv::glyph8x16('L')[11], 0xFC);
  EXPECT_EQ(sv::glyph8x16('/')[2], 0x0C);
  EXPECT_EQ(sv::glyph8x16('/')[11], 0xC0);
  EXPECT_EQ(sv::glyph8x8('A')[0], 0x30);
  EXPECT_EQ(sv::glyph8x16('A')[7], 0xFC);
}

}  // namespace
