// Prints the extensions the import library reads, for the build to give the programs: they send
// a file of these extensions through plgconvert, and never include the library themselves.
#include <assimp/Importer.hpp>
#include <iostream>
#include <string>

int main() {
  Assimp::Importer importer;
  std::string list;
  importer.GetExtensionList(list);  // "*.3ds;*.obj;..."
  std::cout << list;
}
