// Routes by extension, the extensions coming from the build, and the texts for what cannot be read.
#include "programs/object_route.h"

#include <algorithm>
#include <filesystem>

#include "driver/program.h"
#include "platform/errors.h"

namespace sv {

namespace {

// Decides from a file's name alone whether it is read as PLG text or imported, and words the
// messages for when either reading is not possible. routeOf compares the lower-cased name with the
// build's extension list, which the first call to importExtensions fills and later calls share.
// notPlgText judges bytes instead of names, and its answer is what notPlgTextHint puts into its
// message. cannotImportHere ends its advice with the command that convertCommand builds.
std::string lowerCase(std::string text) {
  // Only A to Z change ('A' is 65, 65 + 32 = 97 is 'a'); other bytes, such as those of UTF-8
  // letters, stay as they are in any locale.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> items;
  while (!list.empty()) {
    // Without a comma find gives npos, which min turns into the rest of the list; empty items are
    // dropped, so "stl,,obj" gives two.
    const std::size_t end = std::min(list.find(','), list.size());
    if (end > 0) items.emplace_back(list.substr(0, end));
    // The comma goes with its item; after the last item end + 1 would pass the end, which
    // remove_prefix does not allow.
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return items;
}

bool endsWith(std::string_view text, std::string_view end) {
  // The size test comes first because the unsigned subtraction would wrap for a shorter text.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The extension the import would take the file for, longest first (".mesh.xml" before ".xml").
std::string knownExtension(const std::string& fileName) {
  const std::string name = lowerCase(std::filesystem::path(fileName).filename().string());
  std::string found;
  for (const std::string& extension : importExtensions()) {
    // At least one character must stand before the dot: "a.stl" (5 > 4) has the extension, a file
    // named just ".stl" (4 > 4) has not.
    if (extension.size() > found.size() && name.size() > extension.size() + 1 && endsWith(name, "." + extension)) {
      found = extension;
    }
  }
  return found;
}

// The command that converts the model into the current folder.
std::string convertCommand(const std::string& fileName) {
  // stem drops the folder and the last extension only, so "models/a.mesh.xml" becomes
  // "a.mesh.plg".
  const std::string plg = std::filesystem::path(fileName).stem().string() + ".plg";
  return printableText("plgconvert " + shellWord(fileName) + " --out " + shellWord(plg));
}

}  // namespace

const std::vector<std::string>& importExtensions() {
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> list = splitList(VIEWER_IMPORT_EXTENSIONS);
    for (std::string& extension : list) extension = lowerCase(extension);
    // Erased after lower-casing, so that "PLG" in the build's list goes too.
    std::erase(list, "plg");
    return list;
  }();
  return extensions;
}

bool importBuilt() { return VIEWER_IMPORT_BUILT != 0; }

ObjectRoute routeOf(const std::string& fileName) {
  if (endsWith(lowerCase(fileName), ".plg")) return ObjectRoute::plgText;
  return knownExtension(fileName).empty() ? ObjectRoute::plgText : ObjectRoute::import;
}

std::string notPlgText(std::string_view bytes) {
  const auto begins = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  const auto firstLine = [&](std::string_view word) {
    if (!begins(word)) return false;
    const std::string_view rest = bytes.substr(word.size());
    // The word must fill its line: "OFF\r\n" matches, "OFFSET" does not.
    return rest.empty() || rest[0] == '\n' || rest[0] == '\r';
  };
  if (begins("glTF")) return "a GLB model";
  if (begins("PK\x03\x04")) return "a zip archive (3MF and other packed models are)";
  if (firstLine("ply")) return "a PLY model";
  if (firstLine("OFF")) return "an OFF model";
  // Comes after the signatures above, so that a GLB or zip, which usually holds zero bytes too,
  // still gets its own name.
  if (bytes.find('\0') != std::string_view::npos) {
    return "binary data, as a binary STL, a GLB or another binary model holds";
  }
  const std::size_t start = bytes.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && bytes[start] == '{') return "JSON text, as a glTF model holds";
  // A text may begin with "solid" by chance, so "facet" must also occur within the bytes given.
  if (begins("solid") && bytes.find("facet") != std::string_view::npos) return "a text STL model";
  return "";
}

std::string cannotImportHere(const std::string& program, const std::string& fileName, bool built,
                             const std::string& where) {
  const std::string begin = program + ": ";
  const std::string shown = printableText(fileName);
  if (!built) {
    return begin + shown +
           ": this build reads only .plg files (plgconvert, which reads other models, was not built)\n" + begin +
           "to read it, install the packages libassimp-dev and libmeshoptimizer-dev and build again,\n" + begin +
           "or convert it on a machine that has plgconvert: " + convertCommand(fileName) + "\n";
  }
  return begin + shown + ": models are read through plgconvert, which is not beside " + program + " in " +
         printableText(where) + "\n" + begin +
         "install it with the programs, or convert the model with it: " + convertCommand(fileName) + "\n";
}

// what lands in mid-sentence, so it has to be a phrase with its article, as notPlgText returns.
std::string notPlgTextHint(const std::string& program, const std::string& fileName, const std::string& what) {
  const std::string begin = program + ": ";
  return begin + printableText(fileName) + " is read as PLG text, but it is not: it looks like " + what + "\n" + begin +
         "if it is a model, give it its format's extension (.stl, .glb, ...) and open that, or convert it with "
         "plgconvert\n";
}

}  // namespace sv
