// plgconvert against models made to hurt it: nested too deep, multiplying, unpacking without end,
// reaching outside their folder, polygons too large to split, files that are no files. Each is made
// here, run through the real tool under a time and memory cap, and must end in one clear line with
// status 2 (or convert, where the model is sound), writing nothing and showing no byte of a file
// outside its folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/plgconvert/contained_run.h"

namespace {

namespace fs = std::filesystem;
using namespace sv::plgconvert;

constexpr bool sanitized = addressSanitized;

// Bytes that must never be shown: planted outside the model's folder, and in a file inside it that
// a model references.
const std::string secret = "hunter2-SECRET-7f3a";
const std::string insideSecret = "swordfish-INSIDE-91c2";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// ---- the generator ----------------------------------------------------------------------------

std::string base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += digits[v >> 18 & 63];
    out += digits[v >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[v & 63] : '=';
  }
  return out;
}

// One triangle's three points as the buffer of a glTF.
std::string triangleBytes() {
  const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  return std::string(reinterpret_cast<const char*>(points), sizeof points);
}

// A glTF of one triangle mesh; nodes and the scene's roots as JSON text, the buffer's uri as given
// (the triangle inline when empty), extra JSON members appended at the top.
std::string gltf(const std::string& nodes, const std::string& roots, std::string uri = "",
                 const std::string& extra = "") {
  if (uri.empty()) uri = "data:application/octet-stream;base64," + base64(triangleBytes());
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[)" + roots + R"(]}],"nodes":[)" + nodes +
         R"(],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]}],)"
         R"("bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36,"uri":")" +
         uri + "\"}]" + extra + "}";
}

// A chain of nodes, each the only child of the one before; the last holds the mesh.
std::string nestedNodes(int depth) {
  std::string nodes;
  for (int i = 0; i + 1 < depth; ++i) nodes += R"({"children":[)" + std::to_string(i + 1) + "]},";
  return nodes + R"({"mesh":0})";
}

// Every node names the next one twice: 2^levels - 1 placements of one triangle from a few bytes.
std::string doublingNodes(int levels) {
  std::string nodes;
  for (int i = 0; i + 1 < levels; ++i) {
    nodes += R"({"children":[)" + std::to_string(i + 1) + "," + std::to_string(i + 1) + "]},";
  }
  return nodes + R"({"mesh":0})";
}

std::string objTriangle() { return "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"; }

// One polygon of n corners around a circle, or count of them.
std::string objPolygons(int corners, int count = 1) {
  std::string text;
  for (int p = 0; p < count; ++p) {
    for (int i = 0; i < corners; ++i) {
      const double a = 6.283185307179586 * i / corners;
      text += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " " + std::to_string(p) + "\n";
    }
  }
  for (int p = 0; p < count; ++p) {
    text += "f";
    for (int i = 0; i < corners; ++i) text.append(" ").append(std::to_string(p * corners + i + 1));
    text += "\n";
  }
  return text;
}

