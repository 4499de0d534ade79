// The terminal display: the text screen as characters, the graphics screen as half-block cells
// in 24-bit or 256 colours, raw keyboard input, and the terminal given back on every way out:
// the program's end, every signal that ends it, a sanitizer's report, and a stop (Ctrl+Z).
#include <fcntl.h>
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

#ifdef VIEWER_SANITIZE
#include <sanitizer/common_interface_defs.h>
#endif

#include "platform/display/displays.h"
#include "platform/display/terminal_cells.h"
#include "platform/display/terminal_keys.h"
#include "platform/display/terminal_picture.h"
#include "platform/display/terminal_type.h"
#include "platform/machine.h"
#include "platform/pointer_keys.h"

namespace sv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::duration framePeriod = std::chrono::microseconds(1'000'000 / 30);
constexpr char ctrlC = 3;
constexpr char ctrlZ = 26;
constexpr char32_t upperHalfBlock = U'\u2580';

// Alternate screen, cursor hidden, no autowrap (a cell in the last column must never scroll),
// and the mouse reported (presses, motion while a button is held, in the SGR form), only ever
// after raw mode is on, so that no report is echoed, and off again before raw mode is left.
constexpr char enterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char leaveSequence[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// What the signal handlers use, ready before any of them is installed. The terminal is reached
// through descriptors of its own, so it is given back even when standard input or output has
// been closed meanwhile.
int terminalIn = -1, terminalOut = -1;
termios savedModes, rawModes;
volatile std::sig_atomic_t terminalWanted = 0;  // the display runs: it takes the terminal when in the foreground
volatile std::sig_atomic_t terminalTaken = 0;   // raw modes and the alternate screen are on
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;  // back from a stop: the whole screen needs drawing

// Every signal whose default action ends the program; a handler gives the terminal back and lets
// the signal end it as it would have. Where a handler is already installed (the sanitizers' own
// for SEGV, BUS and FPE) or the signal is ignored, it stays so.
constexpr int endingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int signalCount = NSIG;
struct sigaction previousActions[signalCount];
bool replaced[signalCount];

void writeRaw(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(terminalOut, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // gone, or full: a handler must not wait
    }
  }
}

// Async-signal-safe, both.
void leaveTerminal() {
  if (!terminalTaken) return;
  terminalTaken = 0;
  writeRaw(leaveSequence, sizeof leaveSequence - 1);
  tcsetattr(terminalIn, TCSANOW, &savedModes);
}

void enterTerminal() {
  terminalTaken = 1;
  tcsetattr(terminalIn, TCSANOW, &rawModes);
  writeRaw(enterSequence, sizeof enterSequence - 1);
}

// After a stop: continued in the background (bg), the terminal stays the shell's until fg.
void retakeTerminal() {
  if (!terminalWanted || terminalTaken || tcgetpgrp(terminalIn) != getpgrp()) return;
  enterTerminal();
  continued = 1;
}

// SA_RESETHAND has put the default action back; the signal raised again is held until the
// handler returns, and then ends the program as it would have.
extern "C" void onEndingSignal(int signal) {
  const int savedErrno = errno;
  leaveTerminal();
  raise(signal);
  errno = savedErrno;
}

// A stop (SIGTSTP, or Ctrl+Z read as a byte): the terminal is given back while the program is
// stopped, and taken again when it continues.
extern "C" void onStop(int) {
  const int savedErrno = errno;
  leaveTerminal();
  struct sigaction standard {};
  struct sigaction ours {};
  sigemptyset(&standard.sa_mask);
  standard.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &standard, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  // The program stops here until SIGCONT. In an orphaned process group, with no shell to continue
  // it, the kernel drops the stop and it goes on at once.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  retakeTerminal();
  errno = savedErrno;
}

// Continued after any stop, SIGSTOP too: the shell may have changed the modes meanwhile, and the
// screen holds whatever was written to it. Also fg after bg.
extern "C" void onContinue(int) {
  const int savedErrno = errno;
  if (terminalTaken) tcsetattr(terminalIn, TCSANOW, &rawModes);
  retakeTerminal();
  continued = 1;
  errno = savedErrno;
}

extern "C" void onResize(int) { resized = 1; }

#ifdef VIEWER_SANITIZE
// A sanitizer's report ends the program through _exit, past every handler and destructor.
extern "C" void onSanitizerDeath() { leaveTerminal(); }
#endif

void blockEndingSignals(sigset_t& previous) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
}

bool isDefault(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
}

void replaceAction(int signal, void (*handler)(int), int flags) {
  if (signal <= 0 || signal >= signalCount || !isDefault(signal)) return;
  struct sigaction action {};
  sigfillset(&action.sa_mask);  // no other signal in the middle of a handler
  action.sa_handler = handler;
  action.sa_flags = flags;
  if (sigaction(signal, &action, &previousActions[signal]) == 0) replaced[signal] = true;
}

