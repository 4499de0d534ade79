/*
 * Feeds raw terminal input to a KeyDecoder and compares the keys and mouse reports that come out.
 * feed passes on what is already certain and holds back an unfinished sequence, expire settles
 * what is held once the timeout has run, and takeMouse hands over the mouse reports apart from the
 * keys. Time is an argument of feed and expire, so the tests set it freely and never sleep.
 */
#include "platform/display/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"

namespace {

using Keys = std::vector<std::string>;

std::string extended(int scanCode) { return sv::extendedKey(scanCode); }

// Keys that arrive as escape sequences are expected as extended keys built from PC scan codes,
// such as 72 for the up arrow.
const std::string up = extended(72), down = extended(80), left = extended(75), right = extended(77);
const std::string home = extended(71), end = extended(79), pageUp = extended(73), pageDown = extended(81);
const std::string insert = extended(82), del = extended(83);
// F1 to F10 run without a gap from 59 to 68; F11 does not follow on, hence the second base.
std::string f(int n) { return extended(n <= 10 ? 58 + n : 122 + n); }  // F11 133, F12 134
const std::string escape(1, '\x1b');

// Each read is fed a millisecond after the last, well within the Escape timeout; then time
// passes and whatever still waits is decided.
Keys decode(const std::vector<std::string>& reads) {
  sv::KeyDecoder decoder;
  Keys keys;
  sv::Millis now = 1000;
  for (const std::string& bytes : reads) decoder.feed(bytes, now++, keys);
  decoder.expire(now + 1000, keys);
  EXPECT_FALSE(decoder.waiting());
  return keys;
}

// Keys may hold Escape or zero bytes, which a failure message would show badly, so each key
// becomes its byte values in brackets: "q" gives "[113 ]". The cast keeps bytes above 127 from
// printing as negative numbers.
std::string printable(const Keys& keys) {
  std::string text;
  for (const std::string& key : keys) {
    text += '[';
    for (char c : key) text += std::to_string(static_cast<unsigned char>(c)) + ' ';
    text += ']';
  }
  return text;
}

struct Case {
  const char* name;
  // Each string is one read, so the borders between strings are where a sequence gets split.
  std::vector<std::string> reads;
  Keys keys;
};

TEST(KeyDecoder, ByteSequencesToKeys) {
  // The numbers before the tilde have gaps: F5 is 15 but F6 is 17, and F10 is 21 but F11 is 23.
  // The row split into "2", "4" and "~" therefore gives F12, scan code 134. A parameter after the
  // semicolon carries the modifiers and does not change the key.
  const Case cases[] = {
      {"letters and symbols", {"qA+-"}, {"q", "A", "+", "-"}},
      {"Enter", {"\r"}, {"\r"}},
      {"Ctrl+C as a byte", {"\x03"}, {"\x03"}},
      {"lone Escape", {"\x1b"}, {escape}},
      {"CSI arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {up, down, right, left}},
      {"SS3 arrows", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, {up, down, right, left}},
      {"SS3 F1..F4", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {f(1), f(2), f(3), f(4)}},
      {"CSI F1..F4 with modifier", {"\x1b[1;2P\x1b[1;5Q\x1b[1;3R\x1b[1;2S"}, {f(1), f(2), f(3), f(4)}},
      {"tilde F1..F5", {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}, {f(1), f(2), f(3), f(4), f(5)}},
      {"tilde F6..F10", {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}, {f(6), f(7), f(8), f(9), f(10)}},
      {"F11 and F12", {"\x1b[23~\x1b[24~"}, {extended(133), extended(134)}},
      {"Linux console F1 and F5", {"\x1b[[A\x1b[[E"}, {f(1), f(5)}},
      {"Home in four forms", {"\x1b[H\x1bOH\x1b[1~\x1b[7~"}, {home, home, home, home}},
      {"End in four forms", {"\x1b[F\x1bOF\x1b[4~\x1b[8~"}, {end, end, end, end}},
      {"editing keys", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, {insert, del, pageUp, pageDown}},
      {"modifiers ignored", {"\x1b[1;5A\x1b[15;2~\x1b[3;5~"}, {up, f(5), del}},
      {"keys between sequences", {"a\x1b[Cb"}, {"a", right, "b"}},
      {"split after Escape", {"\x1b", "[", "A"}, {up}},
      {"split inside the number", {"\x1b[1", "5~"}, {f(5)}},
      {"split before the final byte", {"x\x1b[2", "4", "~y"}, {"x", extended(134), "y"}},
      {"split SS3", {"\x1bO", "S"}, {f(4)}},
      {"unknown sequences vanish", {"\x1b[Z\x1b[99~\x1b[?1;2c\x1b[>0;1c"}, {}},
      {"Alt with a key gives the key", {"\x1bq"}, {"q"}},
      {"Ctrl+C cuts a sequence short", {"\x1b[1", "\x03"}, {"\x03"}},
      {"Escape cuts a sequence short", {"\x1b[1\x1b[D"}, {left}},
      {"two Escapes in a row: the last stands alone", {"\x1b\x1b"}, {escape}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printable(decode(c.reads)), printable(c.keys)) << c.name;
  }
}

TEST(KeyDecoder, LoneEscapeIsDecidedByTheTimeout) {
  sv::KeyDecoder decoder;
  Keys keys;
  decoder.feed("\x1b", 0, keys);
  // The limit is inclusive: a millisecond earlier nothing is decided, and at exactly
  // loneEscapeMillis the Escape comes out. The byte was fed at time 0, so decisionTime equals the
  // timeout itself.
  decoder.expire(sv::loneEscapeMillis - 1, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.waiting());
  EXPECT_EQ(decoder.decisionTime(), sv::loneEscapeMillis);
  decoder.expire(sv::loneEscapeMillis, keys);
  EXPECT_EQ(keys, Keys{escape});
  EXPECT_FALSE(decoder.waiting());
}

TEST(KeyDecoder, SequenceArrivingWithinTheTimeoutIsNoEscape) {
  sv::KeyDecoder decoder;
  Keys keys;
  decoder.feed("\x1b", 0, keys);
  decoder.expire(30, keys);
  decoder.feed("[", 40, keys);
  decoder.expire(60, keys);  // the timeout runs from the last byte, not the first
  decoder.feed("1", 80, keys);
  // The silence here is 45 ms, counted from the read at 80. Counted from the first byte it would
  // be 125, and the sequence would be lost before its last bytes.
  decoder.expire(125, keys);
  decoder.feed("5~", 126, keys);
  EXPECT_EQ(printable(keys), printable({f(5)}));
}

// An Escape followed by "[" is a broken sequence rather than a key press, so the timeout discards
// both bytes. Were they still held, the later "A" would complete an up arrow.
TEST(KeyDecoder, SequenceCutShortByTheTimeoutIsDroppedNotEscape) {
  sv::KeyDecoder decoder;
  Keys keys;
  decoder.feed("\x1b[", 0, keys);
  decoder.expire(sv::loneEscapeMillis, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_FALSE(decoder.waiting());
  decoder.feed("A", 200, keys);  // a later byte is a key of its own
  EXPECT_EQ(keys, Keys{"A"});
}

// Two Escapes in one read give a single key, but here the first is decided at 100, before the
// second arrives, so both count.
TEST(KeyDecoder, EscapesPressedSlowlyEachCount) {
  sv::KeyDecoder decoder;
  Keys keys;
  decoder.feed("\x1b", 0, keys);
  decoder.expire(100, keys);
  decoder.feed("\x1b", 200, keys);
  decoder.expire(300, keys);
  EXPECT_EQ(keys, (Keys{escape, escape}));
}

}  // namespace

namespace {

using sv::MouseReport;

// A report is written as kind, button, column, row, in the order in which the SGR form sends the
// button code and the position.
struct MouseCase {
  std::vector<std::string> reads;
  std::vector<MouseReport> reports;
  Keys keys;  // what else the bytes give
};

// The SGR mouse form as terminals send it (xterm, tmux, and most others), split across reads
// anywhere; what is not a report the decoder knows never becomes a key.
TEST(KeyDecoder, MouseReportsInTheSgrForm) {
  // The first number combines a button with flags: 32 marks motion, so 34 is motion with button 2
  // and 35 is motion with 3, no button held. 64 marks the wheel, with 64 up and 65 down, and 16 is
  // Ctrl, which is dropped. The final letter tells a press (M) from a release (m); a wheel has no
  // release, so 64 with m gives nothing.
  const std::vector<MouseCase> cases = {
      {{"\x1b[<0;10;5M"}, {{MouseReport::press, 0, 10, 5}}, {}},
      {{"\x1b[<0;10;5m"}, {{MouseReport::release, 0, 10, 5}}, {}},
      {{"\x1b[<32;11;5M"}, {{MouseReport::motion, 0, 11, 5}}, {}},
      {{"\x1b[<34;11;5M"}, {{MouseReport::motion, 2, 11, 5}}, {}},
      {{"\x1b[<2;1;1M"}, {{MouseReport::press, 2, 1, 1}}, {}},
      {{"\x1b[<64;40;12M", "\x1b[<65;40;12M"},
       {{MouseReport::wheelUp, 0, 40, 12}, {MouseReport::wheelDown, 1, 40, 12}},
       {}},
      // Shift, Alt and Ctrl change nothing.
      {{"\x1b[<16;3;4M"}, {{MouseReport::press, 0, 3, 4}}, {}},
      // Split anywhere, between keys, at coordinates past 223 (the old form's limit).
      {{"q\x1b[<", "0;1000;", "999", "M", "w"}, {{MouseReport::press, 0, 1000, 999}}, {"q", "w"}},
      {{"\x1b[<35;12345;54321M"}, {{MouseReport::motion, 3, 12345, 54321}}, {}},
      // Not reports: a cell 0, missing or extra fields, the horizontal wheel; nothing at all.
      {{"\x1b[<0;0;5M"}, {}, {}},
      {{"\x1b[<0;5M"}, {}, {}},
      {{"\x1b[<0;1;2;3M"}, {}, {}},
      {{"\x1b[<;1;2M"}, {}, {}},
      {{"\x1b[<66;1;2M"}, {}, {}},
      {{"\x1b[<64;1;2m"}, {}, {}},
      {{"\x1b[<0;1;999999M"}, {}, {}},
      // The cursor keys are untouched.
      {{"\x1b[A"}, {}, {up}},
  };
  for (const MouseCase& c : cases) {
    sv::KeyDecoder decoder;
    Keys keys;
    sv::Millis now = 1000;
    for (const std::string& bytes : c.reads) decoder.feed(bytes, now++, keys);
    decoder.expire(now + 1000, keys);
    std::vector<MouseReport> reports;
    decoder.takeMouse(reports);
    std::string joined;
    for (const std::string& read : c.reads) joined += read;
    EXPECT_EQ(reports, c.reports) << printable({joined});
    EXPECT_EQ(keys, c.keys) << printable({joined});
    // Emptied first, so that whatever the second takeMouse adds would show. Taking the reports
    // must also remove them from the decoder, or each would be handled twice.
    reports.clear();
    decoder.takeMouse(reports);
    EXPECT_TRUE(reports.empty());
  }
}

}  // namespace
