// Key decoding for the terminal display: xterm, tmux, rxvt and Linux console key encodings.
#include "platform/display/terminal_keys.h"

namespace sv {
namespace {

constexpr char escape = 27;

std::string extended(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// Cursor and F1..F4 keys by final byte, shared by the CSI and SS3 forms.
int letterKey(char final) {
  switch (final) {
    case 'A': return 72;  // up
    case 'B': return 80;  // down
    case 'C': return 77;  // right
    case 'D': return 75;  // left
    case 'H': return 71;  // home
    case 'F': return 79;  // end
    case 'P': return 59;  // F1
    case 'Q': return 60;  // F2
    case 'R': return 61;  // F3
    case 'S': return 62;  // F4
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
    case 7: return 71;  // home
    case 2: return 82;  // insert
    case 3: return 83;  // delete
    case 4:
    case 8: return 79;  // end
    case 5: return 73;  // page up
    case 6: return 81;  // page down
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return 59 + (n - 11);  // F1..F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return 64 + (n - 17);  // F6..F10
    case 23: return 133;            // F11
    case 24: return 134;            // F12
    default: return 0;
  }
}

// A complete sequence: Escape, introducer, parameters, final byte. 0 when not a key we know.
int sequenceKey(const std::string& sequence) {
  const char final = sequence.back();
  const std::string_view parameters(sequence.data() + 2, sequence.size() - 3);
  if (sequence[1] == '[' && parameters == "[") {  // Linux console F1..F5
    return final >= 'A' && final <= 'E' ? 59 + (final - 'A') : 0;
  }
  if (!parameters.empty() && (parameters[0] < '0' || parameters[0] > ';')) return 0;  // private forms
  if (sequence[1] == '[' && final == '~') return tildeKey(parameters);
  return letterKey(final);
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Millis now, std::vector<std::string>& keys) {
  for (char byte : bytes) {
    lastByte_ = now;
    take(byte, keys);
  }
}

void KeyDecoder::take(char byte, std::vector<std::string>& keys) {
  const auto b = static_cast<unsigned char>(byte);
  if (pending_.empty()) {
    if (byte == escape) {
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
    if (pending_.size() > 16) pending_.clear();  // nothing we know is this long
    return;
  }
  const int scanCode = b < 0x7F ? sequenceKey(pending_) : 0;
  pending_.clear();
  if (scanCode != 0) keys.push_back(extended(scanCode));
}

void KeyDecoder::expire(Millis now, std::vector<std::string>& keys) {
  if (pending_.empty() || now < decisionTime()) return;
  if (pending_.size() == 1) keys.emplace_back(1, escape);
  pending_.clear();
}

}  // namespace sv
