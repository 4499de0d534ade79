// The only reader of foreign model formats: everything goes through the import library here.
#include "tools/plgconvert/model_import.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

#include "tools/plgconvert/contained_run.h"
#include "tools/plgconvert/folder_io.h"
#include "tools/plgconvert/import_limits.h"

namespace sv::plgconvert {

namespace {

std::string tooDeep() {
  return "the node tree is deeper than " + std::to_string(mostNodeDepth) + " levels, more than the import follows";
}

struct Transform {
  std::array<std::array<double, 4>, 3> rows{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

  Point apply(const aiVector3D& v) const {
    Point p{};
    for (int r = 0; r < 3; ++r) {
      p[r] = rows[r][0] * double{v.x} + rows[r][1] * double{v.y} + rows[r][2] * double{v.z} + rows[r][3];
    }
    return p;
  }

  double determinant() const {
    const auto& m = rows;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  }
};

// parent x local, in double: deep hierarchies of single-precision matrices lose less this way. The
// bottom row of a node transform is (0, 0, 0, 1); a projective one is not a placement.
Transform compose(const Transform& parent, const aiMatrix4x4& local) {
  const double l[3][4] = {{local.a1, local.a2, local.a3, local.a4},
                          {local.b1, local.b2, local.b3, local.b4},
                          {local.c1, local.c2, local.c3, local.c4}};
  Transform result;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = c == 3 ? parent.rows[r][3] : 0.0;
      for (int k = 0; k < 3; ++k) sum += parent.rows[r][k] * l[k][c];
      result.rows[r][c] = sum;
    }
  }
  return result;
}

class SceneWalker {
 public:
  SceneWalker(const aiScene& scene, ImportedModel& model) : scene_(scene), model_(model) {}

  void walk(const aiNode* node, const Transform& parent, int depth) {
    // The tree was measured before (checkBudgets); this only keeps the recursion bounded whatever happens.
    if (node == nullptr) return;
    if (depth > static_cast<int>(mostNodeDepth)) throw ConvertError(tooDeep());
    const Transform here = compose(parent, node->mTransformation);
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      if (node->mMeshes == nullptr || node->mMeshes[i] >= scene_.mNumMeshes) continue;
      place(node->mMeshes[i], here);
    }
    for (unsigned i = 0; i < node->mNumChildren && node->mChildren != nullptr; ++i) {
      walk(node->mChildren[i], here, depth + 1);
    }
  }

  // A scene without a node tree: every mesh once, as it stands.
  void placeEach() {
    for (unsigned m = 0; m < scene_.mNumMeshes; ++m) place(m, Transform{});
  }

  // Point and line primitives of meshes, counted once per mesh however often it is placed.
  void countOtherPrimitives() {
    for (const unsigned m : placed_) {
      const aiMesh* mesh = scene_.mMeshes[m];
      if (mesh == nullptr) continue;
      if (mesh->mNumFaces == 0 || mesh->mFaces == nullptr) {
        model_.pointPrimitives += mesh->mNumVertices;
        continue;
      }
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const unsigned n = mesh->mFaces[f].mNumIndices;
        if (n == 1) ++model_.pointPrimitives;
        if (n == 2) ++model_.linePrimitives;
      }
    }
  }

 private:
  void place(unsigned meshIndex, const Transform& transform) {
    placed_.insert(meshIndex);
    const aiMesh* mesh = scene_.mMeshes[meshIndex];
    if (mesh == nullptr || mesh->mVertices == nullptr || mesh->mFaces == nullptr) return;

    // The faces were checked before triangulation, which keeps every corner a vertex of the mesh.
    std::vector<Triangle> triangles;
    const auto base = static_cast<std::uint32_t>(model_.mesh.points.size());
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      // Triangulation leaves a polygon only when it could not split it; a fan keeps its area.
      for (unsigned k = 1; k + 1 < face.mNumIndices; ++k) {
        triangles.push_back({base + face.mIndices[0], base + face.mIndices[k], base + face.mIndices[k + 1]});
      }
    }
    if (triangles.empty()) return;

    const bool mirrors = transform.determinant() < 0;
    if (mirrors) {
      // A mirroring placement turns every face inside out; reversing the corners keeps its front.
      for (Triangle& t : triangles) std::swap(t[1], t[2]);
      ++model_.mirrored;
    }
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) model_.mesh.points.push_back(transform.apply(mesh->mVertices[v]));
    model_.mesh.triangles.insert(model_.mesh.triangles.end(), triangles.begin(), triangles.end());
    ++model_.placements;
    if (withTriangles_.insert(meshIndex).second) ++model_.meshes;
  }

  const aiScene& scene_;
  ImportedModel& model_;
  std::set<unsigned> placed_;
  std::set<unsigned> withTriangles_;
};

