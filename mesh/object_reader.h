// Reader of the object file: a header line, vertex lines, polygon lines (triangles only).
#pragma once

#include <string>
#include <string_view>

#include "mesh/mesh_store.h"
#include "platform/machine.h"

namespace sv {

// The decimal number at the start of a field, as the reader takes it: blanks around it ignored,
// optional sign, digits with an optional point, optional exponent; reading stops at the first
// character that cannot continue the number; no number gives 0.
double readNumber(std::string_view field);

// Splits one field off the front of a line by the reader's rule. Returns the field (including the
// space that ended it); rest becomes the remaining text with its leading spaces removed.
std::string_view takeField(std::string_view& rest);

// The rest of the text with its leading spaces removed (the first field of a line, the last field).
std::string_view stripLeadingSpaces(std::string_view text);

void readObjectHeader(Machine& machine, MeshStore& store, const std::string& fileName);
void reportObject(Machine& machine, const MeshStore& store);
void readObjectBody(Machine& machine, MeshStore& store, const std::string& fileName);

}  // namespace sv
