// Shortest float text from correctly rounded printf and strtof, which every C library here has.
#include "platform/float_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sv {
namespace {

struct Decimal {
  std::string digits;  // no leading zero
  int exponent = 0;    // of the first digit: value = d.ddd x 10^exponent
};

bool readsBack(const Decimal& decimal, float value) {
  const std::string text =
      decimal.digits + "e" + std::to_string(decimal.exponent - static_cast<int>(decimal.digits.size()) + 1);
  return std::strtof(text.c_str(), nullptr) == value;
}

// The decimals of this many digits one unit in the last place above and below.
Decimal stepped(Decimal decimal, int direction) {
  std::string& d = decimal.digits;
  int i = static_cast<int>(d.size()) - 1;
  if (direction > 0) {
    while (i >= 0 && d[i] == '9') d[i--] = '0';
    if (i < 0) {  // 99..9 + 1 = 100..0: one more digit, dropped again
      d.insert(d.begin(), '1');
      d.pop_back();
      ++decimal.exponent;
    } else {
      ++d[i];
    }
  } else {
    while (i >= 0 && d[i] == '0') d[i--] = '9';
    --d[i];             // the first digit is never 0
    if (d[0] == '0') {  // 100..0 - 1 = 099..9: the same count of nines, one place lower
      d.erase(d.begin());
      d.push_back('9');
      --decimal.exponent;
    }
  }
  return decimal;
}

// The value correctly rounded to this many significant digits.
Decimal rounded(float value, int digits) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));  // d.ddde+XX
  Decimal decimal;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p != '.') decimal.digits.push_back(*p);
  }
  decimal.exponent = std::atoi(p + 1);
  return decimal;
}

// The shortest decimal that reads back as value. When the correctly rounded one of some length
// misses, the neighbour on the value's other side may still read back: below a power of two the
// values lie twice as close, so the interval that reads back is lopsided.
Decimal shortestDecimal(float value) {
  for (int digits = 1;; ++digits) {
    const Decimal nearest = rounded(value, digits);
    if (readsBack(nearest, value)) return nearest;
    for (int direction : {1, -1}) {
      const Decimal other = stepped(nearest, direction);
      if (readsBack(other, value)) return other;
    }
  }
}

}  // namespace

std::string shortestText(float value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  std::string sign = std::signbit(value) ? "-" : "";
  if (std::isinf(value)) return sign + "inf";
  if (value == 0) return sign + "0";
  const Decimal decimal = shortestDecimal(std::fabs(value));
  const std::string& d = decimal.digits;
  const int n = static_cast<int>(d.size());
  const int e = decimal.exponent;

  std::string scientific = d.substr(0, 1);
  if (n > 1) scientific.append(".").append(d, 1);
  const int magnitude = e < 0 ? -e : e;
  scientific += std::string(e < 0 ? "e-" : "e+") + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);

  std::string fixed;
  if (e >= n - 1) {
    // A whole number: its exact digits, as to_chars prints them, not the shortest ones padded.
    char whole[48];
    std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(std::fabs(value)));
    fixed = whole;
  } else if (e >= 0) {
    fixed.assign(d, 0, static_cast<std::size_t>(e + 1)).append(".").append(d, static_cast<std::size_t>(e + 1));
  } else {
    fixed.assign("0.").append(static_cast<std::size_t>(-e - 1), '0').append(d);
  }
  return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

}  // namespace sv
