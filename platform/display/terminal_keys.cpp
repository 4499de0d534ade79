// Key decoding for the terminal display: xterm, tmux, rxvt and Linux console key encodings.
#include "platform/display/terminal_keys.h"

#include "platform/keys.h"

namespace sv {
namespace {

// Cursor and F1..F4 keys by final byte, shared by the CSI and SS3 forms.
int letterKey(char final) {
  switch (final) {
    case 'A': return scanCode::up;
    case 'B': return scanCode::down;
    case 'C': return scanCode::right;
    case 'D': return scanCode::left;
    case 'H': return scanCode::home;
    case 'F': return scanCode::end;
    case 'P': return scanCode::function(1);
    case 'Q': return scanCode::function(2);
    case 'R': return scanCode::function(3);
    case 'S': return scanCode::function(4);
    default: return 0;
  }
}

// CSI n ~ (modifiers after a ';' are ignored).
int tildeKey(std::string_view parameters) {
  int n = 0;
  for (char c : parameters) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 99) return 0;
  }
  switch (n) {
    case 1:
    case 7: return scanCode::home;
    case 2: return scanCode::insert;
    case 3: return scanCode::del;
    case 4:
    case 8: return scanCode::end;
    case 5: return scanCode::pageUp;
    case 6: return scanCode::pageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return scanCode::function(n - 10);  // F1..F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return scanCode::function(n - 11);  // F6..F10
    case 23: return scanCode::f11;
    case 24: return scanCode::f12;
    default: return 0;
  }
}

// A complete sequence: Escape, introducer, parameters, final byte. 0 when not a key we know.
int sequenceKey(const std::string& sequence) {
  const char final = sequence.back();
  const std::string_view parameters(sequence.data() + 2, sequence.size() - 3);
  if (sequence[1] == '[' && parameters == "[") {  // Linux console F1..F5
    return final >= 'A' && final <= 'E' ? scanCode::function(1 + (final - 'A')) : 0;
  }
  if (!parameters.empty() && (parameters[0] < '0' || parameters[0] > ';')) return 0;  // private forms
  if (sequence[1] == '[' && final == '~') return tildeKey(parameters);
  return letterKey(final);
}

// ESC [ < b ; x ; y M (m for a release): false when the sequence is not a mouse report.
bool mouseReport(const std::string& sequence, MouseReport& report) {
  if (sequence.size() < 9 || sequence[1] != '[' || sequence[2] != '<') return false;
  const char final = sequence.back();
  if (final != 'M' && final != 'm') return false;
  int values[3] = {};
  int count = 0;
  bool digits = false;
  for (std::size_t i = 3; i + 1 < sequence.size(); ++i) {
    const char c = sequence[i];
    if (c == ';') {
      if (!digits || ++count == 3) return false;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      values[count] = values[count] * 10 + (c - '0');
      if (values[count] > 99999) return false;
      digits = true;
    } else {
      return false;
    }
  }
  if (!digits || count != 2 || values[1] < 1 || values[2] < 1) return false;
  const int code = values[0] & ~(4 | 8 | 16);  // Shift, Alt and Ctrl held make no difference
  report.column = values[1];
  report.row = values[2];
  report.button = code & 3;
  if (code & 64) {
    if (final == 'm' || (code & 3) > 1) return false;  // the horizontal wheel, and wheels' releases
    report.kind = (code & 1) ? MouseReport::wheelDown : MouseReport::wheelUp;
  } else if (final == 'm') {
    report.kind = MouseReport::release;
  } else {
    report.kind = (code & 32) ? MouseReport::motion : MouseReport::press;
  }
  return !(code & 128);
}

}  // namespace

void KeyDecoder::takeMouse(std::vector<MouseReport>& reports) {
  reports.insert(reports.end(), mouse_.begin(), mouse_.end());
  mouse_.clear();
}

void KeyDecoder::feed(std::string_view bytes, Millis now, std::vector<std::string>& keys) {
  for (char byte : bytes) {
    lastByte_ = now;
    take(byte, keys);
  }
}

void KeyDecoder::take(char byte, std::vector<std::string>& keys) {
  const auto b = static_cast<unsigned char>(byte);
  if (pending_.empty()) {
    if (byte == escapeKey) {
      pending_ = byte;
    } else {
      keys.emplace_back(1, byte);
    }
    return;
  }
  if (b < 0x20 || b == 0x7F) {
    // A control byte (another Escape, Ctrl+C) cuts the sequence short and counts on its own.
    pending_.clear();
    take(byte, keys);
    return;
  }
  pending_ += byte;
  if (pending_.size() == 2) {
    if (byte == '[' || byte == 'O') return;
    // Alt with a key: the key.
    pending_.clear();
    keys.emplace_back(1, byte);
    return;
  }
  const bool linuxFunctionKey = pending_.size() == 3 && pending_[1] == '[' && byte == '[';
  if ((b >= 0x20 && b <= 0x3F) || linuxFunctionKey) {
    if (pending_.size() > 32) pending_.clear();  // nothing we know is this long
    return;
  }
  MouseReport report{};
  if (mouseReport(pending_, report)) {
    mouse_.push_back(report);
    pending_.clear();
    return;
  }
  const int scan = b < 0x7F ? sequenceKey(pending_) : 0;
  pending_.clear();
  if (scan != 0) keys.push_back(extendedKey(scan));
}

void KeyDecoder::expire(Millis now, std::vector<std::string>& keys) {
  if (pending_.empty() || now < decisionTime()) return;
  if (pending_.size() == 1) keys.emplace_back(1, escapeKey);
  pending_.clear();
}

}  // namespace sv
