// The terminal display: the text screen as characters, the graphics screen as half-block cells
// in 24-bit or 256 colours, raw keyboard input, and the terminal given back on every way out.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/displays.h"
#include "platform/display/terminal_cells.h"
#include "platform/display/terminal_keys.h"
#include "platform/display/terminal_picture.h"
#include "platform/machine.h"

namespace sv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::duration framePeriod = std::chrono::microseconds(1'000'000 / 30);
constexpr char ctrlC = 3;
constexpr char32_t upperHalfBlock = U'\u2580';

// Alternate screen, cursor hidden, no autowrap (a cell in the last column must never scroll).
constexpr std::string_view enterSequence = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
constexpr char leaveSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// What the signal handlers use, ready before they can run.
termios savedModes;
volatile std::sig_atomic_t terminalTaken = 0;
volatile std::sig_atomic_t resized = 0;
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[std::size(endingSignals)];
struct sigaction previousResizeAction;

// Only async-signal-safe calls; the handler resets itself, so the raised signal takes its default action.
extern "C" void onEndingSignal(int signal) {
  const int savedErrno = errno;
  if (terminalTaken) {
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, leaveSequence, sizeof leaveSequence - 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    terminalTaken = 0;
  }
  errno = savedErrno;
  raise(signal);
}

extern "C" void onResize(int) { resized = 1; }

Millis millis(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

void appendCursorMove(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

class TerminalDisplay final : public Display {
 public:
  explicit TerminalDisplay(const termios& modes);
  ~TerminalDisplay() override { restore(); }

  void screenChanged(Machine& machine) override;
  void keyPoll(Machine& machine) override;
  void restore() override;

 private:
  void takeKeys(Machine& machine, Clock::time_point until);
  void deliver(Machine& machine);
  void present(Machine& machine);
  void buildText(const Machine& machine);
  void buildPicture(const Machine& machine);
  CellColour colourOf(const Rgb& rgb) const {
    return trueColour_ ? rgbColour(rgb[0], rgb[1], rgb[2]) : paletteColour(nearestXtermColour(rgb));
  }
  void querySize();
  void writeAll(std::string_view bytes);

  bool taken_ = true;
  bool trueColour_ = false;
  int columns_ = 80, rows_ = 24;
  Clock::time_point lastPresent_ = Clock::now() - framePeriod;
  KeyDecoder decoder_;
  std::vector<std::string> decoded_;
  CellScreen screen_;
  PictureScaler scaler_;
  std::vector<Cell> cells_;
  std::vector<Rgb> dots_;
  std::string out_;
  // The cursor, counted from 1; row 0 when hidden: where the frame wants it and where it is.
  int cursorRow_ = 0, cursorColumn_ = 0;
  int shownCursorRow_ = 0, shownCursorColumn_ = 0;
};

TerminalDisplay::TerminalDisplay(const termios& modes) {
  savedModes = modes;
  const char* colourTerm = std::getenv("COLORTERM");
  trueColour_ = colourTerm && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);

  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onEndingSignal;
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(endingSignals); ++i) sigaction(endingSignals[i], &action, &previousActions[i]);
  action.sa_handler = onResize;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &previousResizeAction);

  // Raw input: no echo, no line editing, Ctrl+C and Ctrl+Z as bytes, Enter as 13; reads never block.
  termios raw = modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  terminalTaken = 1;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  writeAll(enterSequence);
  querySize();
}

void TerminalDisplay::restore() {
  if (!taken_) return;
  taken_ = false;
  writeAll(std::string_view(leaveSequence, sizeof leaveSequence - 1));
  // Unread input (the tail of a key sequence) must not reach the shell.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedModes);
  terminalTaken = 0;
  for (std::size_t i = 0; i < std::size(endingSignals); ++i) sigaction(endingSignals[i], &previousActions[i], nullptr);
  sigaction(SIGWINCH, &previousResizeAction, nullptr);
}

void TerminalDisplay::querySize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  }
}

void TerminalDisplay::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, 100);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal is gone; the input side ends the program
    }
  }
}

void TerminalDisplay::screenChanged(Machine& machine) {
  // Start-up text: drawn at the frame rate at most, and never waited for.
  if (machine.mode() != VideoMode::text) return;
  const Clock::time_point now = Clock::now();
  if (now - lastPresent_ < framePeriod) return;
  takeKeys(machine, now);
  present(machine);
  lastPresent_ = now;
}

void TerminalDisplay::keyPoll(Machine& machine) {
  // Waiting out the rest of the frame period paces the main loop and keeps the key wait idle.
  takeKeys(machine, lastPresent_ + framePeriod);
  present(machine);
  lastPresent_ = Clock::now();
}

