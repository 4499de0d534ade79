// Terminal input bytes to machine keys: printable and control characters as they come, the
// terminal's cursor and function key sequences as extended keys, Escape decided by a timeout;
// and the mouse as the terminal reports it in the SGR form (ESC [ < button ; column ; row M or m).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

// Milliseconds on any steady clock.
using Millis = std::int64_t;

// An Escape with no further byte within this time is the Escape key.
inline constexpr Millis loneEscapeMillis = 50;

// One mouse report: a button pressed or let go, the pointer moved with a button held, or a wheel step.
struct MouseReport {
  enum Kind { press, release, motion, wheelUp, wheelDown } kind;
  int button;       // 0 left, 1 middle, 2 right (presses, releases and motion)
  int column, row;  // the cell, counted from 1
  bool operator==(const MouseReport&) const = default;
};

class KeyDecoder {
 public:
  // Appends to keys every key that the bytes complete; an unfinished sequence waits for the
  // next feed, so sequences may be split across reads.
  void feed(std::string_view bytes, Millis now, std::vector<std::string>& keys);

  // Decides a sequence that has waited loneEscapeMillis: a lone Escape becomes the Escape key,
  // an unfinished longer sequence is dropped.
  void expire(Millis now, std::vector<std::string>& keys);

  // The mouse reports decoded so far, handed over and forgotten.
  void takeMouse(std::vector<MouseReport>& reports);

  bool waiting() const { return !pending_.empty(); }
  Millis decisionTime() const { return lastByte_ + loneEscapeMillis; }  // when waiting

 private:
  void take(char byte, std::vector<std::string>& keys);

  std::string pending_;  // an escape sequence so far, Escape first
  std::vector<MouseReport> mouse_;
  Millis lastByte_ = 0;
};

}  // namespace sv
