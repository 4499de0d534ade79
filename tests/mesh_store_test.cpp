// The mesh store: bounds made from the counts, loops that run while the counter does not exceed
// the count, and the elements no step writes staying zero.
#include "mesh/mesh_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/viewer.h"
#include "mesh/object_reader.h"
#include "platform/errors.h"
#include "programs/variants.h"
#include "tests/machine_fixtures.h"

namespace {

using svtest::ScratchDir;
using svtest::TestMachine;

TEST(MeshStoreTest, EightVerticesAndTwelveFaces) {
  sv::MeshStore store;
  sv::allocateMeshStore(store, 8, 12);
  sv::allocateDrawList(store);
  sv::RenderState render;
  sv::allocateRasterTables(render);
  EXPECT_EQ(store.pointBound, 8);
  EXPECT_EQ(store.polyBound, 12);
  for (const auto* a :
       {&store.vertX, &store.vertY, &store.vertZ, &store.rotX, &store.rotY, &store.rotZ, &store.vertShade}) {
    EXPECT_EQ(a->size(), 9u);
  }
  EXPECT_EQ(store.screenX.size(), 9u);
  EXPECT_EQ(store.screenY.size(), 9u);
  EXPECT_EQ(store.faceShade.size(), 13u);
  EXPECT_EQ(store.depthKey.size(), 13u);
  EXPECT_EQ(store.drawList.size(), 13u);
  EXPECT_EQ(store.vertFaces.size(), 9u * 21u);
  EXPECT_EQ(store.polyVert.size(), 13u * 6u);
  EXPECT_EQ(store.faceNormal.size(), 13u * 3u);
  EXPECT_EQ(render.spanX.size(), 201u);
  EXPECT_EQ(render.spanShade.size(), 201u);
  EXPECT_GE(render.rotMatrix.size(), 4u * 4u);

  // Every element starts at zero; the last of each row is where it should be.
  for (float v : store.vertX) EXPECT_EQ(v, 0.0f);
  for (std::int16_t v : store.polyVert) EXPECT_EQ(v, 0);
  for (float v : store.faceNormal) EXPECT_EQ(v, 0.0f);
  for (std::int16_t v : store.vertFaces) EXPECT_EQ(v, 0);
  for (float v : store.depthKey) EXPECT_EQ(v, 0.0f);
  for (std::int16_t v : store.drawList) EXPECT_EQ(v, 0);
  EXPECT_EQ(&store.corner(12, 5), &store.polyVert.back());
  EXPECT_EQ(&store.normal(12, 3), &store.faceNormal.back());
  EXPECT_EQ(&store.vertFace(8, 20), &store.vertFaces.back());
  EXPECT_EQ(&store.corner(1, 0), &store.polyVert[6]);
  EXPECT_EQ(&store.vertFace(1, 0), &store.vertFaces[21]);
}

TEST(MeshStoreTest, BoundsAreTheCountsRoundedToEven) {
  struct Case {
    float count;
    int bound;
  };
  const std::vector<Case> cases = {{1, 1},    {2.5f, 2}, {3.5f, 4}, {1.5f, 2}, {4.5f, 4},
                                   {2.4f, 2}, {2.6f, 3}, {0.5f, 0}, {0.4f, 0}, {32767, 32767}};
  for (const Case& c : cases) {
    EXPECT_EQ(sv::countBound(c.count), c.bound) << c.count;
    if (c.count < 1) continue;
    sv::MeshStore store;
    sv::allocateMeshStore(store, c.count, c.count);
    EXPECT_EQ(store.nPoints, c.count);
    EXPECT_EQ(store.vertX.size(), static_cast<std::size_t>(c.bound) + 1) << c.count;
    EXPECT_EQ(store.polyVert.size(), (static_cast<std::size_t>(c.bound) + 1) * 6) << c.count;
  }
}

TEST(MeshStoreTest, CountsTheNumbersCannotHoldAreRefused) {
  struct Case {
    float nPoints, nPolys;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {1, 0, true},      {32767, 32767, true}, {1, 0.4f, true},   {1.2f, 1, true},      {2.5f, 3.5f, true},
      {0, 0, false},     {0.5f, 0, false},     {0.99f, 1, false}, {-1, 12, false},      {8, -1, false},
      {8, -0.5f, false}, {32768, 12, false},   {8, 32768, false}, {32767.5f, 1, false},
  };
  for (const Case& c : cases) {
    sv::MeshStore store;
    store.objectFileName = "counts.plg";
    if (c.accepted) {
      EXPECT_NO_THROW(sv::allocateMeshStore(store, c.nPoints, c.nPolys)) << c.nPoints << " " << c.nPolys;
    } else {
      EXPECT_THROW(sv::allocateMeshStore(store, c.nPoints, c.nPolys), sv::PlatformError)
          << c.nPoints << " " << c.nPolys;
    }
  }
}

// Fractional counts: the loops visit 1, 2 (for 2.5) and 1, 2, 3 (for 3.5) and read that many lines.
TEST(MeshStoreTest, LoopsRunWhileTheCounterDoesNotExceedTheCount) {
  ScratchDir dir;
  struct Case {
    std::string content;
    int vertexLines, polygonLines;
  };
  const std::vector<Case> cases = {
      // 2.5 vertices: two vertex lines; 3.5 faces: three polygon lines. A fourth would be read past the end.
      {"frac 2.5 3.5\n1 2 3\n4 5 6\n1 3 0 1 1\n1 3 1 0 0\n1 3 1 1 0\n", 2, 3},
      // 3.5 vertices: three vertex lines, vertex 4 exists but is never read; 2.5 faces: two lines.
      {"frac 3.5 2.5\n1 2 3\n4 5 6\n7 8 9\n1 3 0 1 2\n1 3 2 1 0\n", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TestMachine t;
    sv::MeshStore store;
    const std::string path = dir.write("frac.plg", c.content);
    sv::readObjectHeader(t.machine, store, path);
    sv::allocateMeshStore(store, store.nPoints, store.nPolys);
    sv::readObjectBody(t.machine, store, path);
    EXPECT_EQ(t.machine.lineNumber(), 1 + c.vertexLines + c.polygonLines);
    for (int v = 1; v <= c.vertexLines; ++v) {
      EXPECT_EQ(store.vertX[v], 3 * v - 2.0f);
      EXPECT_EQ(store.vertZ[v], 3.0f * v);
    }
    for (int v = c.vertexLines + 1; v <= store.pointBound; ++v) EXPECT_EQ(store.vertX[v], 0.0f);
    for (int f = 1; f <= c.polygonLines; ++f) EXPECT_NE(store.corner(f, 1), 0);
    for (int f = c.polygonLines + 1; f <= store.polyBound; ++f) EXPECT_EQ(store.corner(f, 1), 0);
  }
}

std::string cubeFile() {
  return "cube 8 12\n"
         "-1 -1 -1\n1 -1 -1\n1 1 -1\n-1 1 -1\n-1 -1 1\n1 -1 1\n1 1 1\n-1 1 1\n"
         "1 3 0 1 2\n1 3 0 2 3\n1 3 4 6 5\n1 3 4 7 6\n1 3 0 5 1\n1 3 0 4 5\n"
         "1 3 3 2 6\n1 3 3 6 7\n1 3 0 3 7\n1 3 0 7 4\n1 3 1 5 6\n1 3 1 6 2\n";
}

// After the whole start-up (and a few frames), no step has written element 0 of a vertex or face
// dimension, slots 0, 4 and 5 of a face's corners, component 0 of a normal or slot 0 of vertFaces.
TEST(MeshStoreTest, UnusedElementsStayZeroAfterStartUp) {
  ScratchDir dir;
  for (const char* program : {"shadeview", "smoothview"}) {
    SCOPED_TRACE(program);
    TestMachine t;
    sv::ProgramVariant variant = sv::makeVariant(program);
    variant.settings.objectFileName = dir.write("cube.plg", cubeFile());
    sv::Viewer viewer(t.machine, *variant.target, variant.settings);
    t.display.pending = {" "};
    viewer.startUp();
    viewer.startGraphics();
    viewer.speedX = 4;
    viewer.speedY = 2;
    for (int pass = 0; pass < 3; ++pass) viewer.runPass();
    const sv::MeshStore& s = viewer.store;

    for (const auto* a : {&s.vertX, &s.vertY, &s.vertZ, &s.rotX, &s.rotY, &s.rotZ, &s.vertShade})
      EXPECT_EQ((*a)[0], 0.0f);
    EXPECT_EQ(s.screenX[0], 0);
    EXPECT_EQ(s.screenY[0], 0);
    EXPECT_EQ(s.faceShade[0], 0.0f);
    for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(s.corner(0, slot), 0);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(s.normal(0, c), 0.0f);
    for (int slot = 0; slot < 21; ++slot) EXPECT_EQ(s.vertFace(0, slot), 0);
    for (int f = 1; f <= 12; ++f) {
      EXPECT_EQ(s.corner(f, 0), 0);
      EXPECT_EQ(s.corner(f, 4), 0);
      EXPECT_EQ(s.corner(f, 5), 0);
    }
    for (int v = 1; v <= 8; ++v) EXPECT_EQ(s.vertFace(v, 0), 0);
    // The cube's corners hold 1 to 8 and each vertex is on some faces: the store is really filled.
    for (int f = 1; f <= 12; ++f) EXPECT_GE(s.corner(f, 1), 1);
    for (int v = 1; v <= 8; ++v) EXPECT_GT(s.vertFace(v, 20), 0);
  }
}

}  // namespace