void TerminalDisplay::takeKeys(Machine& machine, Clock::time_point until) {
  for (;;) {
    const Clock::time_point now = Clock::now();
    Clock::time_point wake = until;
    if (decoder_.waiting())
      wake = std::min(wake, Clock::time_point(std::chrono::milliseconds(decoder_.decisionTime())));
    const auto timeout =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(wake - now, Clock::duration::zero()));
    const timespec wait{static_cast<time_t>(timeout.count() / 1'000'000'000),
                        static_cast<long>(timeout.count() % 1'000'000'000)};
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = ppoll(&in, 1, &wait, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      machine.endProgram();
    }
    if (ready == 0) {
      // Nothing more to read: a waiting Escape may now be known to stand alone.
      decoder_.expire(millis(Clock::now()), decoded_);
      deliver(machine);
      if (Clock::now() >= until) return;
      continue;
    }
    if (in.revents & POLLIN) {
      char buffer[256];
      const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got > 0) {
        decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(got)), millis(Clock::now()), decoded_);
        deliver(machine);
        if (Clock::now() >= until) return;
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    }
    // Hung up or end of input: nothing can steer the program any more.
    machine.endProgram();
  }
}

void TerminalDisplay::deliver(Machine& machine) {
  std::vector<std::string> keys;
  keys.swap(decoded_);
  for (std::string& key : keys) {
    if (key.size() == 1 && key[0] == ctrlC) machine.endProgram();
    machine.keys().push(std::move(key));  // dropped when the buffer is full, as typed-ahead keys are
  }
}

void TerminalDisplay::buildText(const Machine& machine) {
  const int first = firstTextRow(rows_, machine.cursorRow());
  const int shownRows = std::min(rows_, textRows - first + 1);
  const int shownColumns = std::min(columns_, textColumns);
  for (int r = 0; r < shownRows; ++r) {
    for (int c = 0; c < shownColumns; ++c) {
      const auto code = static_cast<unsigned char>(machine.textCell(first + r, c + 1));
      const char32_t glyph = code < 0x20 ? U' ' : code < 0x7F ? char32_t{code} : U'?';
      cells_[static_cast<std::size_t>(r * columns_ + c)].glyph = glyph;
    }
  }
  const int row = machine.cursorRow() - first + 1;
  if (row <= rows_ && machine.cursorColumn() <= columns_) {
    cursorRow_ = row;
    cursorColumn_ = machine.cursorColumn();
  } else {
    cursorRow_ = cursorColumn_ = 0;
  }
}

void TerminalDisplay::buildPicture(const Machine& machine) {
  cursorRow_ = cursorColumn_ = 0;
  const PictureFit fit = fitPicture(columns_, rows_);
  if (!fit.fits) {
    constexpr std::string_view message = "Enlarge the terminal";
    for (std::size_t c = 0; c < message.size() && c < static_cast<std::size_t>(columns_); ++c) {
      cells_[c].glyph = static_cast<char32_t>(message[c]);
    }
    return;
  }
  scaler_.scale(machine, fit.width, fit.height, dots_);
  const CellColour black = colourOf(Rgb{0, 0, 0});
  auto dot = [&](int x, int y) {
    if (x < fit.left || x >= fit.left + fit.width || y < fit.top || y >= fit.top + fit.height) return black;
    return colourOf(dots_[static_cast<std::size_t>((y - fit.top) * fit.width + (x - fit.left))]);
  };
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) {
      const CellColour upper = dot(c, 2 * r), lower = dot(c, 2 * r + 1);
      cells_[static_cast<std::size_t>(r * columns_ + c)] =
          upper == lower ? Cell{U' ', upper, upper} : Cell{upperHalfBlock, upper, lower};
    }
  }
}

void TerminalDisplay::present(Machine& machine) {
  if (resized) {
    resized = 0;
    querySize();
    screen_.invalidate();
  }
  cells_.assign(static_cast<std::size_t>(columns_ * rows_), Cell{});
  if (machine.mode() == VideoMode::text) {
    buildText(machine);
  } else {
    buildPicture(machine);
  }
  out_.clear();
  if (shownCursorRow_ > 0) out_ += "\x1b[?25l";  // no cursor flitting over the cells being rewritten
  const std::size_t before = out_.size();
  screen_.update(cells_, columns_, rows_, out_);
  if (out_.size() == before && cursorRow_ == shownCursorRow_ && cursorColumn_ == shownCursorColumn_) return;
  if (cursorRow_ > 0) {
    appendCursorMove(out_, cursorRow_, cursorColumn_);
    out_ += "\x1b[?25h";
  }
  shownCursorRow_ = cursorRow_;
  shownCursorColumn_ = cursorColumn_;
  writeAll(out_);
}

}  // namespace

std::unique_ptr<Display> openTerminalDisplay(std::string& whyNot) {
  if (!isatty(STDIN_FILENO)) {
    whyNot = "standard input is not a terminal";
    return nullptr;
  }
  if (!isatty(STDOUT_FILENO)) {
    whyNot = "standard output is not a terminal";
    return nullptr;
  }
  termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) != 0) {
    whyNot = std::string("the terminal's modes cannot be read: ") + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<TerminalDisplay>(modes);
}

}  // namespace sv