// A zip archive of deflated entries, written by hand around zlib.
class Zip {
 public:
  void add(const std::string& name, const std::string& data) {
    std::string packed(compressBound(static_cast<uLong>(data.size())), '\0');
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);  // raw deflate, as a zip holds it
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const auto offset = static_cast<std::uint32_t>(body_.size());
    header(body_, 0x04034b50, crc, packed.size(), data.size(), name, false, 0);
    body_ += name + packed;
    header(directory_, 0x02014b50, crc, packed.size(), data.size(), name, true, offset);
    directory_ += name;
    ++entries_;
  }
  std::string bytes() const {
    std::string end;
    put(end, 0x06054b50, 4);
    put(end, 0, 4);
    put(end, entries_, 2);
    put(end, entries_, 2);
    put(end, directory_.size(), 4);
    put(end, body_.size(), 4);
    put(end, 0, 2);
    return body_ + directory_ + end;
  }

 private:
  static void put(std::string& out, std::uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out += static_cast<char>(value >> (8 * k) & 0xff);
  }
  static void header(std::string& out, std::uint32_t signature, std::uint32_t crc, std::size_t packed, std::size_t size,
                     const std::string& name, bool central, std::uint32_t offset) {
    put(out, signature, 4);
    if (central) put(out, 20, 2);  // made by
    put(out, 20, 2);               // needed
    put(out, 0, 2);                // flags
    put(out, 8, 2);                // deflate
    put(out, 0, 4);                // time and date
    put(out, crc, 4);
    put(out, packed, 4);
    put(out, size, 4);
    put(out, name.size(), 2);
    put(out, 0, 2);  // extra
    if (central) {
      put(out, 0, 2);  // comment
      put(out, 0, 2);  // disk
      put(out, 0, 2);  // internal attributes
      put(out, 0, 4);  // external attributes
      put(out, offset, 4);
    }
  }
  std::string body_, directory_;
  std::uint64_t entries_ = 0;
};

// A 3MF of one triangle whose model unpacks to `padding` bytes more than it says.
std::string threeMf(std::size_t padding) {
  Zip zip;
  zip.add(
      "[Content_Types].xml",
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>)");
  zip.add(
      "_rels/.rels",
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>)"
      R"(</Relationships>)");
  zip.add(
      "3D/3dmodel.model",
      R"(<?xml version="1.0" encoding="UTF-8"?><model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">)"
      R"(<resources><object id="1" type="model"><mesh><vertices><vertex x="0" y="0" z="0"/><vertex x="1" y="0" z="0"/>)"
      R"(<vertex x="0" y="1" z="0"/></vertices><triangles><triangle v1="0" v2="1" v3="2"/></triangles></mesh></object>)"
      R"(</resources><build><item objectid="1"/></build>)" +
          std::string(padding, ' ') + "</model>");
  return zip.bytes();
}

// ---- running the tool -------------------------------------------------------------------------

struct Outcome {
  int status = -1;  // -1: ended by a signal
  std::string out, err;
  double seconds = 0;
};

class HostileModels : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "plgconvert_hostile-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(models());
    fs::create_directory(run());
    writeFile(root_ / "secret.mtl", "newmtl x\nKd " + secret + " 0 0\n");
    writeFile(root_ / "secret.bin", secret + std::string(64, 'x'));
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path models() const { return root_ / "models"; }
  fs::path run() const { return root_ / "run"; }  // the tool's current directory: what it writes

  // Under a memory cap (none under the address sanitizer, which reserves far beyond any) and a
  // time cap that kills.
  Outcome convert(const std::vector<std::string>& args, const std::string& prefix = "") {
    std::string command = "cd " + quote(run().string()) + " && " + (sanitized ? "" : "ulimit -v 4000000 && ") + prefix +
                          "timeout -s KILL 90 " + quote(std::string(VIEWER_BIN_DIR) + "/plgconvert");
    for (const std::string& arg : args) command.append(" ").append(quote(arg));
    command.append(" >").append(quote((root_ / "stdout").string()));
    command.append(" 2>").append(quote((root_ / "stderr").string()));
    const auto start = std::chrono::steady_clock::now();
    const int raw = std::system(command.c_str());
    Outcome result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = readFile(root_ / "stdout");
    result.err = readFile(root_ / "stderr");
    return result;
  }

  std::vector<std::string> written() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(run())) names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path root_;
};

