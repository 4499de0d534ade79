// The only reader of foreign model formats: everything goes through the import library here.
#include "tools/plgconvert/model_import.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace sv::plgconvert {

namespace {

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
    // The library refuses cycles itself; the depth only keeps a broken file from exhausting the stack.
    if (node == nullptr || depth > maxDepth) return;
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
  static constexpr int maxDepth = 1000;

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

void checkReadable(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) throw ConvertError(path + ": no such file");
  if (std::filesystem::is_directory(status)) throw ConvertError(path + ": is a directory, not a model");
  std::ifstream probe(path, std::ios::binary);
  if (!probe) throw ConvertError(path + ": cannot be read: " + std::strerror(errno));
}

// The library's own steps trust the faces it was handed; a damaged file must stop before them.
void checkFaces(const aiScene& scene, const std::string& path) {
  for (unsigned m = 0; m < scene.mNumMeshes && scene.mMeshes != nullptr; ++m) {
    const aiMesh* mesh = scene.mMeshes[m];
    if (mesh == nullptr || mesh->mNumFaces == 0) continue;
    const bool vertices = mesh->mVertices != nullptr || mesh->mNumVertices == 0;
    for (unsigned f = 0; f < mesh->mNumFaces && vertices && mesh->mFaces != nullptr; ++f) {
      const aiFace& face = mesh->mFaces[f];
      bool valid = face.mIndices != nullptr && face.mNumIndices > 0;
      for (unsigned k = 0; valid && k < face.mNumIndices; ++k) valid = face.mIndices[k] < mesh->mNumVertices;
      if (!valid) {
        throw ConvertError(path + ": damaged: face " + std::to_string(f) + " of mesh " + std::to_string(m) +
                           " has no corners or names a vertex the mesh does not have");
      }
    }
    if (!vertices || mesh->mFaces == nullptr) {
      throw ConvertError(path + ": damaged: mesh " + std::to_string(m) + " has faces but no vertices");
    }
  }
}

// The library stops the process when one of its internal checks fails. Turned into an error that
// names the file, which is all a user can act on; nothing has been written at this point.
char abortMessage[512];
std::size_t abortMessageLength = 0;

extern "C" void reportLibraryAbort(int) {
  const ssize_t ignored = ::write(STDERR_FILENO, abortMessage, abortMessageLength);
  static_cast<void>(ignored);
  ::_exit(2);
}

class AbortGuard {
 public:
  explicit AbortGuard(const std::string& path) {
    const std::string message = "plgconvert: " + path + ": the import library gave up on this file; nothing written\n";
    abortMessageLength = std::min(message.size(), sizeof abortMessage);
    std::memcpy(abortMessage, message.data(), abortMessageLength);
    previous_ = std::signal(SIGABRT, reportLibraryAbort);
  }
  ~AbortGuard() { std::signal(SIGABRT, previous_); }
  AbortGuard(const AbortGuard&) = delete;
  AbortGuard& operator=(const AbortGuard&) = delete;

 private:
  void (*previous_)(int);
};

}  // namespace

ImportedModel importModel(const std::string& path) {
  checkReadable(path);
  const AbortGuard guard(path);
  Assimp::Importer importer;
  // Read as it stands, checked, then triangulated. The node tree is walked here rather than
  // flattened by the library, so that mirroring placements can be told and counted. Vertices are
  // not joined: welding by position follows.
  const aiScene* scene = importer.ReadFile(path, 0);
  if (scene == nullptr) throw ConvertError(path + ": cannot read this model: " + importer.GetErrorString());
  checkFaces(*scene, path);
  scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
  if (scene == nullptr) throw ConvertError(path + ": cannot read this model: " + importer.GetErrorString());

  ImportedModel model;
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

}  // namespace sv::plgconvert
