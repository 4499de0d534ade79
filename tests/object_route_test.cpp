// Which files go through the import, what marks a file read as PLG text as plainly something else,
// and the held text that the object reader reads in place of a file.
#include "programs/object_route.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "mesh/mesh_store.h"
#include "mesh/object_reader.h"
#include "platform/errors.h"
#include "tests/machine_fixtures.h"

namespace {

using sv::ObjectRoute;

TEST(ObjectRoute, TheNameDecides) {
  const struct {
    const char* name;
    ObjectRoute route;
  } cases[] = {
      {"teapot.plg", ObjectRoute::plgText},
      {"TEAPOT.PLG", ObjectRoute::plgText},
      {"models/bunny.Plg", ObjectRoute::plgText},
      {"teapot", ObjectRoute::plgText},             // no extension
      {"teapot.txt", ObjectRoute::plgText},         // none the import knows
      {"bunny.stl.plg", ObjectRoute::plgText},      // the last extension counts
      {"models.stl/teapot", ObjectRoute::plgText},  // a folder's extension is not the file's
      {".stl", ObjectRoute::plgText},               // a hidden file, without an extension
      {"bunny.stl", ObjectRoute::import},
      {"BUNNY.STL", ObjectRoute::import},
      {"spider.obj", ObjectRoute::import},
      {"dir/box.glb", ObjectRoute::import},
      {"truck.gltf", ObjectRoute::import},
      {"Wuson.off", ObjectRoute::import},
      {"Wuson.ply", ObjectRoute::import},
      {"a.plg.stl", ObjectRoute::import},
  };
  for (const auto& c : cases) EXPECT_EQ(sv::routeOf(c.name), c.route) << c.name;
}

TEST(ObjectRoute, TheExtensionsAreTheImportsOwn) {
  const auto& extensions = sv::importExtensions();
  for (const char* common : {"obj", "stl", "ply", "off", "gltf", "glb", "3ds", "dae", "fbx"}) {
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), common), extensions.end()) << common;
  }
  EXPECT_EQ(std::find(extensions.begin(), extensions.end(), "plg"), extensions.end());
  for (const std::string& extension : extensions) {
    EXPECT_FALSE(extension.empty());
    EXPECT_EQ(extension.find_first_of("*;, ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << extension;
    EXPECT_NE(extension[0], '.') << extension;
  }
}

TEST(ObjectRoute, PlainlyNotPlgText) {
  using namespace std::string_literals;
  const struct {
    std::string bytes;
    const char* looksLike;  // "" where it may be PLG text
  } cases[] = {
      {"glTF\x02\0\0\0"s, "a GLB model"},
      {"PK\x03\x04\x14\0"s, "a zip archive (3MF and other packed models are)"},
      {"ply\nformat ascii 1.0\n", "a PLY model"},
      {"ply\r\nformat ascii 1.0\r\n", "a PLY model"},
      {"OFF\n8 6 0\n", "an OFF model"},
      {"binary STL header text padded out\0\0\0\x0c\0\0\0"s,
       "binary data, as a binary STL, a GLB or another binary model holds"},
      {"  {\"asset\": {\"version\": \"2.0\"}}", "JSON text, as a glTF model holds"},
      {"solid cube\n  facet normal 0 0 1\n", "a text STL model"},
      // PLG text, and what could pass for it, give no hint.
      {"teapot 530 1024\n1.5 2 3\n", ""},
      {"plywood 8 12\n", ""},
      {"OFFICE 8 12\n", ""},
      {"solid 8 12\n0 0 0\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sv::notPlgText(c.bytes), c.looksLike) << sv::printableText(c.bytes);
}

TEST(ObjectRoute, TheTextsNameTheFileAndTheWayOut) {
  const std::string notBuilt = sv::cannotImportHere("shadeview", "my models/bunny.stl", false, "/opt/bin");
  EXPECT_EQ(notBuilt,
            "shadeview: my models/bunny.stl: this build reads only .plg files (plgconvert, which reads other models, "
            "was not built)\n"
            "shadeview: to read it, install the packages libassimp-dev and libmeshoptimizer-dev and build again,\n"
            "shadeview: or convert it on a machine that has plgconvert: plgconvert 'my models/bunny.stl' --out "
            "bunny.plg\n");
  const std::string notBeside = sv::cannotImportHere("capture", "bunny.stl", true, "/opt/bin");
  EXPECT_NE(notBeside.find("which is not beside capture in /opt/bin\n"), std::string::npos) << notBeside;
  // A name from the command line reaches the terminal only printable.
  EXPECT_NE(sv::notPlgTextHint("capture", "a\x1b[2Jb.plg", "a GLB model").find("a\\x1b[2Jb.plg"), std::string::npos);
}

// The reader reads held text as it reads a file: both passes, line ends of every kind, and its
// errors naming the file the user gave.
TEST(HeldFileText, TheReaderReadsItAsAFile) {
  svtest::TestMachine test;
  test.machine.holdFileText("bunny.stl", "tri 3 1\r\n0 0 0\n1 0 0\r0 1 0\n0 3 0 1 2\n");
  sv::MeshStore store;
  sv::readObjectHeader(test.machine, store, "bunny.stl");
  EXPECT_EQ(store.objectName, "tri ");
  EXPECT_EQ(store.nPoints, 3.0f);
  sv::allocateMeshStore(store, store.nPoints, store.nPolys);
  sv::readObjectBody(test.machine, store, "bunny.stl");
  EXPECT_EQ(store.vertX[2], 1.0f);
  EXPECT_EQ(store.vertY[3], 1.0f);
  EXPECT_EQ(store.corner(1, 3), 3);

  test.machine.holdFileText("short.stl", "short 2 1\n0 0 0\n");
  sv::MeshStore shortStore;
  sv::readObjectHeader(test.machine, shortStore, "short.stl");
  sv::allocateMeshStore(shortStore, shortStore.nPoints, shortStore.nPolys);
  try {
    sv::readObjectBody(test.machine, shortStore, "short.stl");
    FAIL() << "read past the held text";
  } catch (const sv::PlatformError& error) {
    EXPECT_STREQ(error.what(), "Input past end of file (short.stl, line 3)");
  }
  // Any other name is still a file.
  EXPECT_THROW(test.machine.openTextFile("bunny.stl"), sv::PlatformError);
}

}  // namespace