void installHandlers() {
  for (int signal : endingSignals) replaceAction(signal, onEndingSignal, SA_RESETHAND);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) replaceAction(signal, onEndingSignal, SA_RESETHAND);
  replaceAction(SIGTSTP, onStop, SA_RESTART);
  replaceAction(SIGCONT, onContinue, SA_RESTART);
  replaceAction(SIGWINCH, onResize, SA_RESTART);
#ifdef VIEWER_SANITIZE
  __sanitizer_set_death_callback(onSanitizerDeath);
#endif
}

void removeHandlers() {
#ifdef VIEWER_SANITIZE
  __sanitizer_set_death_callback(nullptr);
#endif
  for (int signal = 1; signal < signalCount; ++signal) {
    if (replaced[signal]) sigaction(signal, &previousActions[signal], nullptr);
    replaced[signal] = false;
  }
}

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
  void waiting(Machine& machine) override { screenChanged(machine); }
  void keyPoll(Machine& machine) override;
  void restore() override;

 private:
  void takeKeys(Machine& machine, Clock::time_point until);
  void deliver(Machine& machine);
  void pointAt(const MouseReport& report, double& x, double& y) const;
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
  bool canStop_ = false;  // Ctrl+Z stops the program: SIGTSTP has its default action here
  int columns_ = 80, rows_ = 24;
  DrawnArea area_;
  Clock::time_point lastPresent_ = Clock::now() - framePeriod;
  KeyDecoder decoder_;
  std::vector<std::string> decoded_;
  std::vector<MouseReport> mouse_;
  PointerKeys pointer_;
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

  // Raw input: no echo, no line editing, Ctrl+C and Ctrl+Z as bytes, Enter as 13; reads never block.
  rawModes = modes;
  rawModes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  rawModes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  rawModes.c_cc[VMIN] = 0;
  rawModes.c_cc[VTIME] = 0;

  canStop_ = isDefault(SIGTSTP);
  installHandlers();
  terminalWanted = 1;
  terminalTaken = 1;
  tcsetattr(terminalIn, TCSADRAIN, &rawModes);
  writeAll(enterSequence);
  querySize();
}

void TerminalDisplay::restore() {
  if (!taken_) return;
  taken_ = false;
  // No handler in the middle: a signal now is held until the terminal is back and the handlers
  // are the ones found, and then acts as it would have.
  sigset_t previous;
  blockEndingSignals(previous);
  terminalWanted = 0;
  if (terminalTaken) {
    terminalTaken = 0;
    writeAll(std::string_view(leaveSequence, sizeof leaveSequence - 1));
    // Unread input (the tail of a key sequence) must not reach the shell.
    tcsetattr(terminalIn, TCSAFLUSH, &savedModes);
  }
  removeHandlers();
  close(terminalIn);
  close(terminalOut);
  terminalIn = terminalOut = -1;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void TerminalDisplay::querySize() {
  winsize size{};
  if (ioctl(terminalOut, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  }
}

void TerminalDisplay::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(terminalOut, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{terminalOut, POLLOUT, 0};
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
    pollfd in{terminalIn, POLLIN, 0};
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
      const ssize_t got = read(terminalIn, buffer, sizeof buffer);
      if (got > 0) {
        decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(got)), millis(Clock::now()), decoded_);
        deliver(machine);
        if (Clock::now() >= until) return;
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Raw reads return nothing at once when there is nothing: the bytes went to another reader
      // (the shell, while this program was in the background) unless the terminal hung up.
      if (got == 0 && !(in.revents & (POLLHUP | POLLERR | POLLNVAL))) return;
    }
    // Hung up or end of input: nothing can steer the program any more.
    machine.endProgram();
  }
}

void TerminalDisplay::deliver(Machine& machine) {
  std::vector<std::string> keys;
  keys.swap(decoded_);
  // The mouse: the left button, the right one and the wheel, with the time they were read.
  decoder_.takeMouse(mouse_);
  const PointerMillis now = millis(Clock::now());
  for (const MouseReport& report : mouse_) {
    double x = 0, y = 0;
    pointAt(report, x, y);
    switch (report.kind) {
      case MouseReport::press:
        if (report.button == 0) pointer_.down(0, x, y, now);
        if (report.button == 2) pointer_.wayBack();
        break;
      case MouseReport::motion:
        if (report.button == 0) pointer_.move(0, x, y, now);
        break;
      case MouseReport::release: pointer_.up(0, x, y, now); break;
      case MouseReport::wheelUp: pointer_.wheel(1); break;
      case MouseReport::wheelDown: pointer_.wheel(-1); break;
    }
  }
  mouse_.clear();
  const int room = keyBufferCapacity - machine.keys().size() - static_cast<int>(keys.size());
  pointer_.keys(now, std::max(room, 0), machine.mode() == VideoMode::text, keys);
  for (std::string& key : keys) {
    if (key.size() == 1 && key[0] == ctrlC) machine.endProgram();
    if (key.size() == 1 && key[0] == ctrlZ) {
      // As the terminal's own Ctrl+Z would: the handler gives the terminal back and stops.
      if (canStop_) raise(SIGTSTP);
      continue;
    }
    machine.keys().push(std::move(key));  // dropped when the buffer is full, as typed-ahead keys are
  }
}