// Refused before anything opens it: a FIFO would block the open, a device or directory is no model.
// Returns the model's real path.
std::string checkReadable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw ConvertError(path + ": no such file");
    throw ConvertError(path + ": cannot be read: " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) throw ConvertError(path + ": is a directory, not a model");
  const char* kind = S_ISFIFO(info.st_mode)                           ? "a FIFO"
                     : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                     : S_ISSOCK(info.st_mode)                         ? "a socket"
                                                                      : nullptr;
  if (kind != nullptr || !S_ISREG(info.st_mode)) {
    throw ConvertError(path + ": is " + (kind ? kind : "not a regular file") + ", not a model");
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw ConvertError(path + ": cannot be read: " + std::strerror(errno));
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  if (!regular) throw ConvertError(path + ": is not a regular file, not a model");
  if (static_cast<std::uint64_t>(info.st_size) > mostFileBytes) {
    throw ConvertError(path + ": is larger than the " + std::to_string(mostFileBytes / MiB) +
                       " MiB the import reads of a file");
  }
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) throw ConvertError(path + ": cannot be read: " + std::strerror(errno));
  return real;
}

// The library's own steps trust the faces it was handed; a damaged file must stop before them.
void checkFaces(const aiScene& scene) {
  for (unsigned m = 0; m < scene.mNumMeshes && scene.mMeshes != nullptr; ++m) {
    const aiMesh* mesh = scene.mMeshes[m];
    if (mesh == nullptr || mesh->mNumFaces == 0) continue;
    const bool vertices = mesh->mVertices != nullptr || mesh->mNumVertices == 0;
    for (unsigned f = 0; f < mesh->mNumFaces && vertices && mesh->mFaces != nullptr; ++f) {
      const aiFace& face = mesh->mFaces[f];
      bool valid = face.mIndices != nullptr && face.mNumIndices > 0;
      for (unsigned k = 0; valid && k < face.mNumIndices; ++k) valid = face.mIndices[k] < mesh->mNumVertices;
      if (!valid) {
        throw ConvertError("damaged: face " + std::to_string(f) + " of mesh " + std::to_string(m) +
                           " has no corners or names a vertex the mesh does not have");
      }
    }
    if (!vertices || mesh->mFaces == nullptr) {
      throw ConvertError("damaged: mesh " + std::to_string(m) + " has faces but no vertices");
    }
  }
}

std::string count(std::size_t n) {
  std::string digits = std::to_string(n), grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
    grouped += digits[i];
  }
  return grouped;
}

// The scene as read, measured before anything grows it: the tree's depth, the placements and what
// they add up to, and the polygons the triangulation would split. Without recursion: the tree
// may be as deep as the library could read.
void checkBudgets(const aiScene& scene) {
  std::vector<std::uint64_t> meshPoints(scene.mNumMeshes, 0), meshTriangles(scene.mNumMeshes, 0);
  std::uint64_t cornerWork = 0;
  for (unsigned m = 0; m < scene.mNumMeshes && scene.mMeshes != nullptr; ++m) {
    const aiMesh* mesh = scene.mMeshes[m];
    if (mesh == nullptr || mesh->mFaces == nullptr) continue;
    meshPoints[m] = mesh->mNumVertices;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const std::uint64_t n = mesh->mFaces[f].mNumIndices;
      if (n >= 3) meshTriangles[m] += n - 2;
      if (n <= 4) continue;
      if (n > mostPolygonCorners) {
        throw ConvertError("face " + std::to_string(f) + " of mesh " + std::to_string(m) + " is a polygon of " +
                           count(n) + " corners, more than the " + count(mostPolygonCorners) +
                           " the import splits into triangles");
      }
      cornerWork += n * n;
      if (cornerWork > mostCornerWork) {
        throw ConvertError(std::string("the polygons of many corners take longer to split into triangles than the ") +
                           "import allows (the sum of their corners squared passes " + count(mostCornerWork) + ")");
      }
    }
  }
  if (scene.mRootNode == nullptr) return;
  std::uint64_t placements = 0, points = 0, triangles = 0;
  std::vector<std::pair<const aiNode*, std::size_t>> pending{{scene.mRootNode, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > mostNodeDepth) throw ConvertError(tooDeep());
    for (unsigned i = 0; i < node->mNumMeshes && node->mMeshes != nullptr; ++i) {
      const unsigned m = node->mMeshes[i];
      if (m >= scene.mNumMeshes) continue;
      placements += 1;
      points += meshPoints[m];
      triangles += meshTriangles[m];
    }
    if (placements > mostPlacements) {
      throw ConvertError("the nodes place meshes more than " + count(mostPlacements) +
                         " times, more than the import takes");
    }
    if (points > mostPoints || triangles > mostTriangles) {
      throw ConvertError("the placed meshes hold more than " + count(mostPoints) + " points or " +
                         count(mostTriangles) + " triangles, more than the import takes");
    }
    for (unsigned i = 0; i < node->mNumChildren && node->mChildren != nullptr; ++i) {
      if (node->mChildren[i] != nullptr) pending.emplace_back(node->mChildren[i], depth + 1);
    }
  }
}