// Every case is one model (or a few files) in the models folder; the table says how it ends.
TEST_F(HostileModels, EachEndsInItsClearLineWritingNothingAndShowingNothingFromOutside) {
  const fs::path m = models();
  const struct Case {
    const char* name;
    std::function<std::string()> make;  // makes the files; returns the model's path
    int status;
    const char* says;
  } cases[] = {
      {"30 000 nested nodes",
       [&] { return writeFile(m / "deep.gltf", gltf(nestedNodes(30000), "0")), (m / "deep.gltf").string(); }, 2,
       "the node tree is deeper than 1000 levels"},
      {"1 001 nested nodes, just past the walk",
       [&] { return writeFile(m / "deep.gltf", gltf(nestedNodes(1002), "0")), (m / "deep.gltf").string(); }, 2,
       "the node tree is deeper than 1000 levels"},
      {"1 000 nested nodes convert",
       [&] { return writeFile(m / "deep.gltf", gltf(nestedNodes(1001), "0")), (m / "deep.gltf").string(); }, 0,
       "written"},
      {"JSON nesting 200 000 arrays is only data",
       [&] {
         const std::string deep = ",\"extras\":" + std::string(200000, '[') + std::string(200000, ']');
         return writeFile(m / "json.gltf", gltf(R"({"mesh":0})", "0", "", deep)), (m / "json.gltf").string();
       },
       0, "written"},
      {"18 levels of doubling placements",
       [&] { return writeFile(m / "twice.gltf", gltf(doublingNodes(18), "0")), (m / "twice.gltf").string(); }, 2,
       "place meshes more than 100 000 times"},
      {"30 levels of doubling placements",
       [&] { return writeFile(m / "twice.gltf", gltf(doublingNodes(30), "0")), (m / "twice.gltf").string(); }, 2,
       "more memory than"},
      {"a 3MF that unpacks to 300 MiB",
       [&] { return writeFile(m / "bomb.3mf", threeMf(300u << 20)), (m / "bomb.3mf").string(); }, 2,
       "unpacks to more than the 256 MiB"},
      {"a buffer up and out of the folder",
       [&] { return writeFile(m / "up.gltf", gltf(R"({"mesh":0})", "0", "../secret.bin")), (m / "up.gltf").string(); },
       2, "not read: ../secret.bin: outside the model's folder"},
      {"a buffer far up",
       [&] {
         return writeFile(m / "far.gltf", gltf(R"({"mesh":0})", "0", "../../../../../../../../etc/passwd")),
                (m / "far.gltf").string();
       },
       2, "outside the model's folder"},
      {"a buffer by absolute path",
       [&] {
         return writeFile(m / "abs.gltf", gltf(R"({"mesh":0})", "0", (root_ / "secret.bin").string())),
                (m / "abs.gltf").string();
       },
       2, "an absolute path"},
      {"a buffer through a link that leaves the folder",
       [&] {
         fs::create_symlink(root_ / "secret.bin", m / "link.bin");
         return writeFile(m / "link.gltf", gltf(R"({"mesh":0})", "0", "link.bin")), (m / "link.gltf").string();
       },
       2, "a link to outside the model's folder"},
      {"a buffer that is a FIFO",
       [&] {
         mkfifo((m / "pipe.bin").c_str(), 0600);
         return writeFile(m / "pipe.gltf", gltf(R"({"mesh":0})", "0", "pipe.bin")), (m / "pipe.gltf").string();
       },
       2, "pipe.bin: not a regular file"},
      {"materials up and out of the folder are not read",
       [&] {
         return writeFile(m / "up.obj", "mtllib ../secret.mtl\nusemtl x\n" + objTriangle()), (m / "up.obj").string();
       },
       0, "not read: ../secret.mtl: outside the model's folder"},
      {"materials by absolute path are not read",
       [&] {
         return writeFile(m / "abs.obj", "mtllib " + (root_ / "secret.mtl").string() + "\n" + objTriangle()),
                (m / "abs.obj").string();
       },
       0, "an absolute path, outside the model's folder"},
      {"a damaged material file inside the folder is named, its text left out",
       [&] {
         writeFile(m / "bad.mtl", "newmtl x\nKd " + insideSecret + " 0 0\n");
         return writeFile(m / "bad.obj", "mtllib bad.mtl\nusemtl x\n" + objTriangle()), (m / "bad.obj").string();
       },
       2, "(text from bad.mtl left out)"},
      {"a polygon of 100 000 corners",
       [&] { return writeFile(m / "disc.obj", objPolygons(100000)), (m / "disc.obj").string(); }, 2,
       "a polygon of 100 000 corners, more than the 10 000"},
      {"five polygons of 9 000 corners",
       [&] { return writeFile(m / "discs.obj", objPolygons(9000, 5)), (m / "discs.obj").string(); }, 2,
       "take longer to split into triangles"},
      {"a polygon of 4 000 corners converts",
       [&] { return writeFile(m / "disc.obj", objPolygons(4000)), (m / "disc.obj").string(); }, 0, "written"},
      {"a model of 2 GiB",
       [&] {
         writeFile(m / "huge.stl", "solid x\n");
         fs::resize_file(m / "huge.stl", std::uintmax_t{2} << 30);  // sparse: no disk taken
         return (m / "huge.stl").string();
       },
       2, "is larger than the 1024 MiB the import reads of a file"},
      {"a buffer of 2 GiB",
       [&] {
         writeFile(m / "huge.bin", triangleBytes());
         fs::resize_file(m / "huge.bin", std::uintmax_t{2} << 30);
         return writeFile(m / "huge.gltf", gltf(R"({"mesh":0})", "0", "huge.bin")), (m / "huge.gltf").string();
       },
       2, "huge.bin is larger than the 1024 MiB the import reads of a file"},
      {"a FIFO", [&] { return mkfifo((m / "pipe.obj").c_str(), 0600), (m / "pipe.obj").string(); }, 2, "is a FIFO"},
      {"a FIFO named .plg", [&] { return mkfifo((m / "pipe.plg").c_str(), 0600), (m / "pipe.plg").string(); }, 2,
       "is not a regular file"},
      {"a device", [&] { return std::string("/dev/zero"); }, 2, "is a device"},
      {"a directory", [&] { return fs::create_directory(m / "dir.obj"), (m / "dir.obj").string(); }, 2,
       "is a directory"},
      {"a 0-byte OBJ", [&] { return writeFile(m / "empty.obj", ""), (m / "empty.obj").string(); }, 2,
       "cannot read this model"},
      {"a 0-byte glTF", [&] { return writeFile(m / "empty.gltf", ""), (m / "empty.gltf").string(); }, 2,
       "cannot read this model"},
      {"a 0-byte 3MF", [&] { return writeFile(m / "empty.3mf", ""), (m / "empty.3mf").string(); }, 2,
       "cannot read this model"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The address sanitizer's build sets no memory limit: it reserves more address space than any.
    if (sanitized && std::string(c.name) == "30 levels of doubling placements") continue;
    fs::remove_all(models());
    fs::remove_all(run());
    fs::create_directory(models());
    fs::create_directory(run());
    const std::string model = c.make();
    const Outcome result = convert({model, "--out", "out.plg"});
    EXPECT_EQ(result.status, c.status) << result.err;
    // A few seconds each when the machine is idle; room for a busy one.
    EXPECT_LT(result.seconds, sanitized ? 60.0 : 20.0);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    const std::string output = result.status == 0 ? readFile(run() / "out.plg") : "";
    if (c.status != 0) {
      EXPECT_TRUE(written().empty()) << "something was written";
      // One line, naming the file.
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
      EXPECT_EQ(result.err.rfind("plgconvert: " + model + ": ", 0), 0u) << result.err;
    } else {
      EXPECT_EQ(written(), std::vector<std::string>{"out.plg"});
    }
    for (const std::string& shown : {result.out, result.err, output}) {
      EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
      EXPECT_EQ(shown.find(insideSecret), std::string::npos) << shown;
      EXPECT_EQ(shown.find("root:"), std::string::npos) << shown;
    }
  }
}

// A referenced file inside the folder is read as the model means it.
TEST_F(HostileModels, ReferencesInsideTheFolderAreRead) {
  fs::create_directory(models() / "parts");
  writeFile(models() / "parts" / "tri.bin", triangleBytes());
  writeFile(models() / "tri.gltf", gltf(R"({"mesh":0})", "0", "parts/../parts/tri.bin"));
  const Outcome result = convert({(models() / "tri.gltf").string(), "--out", "out.plg"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("1 triangle"), std::string::npos) << result.err;
}

// ---- --out ------------------------------------------------------------------------------------

// Two runs of different objects into one new name, at once: one wins, the other says the file
// exists and differs, and the file is the winner's, whole.
TEST_F(HostileModels, TwoRunsIntoOneOutputNeverBothWin) {
  writeFile(models() / "a.obj", objTriangle());
  writeFile(models() / "b.obj", objPolygons(64));
  ASSERT_EQ(convert({(models() / "a.obj").string(), "--out", "a.plg"}).status, 0);
  ASSERT_EQ(convert({(models() / "b.obj").string(), "--out", "b.plg"}).status, 0);
  const std::string a = readFile(run() / "a.plg"), b = readFile(run() / "b.plg");
  ASSERT_NE(a, b);
  const std::string tool = quote(std::string(VIEWER_BIN_DIR) + "/plgconvert");
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    fs::remove(run() / "out.plg");
    const std::string script = "cd " + quote(run().string()) + " && { (" + tool + " " +
                               quote((models() / "a.obj").string()) + " --out out.plg 2>/dev/null; echo $? >sa) & (" +
                               tool + " " + quote((models() / "b.obj").string()) +
                               " --out out.plg 2>/dev/null; echo $? >sb) & wait; }";
    ASSERT_EQ(std::system(script.c_str()), 0);
    const std::string sa = readFile(run() / "sa"), sb = readFile(run() / "sb");
    EXPECT_TRUE((sa == "0\n" && sb == "2\n") || (sa == "2\n" && sb == "0\n")) << sa << sb;
    EXPECT_TRUE(readFile(run() / "out.plg") == (sa == "0\n" ? a : b)) << "not the winner's object";
  }
  EXPECT_EQ(written().size(), 5u) << "a temporary file was left";
}

// A large output that differs is told by its size; a size limit is a write error that leaves
// nothing behind.
TEST_F(HostileModels, TheOutputIsComparedBySizeFirstAndASizeLimitLeavesNoFile) {
  writeFile(models() / "disc.obj", objPolygons(64));
  { std::ofstream large(run() / "large.plg"); }
  fs::resize_file(run() / "large.plg", std::uintmax_t{3} << 30);  // sparse: no disk taken
  const Outcome large =
      convert({(models() / "disc.obj").string(), "--out", "large.plg"}, sanitized ? "" : "ulimit -v 1000000 && ");
  EXPECT_EQ(large.status, 2) << large.err;
  EXPECT_NE(large.err.find("large.plg: exists and differs"), std::string::npos) << large.err;
  EXPECT_LT(large.seconds, 2.0);
  fs::remove(run() / "large.plg");

  const Outcome limited = convert({(models() / "disc.obj").string(), "--out", "out.plg"}, "ulimit -f 2 && ");
  EXPECT_EQ(limited.status, 2) << limited.err;
  EXPECT_NE(limited.err.find("out.plg: cannot write: File too large"), std::string::npos) << limited.err;
  EXPECT_TRUE(written().empty()) << "a temporary file was left";
}

// A run ended by a signal while its temporary file is there removes it: the signal is sent the
// moment the file appears, and what is left is either nothing or the whole object.
TEST_F(HostileModels, ASignalWhileWritingLeavesNoTemporaryFile) {
  std::string grid;
  constexpr int side = 120;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x)
      grid += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((x * y) % 7) + "\n";
  }
  for (int y = 0; y + 1 < side; ++y) {
    for (int x = 0; x + 1 < side; ++x) {
      const int a = y * side + x + 1;
      grid += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + side + 1) + " " +
              std::to_string(a + side) + "\n";
    }
  }
  writeFile(models() / "grid.obj", grid);
  ASSERT_EQ(convert({(models() / "grid.obj").string(), "--out", "whole.plg"}).status, 0);
  const std::string whole = readFile(run() / "whole.plg");
  fs::remove(run() / "whole.plg");

  int caught = 0;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGTERM, SIGINT, SIGHUP}) {
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, run().c_str(), IN_CREATE), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(run().c_str()) != 0) _exit(127);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDERR_FILENO);
      const std::string tool = std::string(VIEWER_BIN_DIR) + "/plgconvert";
      const std::string model = (models() / "grid.obj").string();
      execl(tool.c_str(), tool.c_str(), model.c_str(), "--out", "out.plg", static_cast<char*>(nullptr));
      _exit(127);
    }
    alignas(inotify_event) char events[4096];
    pollfd created{watch, POLLIN, 0};
    const ssize_t n = poll(&created, 1, 30000) == 1 ? read(watch, events, sizeof events) : 0;  // the temporary file
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    close(watch);
    EXPECT_GT(n, 0);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), signal);
      ++caught;
    }
    const std::vector<std::string> left = written();
    EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"out.plg"}) << left.front();
    if (!left.empty()) {
      EXPECT_TRUE(readFile(run() / "out.plg") == whole) << "the object is not whole";
    }
    fs::remove(run() / "out.plg");
  }
  std::cout << caught << " of 6 runs ended by the signal while writing\n";
}

