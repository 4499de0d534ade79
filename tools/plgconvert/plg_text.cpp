// Lines, fields and strict numbers of the object file.
#include "tools/plgconvert/plg_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/plgconvert/import_limits.h"
#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

namespace {

// Carries a file from disk to numbers: it is loaded into one string, cut into lines, each line
// into fields, and a field is turned into a value. Lines and fields are views into the text passed
// in, so that text must stay alive and unchanged while they are used. Text that is no number gives
// an empty optional, which leaves the wording of the message to the caller, while a file that
// cannot be read throws.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // CR LF is stepped over as one line end; taken as two it would add an empty line and shift the
    // line numbers. Two LFs in a row do give an empty line between them.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (true) {
    i = line.find_first_not_of(" \t", i);
    // A line that is empty or holds only blanks and tabs ends here with no fields.
    if (i == std::string_view::npos) return fields;
    const std::size_t end = line.find_first_of(" \t", i);
    fields.push_back(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
    if (end == std::string_view::npos) return fields;
    i = end;
  }
}

std::optional<double> strictNumber(std::string_view field) {
  std::size_t i = 0;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < field.size() && isDigit(field[i])) ++i, ++digits;
  if (i < field.size() && field[i] == '.') {
    ++i;
    while (i < field.size() && isDigit(field[i])) ++i, ++digits;
  }
  // "5." and ".5" pass with one digit each; "." and "-" have none.
  if (digits == 0) return std::nullopt;
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    ++i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < field.size() && isDigit(field[i])) ++i, ++exponentDigits;
    // strtod would read "2e" as 2 and leave the rest, so a missing exponent is caught here.
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != field.size()) return std::nullopt;
  // The grammar leaves only decimal text, so strtod sees neither hexadecimal nor infinity.
  const std::string text(field);
  return std::strtod(text.c_str(), nullptr);
}

std::optional<long long> wholeNumber(double value) {
  // The negated comparison also turns away NaN, and infinity fails the bound. 9e15 lies just below
  // 2^53, up to which a double holds every whole number exactly. 3.0 passes as 3; 2.5 does not.
  if (!(std::abs(value) < 9e15) || std::floor(value) != value) return std::nullopt;
  return static_cast<long long>(value);
}

std::string readWholeFile(const std::string& path) {
  // Not opened unless it is a regular file: a FIFO would block the open, a device never end.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw ConvertError(path + ": no such file");
    throw ConvertError(path + ": cannot be read: " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) throw ConvertError(path + ": is a directory");
  if (!S_ISREG(info.st_mode)) throw ConvertError(path + ": is not a regular file");
  // The path may name something else by now: O_NONBLOCK keeps the open from waiting on a FIFO, and
  // the fstat below checks what was really opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw ConvertError(path + ": cannot be read: " + std::strerror(errno));
  struct Closer {
    int fd;
    // Closes the descriptor on every way out, the throws below included.
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) throw ConvertError(path + ": is not a regular file");
  const std::string tooLarge =
      path + ": is larger than the " + std::to_string(mostFileBytes / MiB) + " MiB read of a file";
  if (static_cast<std::uint64_t>(info.st_size) > mostFileBytes) throw ConvertError(tooLarge);
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ConvertError(path + ": cannot be read: " + std::strerror(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // The file may grow after its size was taken, so the limit is checked again for each block.
    if (text.size() > mostFileBytes) throw ConvertError(tooLarge);
  }
  return text;
}

}  // namespace sv::plgconvert