// Leaves out of message every run of at least `shortest` characters that any of the files holds.
// Returns whether anything was left out.
bool leaveOutQuotes(std::string& message, const std::vector<std::string>& files) {
  constexpr std::size_t shortest = 4;
  if (message.size() < shortest) return false;
  auto key = [](const unsigned char* p) {
    return std::uint32_t{p[0]} | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24;
  };
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> windows;
  for (std::size_t i = 0; i + shortest <= message.size(); ++i) {
    windows[key(reinterpret_cast<const unsigned char*>(message.data()) + i)].push_back(i);
  }
  std::vector<bool> quoted(message.size(), false);
  for (const std::string& file : files) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    std::uint64_t total = 0;
    unsigned char buffer[1 << 16];
    unsigned char last[shortest] = {};
    std::size_t have = 0;
    for (ssize_t n; total < mostFileBytes && (n = ::read(fd, buffer, sizeof buffer)) > 0;
         total += static_cast<std::uint64_t>(n)) {
      for (ssize_t i = 0; i < n; ++i) {
        std::memmove(last, last + 1, shortest - 1);
        last[shortest - 1] = buffer[i];
        if (++have < shortest) continue;
        const auto found = windows.find(key(last));
        if (found == windows.end()) continue;
        for (const std::size_t at : found->second)
          std::fill_n(quoted.begin() + static_cast<std::ptrdiff_t>(at), shortest, true);
      }
    }
    ::close(fd);
  }
  if (std::find(quoted.begin(), quoted.end(), true) == quoted.end()) return false;
  std::string kept;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (!quoted[i])
      kept += message[i];
    else if (i == 0 || !quoted[i - 1])
      kept += "...";
  }
  message = kept;
  return true;
}

// What the library says may quote the files it read. The model's own text is the user's; another
// file's is left out, and the files it came from are named.
std::string libraryFailure(const Assimp::Importer& importer, const FolderIOSystem& files, std::uint64_t memory) {
  if (!files.overBudget().empty()) return files.overBudget();
  std::string said = importer.GetErrorString();
  // The library turns running out of memory into a message of its own.
  if (said.find("bad_alloc") != std::string::npos) {
    said = "the import needs more memory than the " + std::to_string(memory / MiB) + " MiB it may take";
  } else if (leaveOutQuotes(said, files.referencePaths())) {
    said = "cannot read this model: " + said + " (text from ";
    for (std::size_t i = 0; i < files.references().size(); ++i) said += (i ? ", " : "") + files.references()[i];
    said += " left out)";
  } else {
    said = "cannot read this model: " + said;
  }
  for (const std::string& refused : files.refused()) said += "; not read: " + refused;
  return said;
}

// ---- the result through the pipe: counts, notes, points, triangles ----------------------------