// ---- the contained run itself -----------------------------------------------------------------

// Deep enough to use any stack up, and not a tail call the compiler could turn into a loop.
int descend(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return depth == 0 ? 0 : descend(depth - 1) + frame[0];
}

TEST(ContainedRun, EveryWayTheWorkCanEndComesBackAsAResultOrAMessage) {
  ContainLimits small;
  small.cpuSeconds = 1;
  small.wallSeconds = 60;  // processor time runs out long before, however busy the machine
  small.stackBytes = 1 * MiB;
  small.addressSpace = 512 * MiB;
  small.resultBytes = 1 * MiB;
  const struct {
    const char* name;
    std::function<std::string()> work;
    const char* says;  // nullptr: returns "done"
  } cases[] = {
      {"a result", [] { return std::string("done"); }, nullptr},
      {"its own error", []() -> std::string { throw ConvertError("the file says no"); }, "the file says no"},
      {"a deep recursion", [] { return std::to_string(descend(100000)); }, "ran out of stack (1 MiB)"},
      {"a crash", []() -> std::string { return std::to_string(std::raise(SIGSEGV)); },
       "crashed on this file (SIGSEGV)"},
      {"an abort", []() -> std::string { std::abort(); }, "gave up on this file"},
      {"endless work",
       []() -> std::string {
         static volatile bool stop = false;
         while (!stop) {
         }
         return "";
       },
       "more than 1 s of processor time"},
      {"a hang",
       []() -> std::string {
         ::pause();
         return "";
       },
       "took longer than 1 s"},
      {"endless memory",
       []() -> std::string {
         std::vector<std::string> hoard;
         for (;;) hoard.emplace_back(std::size_t{16} << 20, 'x');
       },
       sanitized ? "" : "more memory than the 512 MiB"},
      {"a result too large", [] { return std::string(2 * MiB, 'x'); }, "larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.says != nullptr && *c.says == '\0') continue;  // not under the address sanitizer
    try {
      ContainLimits limits = small;
      if (std::string(c.name) == "a hang") limits.wallSeconds = 1;
      const std::string result = runContained(limits, c.work);
      EXPECT_EQ(c.says, nullptr) << "returned " << result.substr(0, 40);
      EXPECT_EQ(result, "done");
    } catch (const ConvertError& e) {
      ASSERT_NE(c.says, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
