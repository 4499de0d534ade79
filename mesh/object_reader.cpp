// Reads the object file in two passes: the header alone (to size the store), then the body.
#include "mesh/object_reader.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/errors.h"

namespace sv {

namespace {

constexpr const char* quadWarning = "at the moment this programm only supports triangles. it want look right!";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A value that is to be held in single precision; one beyond its range is an overflow.
float toSingle(const Machine& machine, double value) {
  const float single = static_cast<float>(value);
  if (std::isinf(single)) {
    throw PlatformError(ErrorKind::overflow, machine.fileName() + ", line " + std::to_string(machine.lineNumber()));
  }
  return single;
}

float readSingle(const Machine& machine, std::string_view field) { return toSingle(machine, readNumber(field)); }

std::int16_t readCorner(const Machine& machine, const MeshStore& store, std::string_view field) {
  const double number = readNumber(field) + 1.0;
  const double corner = std::nearbyint(number);
  // A corner that names no vertex must never reach the vertex arrays.
  if (!(corner >= 1.0 && corner <= store.nPoints)) {
    std::string value(stripLeadingSpaces(field));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    throw PlatformError(ErrorKind::badObject, machine.fileName() + ", line " + std::to_string(machine.lineNumber()) +
                                                  ": corner " + value + " names no vertex (0 to " +
                                                  std::to_string(static_cast<int>(std::floor(store.nPoints)) - 1) +
                                                  ")");
  }
  return static_cast<std::int16_t>(corner);
}

}  // namespace

std::string_view stripLeadingSpaces(std::string_view text) {
  const auto start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

std::string_view takeField(std::string_view& rest) {
  const auto space = rest.find(' ');
  if (space == std::string_view::npos) return {};
  const std::string_view field = rest.substr(0, space + 1);
  rest = stripLeadingSpaces(rest.substr(space + 1));
  return field;
}

double readNumber(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  const std::size_t mantissa = i;
  std::size_t digits = 0;
  while (i < field.size() && isDigit(field[i])) ++i, ++digits;
  if (i < field.size() && field[i] == '.') {
    ++i;
    while (i < field.size() && isDigit(field[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  std::size_t end = i;
  // An exponent counts only with at least one digit: "1e" and "1e+" read as 1.
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < field.size() && (field[j] == '+' || field[j] == '-')) ++j;
    if (j < field.size() && isDigit(field[j])) {
      while (j < field.size() && isDigit(field[j])) ++j;
      end = j;
    }
  }
  // Only digits, a point and an exponent are left, so strtod can neither see hexadecimal nor
  // infinity; beyond double's range it gives HUGE_VAL or zero, as the value deserves.
  const std::string text(field.substr(mantissa, end - mantissa));
  const double value = std::strtod(text.c_str(), nullptr);
  return negative ? -value : value;
}

void readObjectHeader(Machine& machine, MeshStore& store, const std::string& fileName) {
  store.objectFileName = fileName;
  machine.openTextFile(fileName);
  const std::string line = machine.readTextLine();
  std::string_view rest = stripLeadingSpaces(line);
  store.objectName = std::string(takeField(rest));
  store.nPoints = readSingle(machine, takeField(rest));
  store.nPolys = readSingle(machine, rest);
  machine.closeFiles();
}

void reportObject(Machine& machine, const MeshStore& store) {
  machine.printLine(store.objectName + "has" + Machine::numberToText(store.nPoints) + " points and" +
                    Machine::numberToText(store.nPolys) + " polygons.");
}

void readObjectBody(Machine& machine, MeshStore& store, const std::string& fileName) {
  machine.openTextFile(fileName);
  machine.readTextLine();

  const float nPoints = store.nPoints;
  for (int v = 1; v <= nPoints; ++v) {
    const std::string line = machine.readTextLine();
    std::string_view rest = stripLeadingSpaces(line);
    store.vertX[v] = readSingle(machine, takeField(rest));
    store.vertY[v] = readSingle(machine, takeField(rest));
    store.vertZ[v] = readSingle(machine, rest);
  }

  const float nPolys = store.nPolys;
  for (int f = 1; f <= nPolys; ++f) {
    const std::string line = machine.readTextLine();
    std::string_view rest = stripLeadingSpaces(line);
    readSingle(machine, takeField(rest));  // the colour is not used
    if (readSingle(machine, takeField(rest)) == 4.0f) machine.printLine(quadWarning);
    store.corner(f, 1) = readCorner(machine, store, takeField(rest));
    store.corner(f, 2) = readCorner(machine, store, takeField(rest));
    store.corner(f, 3) = readCorner(machine, store, rest);
  }
  machine.closeFiles();
}

}  // namespace sv