void put(std::string& out, std::uint64_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

std::string encode(const ImportedModel& model) {
  std::string out;
  for (const std::size_t n :
       {model.meshes, model.placements, model.mirrored, model.pointPrimitives, model.linePrimitives,
        model.mesh.points.size(), model.mesh.triangles.size(), model.notes.size()}) {
    put(out, n);
  }
  for (const std::string& note : model.notes) {
    put(out, note.size());
    out += note;
  }
  // An empty vector's data may be null, which no copy may be given.
  if (!model.mesh.points.empty()) {
    out.append(reinterpret_cast<const char*>(model.mesh.points.data()), model.mesh.points.size() * sizeof(Point));
  }
  if (!model.mesh.triangles.empty()) {
    out.append(reinterpret_cast<const char*>(model.mesh.triangles.data()),
               model.mesh.triangles.size() * sizeof(Triangle));
  }
  return out;
}

// The child's bytes are checked as any input is: a damaged result must not harm the parent.
class Decoder {
 public:
  explicit Decoder(const std::string& bytes) : bytes_(bytes) {}
  std::uint64_t take() {
    std::uint64_t value = 0;
    need(sizeof value);
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  void into(void* target, std::uint64_t size) {
    need(size);
    if (size == 0) return;  // target may be null then
    std::memcpy(target, bytes_.data() + at_, size);
    at_ += size;
  }
  std::string text(std::uint64_t size) {
    need(size);
    std::string t = bytes_.substr(at_, size);
    at_ += size;
    return t;
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  void need(std::uint64_t size) const {
    if (size > bytes_.size() - at_) throw ConvertError("the import's result is damaged");
  }
  const std::string& bytes_;
  std::size_t at_ = 0;
};

ImportedModel decode(const std::string& bytes) {
  Decoder in(bytes);
  ImportedModel model;
  model.meshes = in.take();
  model.placements = in.take();
  model.mirrored = in.take();
  model.pointPrimitives = in.take();
  model.linePrimitives = in.take();
  const std::uint64_t points = in.take(), triangles = in.take(), notes = in.take();
  if (points > mostPoints || triangles > mostTriangles || notes > 100) {
    throw ConvertError("the import's result is damaged");
  }
  for (std::uint64_t i = 0; i < notes; ++i) model.notes.push_back(in.text(in.take()));
  model.mesh.points.resize(points);
  model.mesh.triangles.resize(triangles);
  in.into(model.mesh.points.data(), points * sizeof(Point));
  in.into(model.mesh.triangles.data(), triangles * sizeof(Triangle));
  if (!in.done()) throw ConvertError("the import's result is damaged");
  for (const Triangle& t : model.mesh.triangles) {
    for (const std::uint32_t corner : t) {
      if (corner >= points) throw ConvertError("the import's result is damaged");
    }
  }
  return model;
}

}  // namespace

static ImportedModel importHere(const std::string& name, const std::string& folder, const std::string& real,
                                std::uint64_t memory) {
  Assimp::Importer importer;
  auto* files = new FolderIOSystem(folder, real);
  importer.SetIOHandler(files);  // the importer owns it
  // Read as it stands, measured, checked, then triangulated. The node tree is walked here rather
  // than flattened by the library, so that mirroring placements can be told and counted. Vertices
  // are not joined: welding by position follows.
  const aiScene* scene = importer.ReadFile(name, 0);
  if (scene == nullptr || !files->overBudget().empty()) throw ConvertError(libraryFailure(importer, *files, memory));
  checkFaces(*scene);
  checkBudgets(*scene);
  scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
  if (scene == nullptr) throw ConvertError(libraryFailure(importer, *files, memory));

  ImportedModel model;
  for (const std::string& refused : files->refused()) model.notes.push_back("not read: " + refused);
  SceneWalker walker(*scene, model);
  if (scene->mMeshes != nullptr) {
    // Meshes that no node places are not part of the scene (a library of parts, say).
    if (scene->mRootNode != nullptr) {
      walker.walk(scene->mRootNode, Transform{}, 0);
    } else {
      walker.placeEach();
    }
    walker.countOtherPrimitives();
  }
  return model;
}

ImportedModel importModel(const std::string& path, const ContainLimits& limits) {
  const std::string real = checkReadable(path);
  const std::size_t slash = real.rfind('/');
  const std::string folder = slash == 0 ? "/" : real.substr(0, slash);
  const std::string name = real.substr(slash + 1);
  try {
    return decode(runContained(limits, [&] {
      // The library builds every path it opens from the model's name: relative to its folder, so
      // that a path of its own making can be told from one the model names absolutely.
      if (::chdir(folder.c_str()) != 0) throw ConvertError(std::string("cannot enter its folder: ") + strerror(errno));
      return encode(importHere(name, folder == "/" ? "" : folder, real, limits.addressSpace));
    }));
  } catch (const ConvertError& e) {
    throw ConvertError(path + ": " + e.what() + "; nothing written");
  }
}

}  // namespace sv::plgconvert
