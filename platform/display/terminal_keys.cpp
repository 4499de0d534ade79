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
    if (pending_.size() > 16) pending_.clear();  // nothing we know is this long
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