// A cell on the machine's screen, in its pixels, as the picture shows it: the middle of the cell's
// column and of its two dot rows.
void TerminalDisplay::pointAt(const MouseReport& report, double& x, double& y) const {
  const PictureFit fit = fitPicture(area_.columns, area_.rows);
  if (!fit.fits) {
    x = y = 0;
    return;
  }
  const double dotX = report.column - 1 - area_.left + 0.5 - fit.left;
  const double dotY = 2.0 * (report.row - 1 - area_.top) + 1.0 - fit.top;
  x = dotX * screenWidth / fit.width;
  y = dotY * screenHeight / fit.height;
}

void TerminalDisplay::buildText(const Machine& machine) {
  const int first = firstTextRow(area_.rows, machine.cursorRow());
  const int shownRows = std::min(area_.rows, textRows - first + 1);
  const int shownColumns = std::min(area_.columns, textColumns);
  for (int r = 0; r < shownRows; ++r) {
    for (int c = 0; c < shownColumns; ++c) {
      const auto code = static_cast<unsigned char>(machine.textCell(first + r, c + 1));
      const char32_t glyph = code < 0x20 ? U' ' : code < 0x7F ? char32_t{code} : U'?';
      cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(area_.columns) + static_cast<std::size_t>(c)]
          .glyph = glyph;
    }
  }
  const int row = machine.cursorRow() - first + 1;
  if (row <= area_.rows && machine.cursorColumn() <= area_.columns) {
    cursorRow_ = area_.top + row;
    cursorColumn_ = area_.left + machine.cursorColumn();
  } else {
    cursorRow_ = cursorColumn_ = 0;
  }
}

void TerminalDisplay::buildPicture(const Machine& machine) {
  cursorRow_ = cursorColumn_ = 0;
  const PictureFit fit = fitPicture(area_.columns, area_.rows);
  if (!fit.fits) {
    constexpr std::string_view message = "Enlarge the terminal";
    for (std::size_t c = 0; c < message.size() && c < static_cast<std::size_t>(area_.columns); ++c) {
      cells_[c].glyph = static_cast<char32_t>(message[c]);
    }
    return;
  }
  scaler_.scale(machine, fit.width, fit.height, dots_);
  const CellColour black = colourOf(Rgb{0, 0, 0});
  auto dot = [&](int x, int y) {
    if (x < fit.left || x >= fit.left + fit.width || y < fit.top || y >= fit.top + fit.height) return black;
    return colourOf(dots_[static_cast<std::size_t>(y - fit.top) * static_cast<std::size_t>(fit.width) +
                          static_cast<std::size_t>(x - fit.left)]);
  };
  std::size_t index = 0;
  for (int r = 0; r < area_.rows; ++r) {
    for (int c = 0; c < area_.columns; ++c) {
      const CellColour upper = dot(c, 2 * r), lower = dot(c, 2 * r + 1);
      cells_[index++] = upper == lower ? Cell{U' ', upper, upper} : Cell{upperHalfBlock, upper, lower};
    }
  }
}

void TerminalDisplay::present(Machine& machine) {
  if (!terminalTaken) {
    // In the background after a stop, the screen is the shell's; fg of a running job sends no
    // signal, so each frame looks whether the terminal has come back.
    sigset_t previous;
    blockEndingSignals(previous);
    retakeTerminal();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (!terminalTaken) return;
  }
  if (resized || continued) {
    resized = 0;
    continued = 0;
    querySize();
    screen_.invalidate();
    shownCursorRow_ = shownCursorColumn_ = 0;
  }
  const bool text = machine.mode() == VideoMode::text;
  area_ = drawnArea(columns_, rows_, !text);
  cells_.assign(area_.cells(), Cell{});
  if (text) {
    buildText(machine);
  } else {
    buildPicture(machine);
  }
  out_.clear();
  if (shownCursorRow_ > 0) out_ += "\x1b[?25l";  // no cursor flitting over the cells being rewritten
  const std::size_t before = out_.size();
  screen_.update(cells_, area_.columns, area_.rows, out_, area_.left, area_.top);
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
  // Before any escape sequence: a terminal that cannot show them would print them as text.
  whyNot = terminalUnfit(std::getenv("TERM"), terminfoDirectories());
  if (!whyNot.empty()) return nullptr;
  termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) != 0) {
    whyNot = std::string("the terminal's modes cannot be read: ") + std::strerror(errno);
    return nullptr;
  }
  terminalIn = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  terminalOut = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (terminalIn < 0 || terminalOut < 0) {
    whyNot = std::string("the terminal cannot be kept open: ") + std::strerror(errno);
    if (terminalIn >= 0) close(terminalIn);
    if (terminalOut >= 0) close(terminalOut);
    terminalIn = terminalOut = -1;
    return nullptr;
  }
  return std::make_unique<TerminalDisplay>(modes);
}

}  // namespace sv
