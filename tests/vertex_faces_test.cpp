// The vertex-face table: up to 19 faces per vertex in face order, their count in slot 20, and
// the running percentage at row 16.
#include "mesh/vertex_faces.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "tests/machine_fixtures.h"

namespace {

using svtest::TestMachine;
using Corners = std::array<int, 3>;

sv::MeshStore storeWith(int points, const std::vector<Corners>& faces) {
  sv::MeshStore store;
  sv::allocateMeshStore(store, static_cast<float>(points), static_cast<float>(faces.size()));
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (int k = 0; k < 3; ++k) store.corner(static_cast<int>(f) + 1, k + 1) = static_cast<std::int16_t>(faces[f][k]);
  }
  return store;
}

// Slots 1 to 20 of a vertex's row: the faces, zeros after them, then the count.
std::vector<int> rowOf(const sv::MeshStore& store, int v) {
  std::vector<int> row;
  for (int slot = 1; slot <= 20; ++slot) row.push_back(store.vertFace(v, slot));
  return row;
}

std::vector<int> expectedRow(const std::vector<int>& faces) {
  std::vector<int> row(faces);
  row.resize(19, 0);
  row.push_back(static_cast<int>(faces.size()));
  return row;
}

TEST(VertexFacesTest, FacesInOrderAndTheirCount) {
  // Face f uses (1, 2, 3) except every sixth, which uses (2, 3, 4): vertex 1 is on 25 of the 30
  // faces, vertex 2 on all of them, vertex 4 on five, vertex 5 on none.
  std::vector<Corners> faces;
  for (int f = 1; f <= 30; ++f) faces.push_back(f % 6 == 0 ? Corners{2, 3, 4} : Corners{1, 2, 3});
  TestMachine t;
  sv::MeshStore store = storeWith(5, faces);
  sv::buildVertexFaces(t.machine, store);

  // The 19 lowest-numbered of vertex 1's 25 faces; the rest are neither listed nor counted.
  EXPECT_EQ(rowOf(store, 1), expectedRow({1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 19, 20, 21, 22}));
  EXPECT_EQ(rowOf(store, 2), expectedRow({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  EXPECT_EQ(rowOf(store, 4), expectedRow({6, 12, 18, 24, 30}));
  EXPECT_EQ(rowOf(store, 5), expectedRow({}));  // an unused vertex
  for (int v = 0; v <= 5; ++v) EXPECT_EQ(store.vertFace(v, 0), 0);
  for (int slot = 0; slot <= 20; ++slot) EXPECT_EQ(store.vertFace(0, slot), 0);
}

TEST(VertexFacesTest, AFaceNamingAVertexTwiceIsListedOnce) {
  TestMachine t;
  sv::MeshStore store = storeWith(3, {{1, 1, 2}, {2, 1, 1}, {3, 3, 3}, {1, 2, 1}, {2, 3, 2}});
  sv::buildVertexFaces(t.machine, store);
  EXPECT_EQ(rowOf(store, 1), expectedRow({1, 2, 4}));
  EXPECT_EQ(rowOf(store, 2), expectedRow({1, 2, 4, 5}));
  EXPECT_EQ(rowOf(store, 3), expectedRow({3, 5}));
}

TEST(VertexFacesTest, NineteenFacesExactlyAndNoFacesAtAll) {
  std::vector<Corners> faces(19, Corners{1, 2, 3});
  faces.push_back({2, 3, 1});  // the twentieth uses vertex 1 at its third corner
  TestMachine t;
  sv::MeshStore store = storeWith(3, faces);
  sv::buildVertexFaces(t.machine, store);
  EXPECT_EQ(rowOf(store, 1), expectedRow({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));

  TestMachine u;
  sv::MeshStore empty = storeWith(4, {});
  sv::buildVertexFaces(u.machine, empty);
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(rowOf(empty, v), expectedRow({}));
}

// Columns 50 to 60 of row 16 each time the screen changes, without repeats.
std::vector<std::string> percentageDisplay(int points) {
  TestMachine t;
  std::vector<std::string> seen;
  t.display.onScreenChanged = [&seen](sv::Machine& machine) {
    const std::string cells = machine.textRow(16).substr(49, 11);
    if (seen.empty() || seen.back() != cells) seen.push_back(cells);
  };
  sv::MeshStore store = storeWith(points, {{1, 1, 1}});
  t.machine.moveCursor(16, 1);
  sv::buildVertexFaces(t.machine, store);
  return seen;
}

TEST(VertexFacesTest, ThePercentageIsShownBeforeEachVertex) {
  EXPECT_EQ(percentageDisplay(8), (std::vector<std::string>{
                                      "           ",  // the heading alone
                                      "     % done",
                                      " 12  % done",
                                      " 25  % done",
                                      " 37  % done",
                                      " 50  % done",
                                      " 62  % done",
                                      " 75  % done",
                                      " 87  % done",
                                      " 100 % done",
                                  }));
  // Six steps of the single 100/6 add up to just under 100.
  EXPECT_EQ(percentageDisplay(6), (std::vector<std::string>{
                                      "           ",
                                      "     % done",
                                      " 16  % done",
                                      " 33  % done",
                                      " 50  % done",
                                      " 66  % done",
                                      " 83  % done",
                                      " 99  % done",
                                  }));
  EXPECT_EQ(percentageDisplay(1), (std::vector<std::string>{"           ", "     % done", " 100 % done"}));
  // 100/3 is 33.333332 in single; 66.666664 + 33.333332 lies halfway between 99.999992 and 100
  // and the tie goes to the even 100.
  EXPECT_EQ(percentageDisplay(3),
            (std::vector<std::string>{"           ", "     % done", " 33  % done", " 66  % done", " 100 % done"}));
}

TEST(VertexFacesTest, HeadingAndCursor) {
  TestMachine t;
  sv::MeshStore store = storeWith(2, {{1, 2, 2}});
  t.machine.moveCursor(16, 1);
  sv::buildVertexFaces(t.machine, store);
  std::string row = "Precomputing some stuff for gouraud shading... ";
  row += "   100 % done";
  row.resize(80, ' ');
  EXPECT_EQ(t.machine.textRow(16), row);
  EXPECT_EQ(t.machine.textRow(17), std::string(80, ' '));
  EXPECT_EQ(t.machine.cursorRow(), 17);  // the last number's line break
  EXPECT_EQ(t.machine.cursorColumn(), 1);
}

// What one construction leaves: the whole table, and every state of the text screen along the way
// (all cells and the cursor), in order.
struct Built {
  std::vector<std::int16_t> table;
  std::vector<std::string> screens;
};

template <class Build>
Built build(Build construction, float points, float polys, const std::vector<Corners>& faces) {
  TestMachine t;
  Built built;
  t.display.onScreenChanged = [&built](sv::Machine& machine) {
    std::string screen;
    for (int row = 1; row <= sv::textRows; ++row) screen += machine.textRow(row);
    screen += " at " + std::to_string(machine.cursorRow()) + "," + std::to_string(machine.cursorColumn());
    built.screens.push_back(screen);
  };
  sv::MeshStore store;
  sv::allocateMeshStore(store, points, polys);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (int k = 0; k < 3; ++k) store.corner(static_cast<int>(f) + 1, k + 1) = static_cast<std::int16_t>(faces[f][k]);
  }
  t.machine.moveCursor(16, 1);
  construction(t.machine, store);
  built.table = store.vertFaces;
  return built;
}

// The one pass over the faces against the plain scan over every vertex, on random meshes where a
// few vertices sit on far more than 19 faces, corners repeat within a face, and the counts may have
// a fraction (the loops run to the largest whole number within them: 5 for 5.5, whose arrays reach 6).
TEST(VertexFacesTest, OnePassMatchesThePlainScan) {
  std::mt19937 random(12);
  struct Shape {
    float points, polys;
  };
  for (const Shape shape : {Shape{1, 0}, Shape{1, 40}, Shape{3, 1}, Shape{4, 30}, Shape{5.5f, 40}, Shape{6.5f, 10.5f},
                            Shape{7.4f, 60}, Shape{30, 200}, Shape{200, 50}, Shape{300, 2000}, Shape{2000, 4000}}) {
    for (int round = 0; round < 3; ++round) {
      const int lastPoint = static_cast<int>(shape.points), lastFace = static_cast<int>(shape.polys);
      std::uniform_int_distribution<int> anyPoint(1, lastPoint), fewPoints(1, std::min(lastPoint, 3));
      std::uniform_int_distribution<int> kind(0, 9);
      std::vector<Corners> faces;
      for (int f = 1; f <= lastFace; ++f) {
        Corners c{};
        for (int& corner : c) {
          const int k = kind(random);
          corner = k < 3 ? fewPoints(random) : anyPoint(random);  // the first points are hubs
        }
        // Numbers no vertex of the loops has (the reader lets none through): nothing lists them.
        if (kind(random) == 0) c[1] = kind(random) < 5 ? 0 : sv::countBound(shape.points);
        if (kind(random) == 0) c[2] = c[0];             // a corner named twice
        if (kind(random) == 0) c = {c[0], c[0], c[0]};  // and thrice
        faces.push_back(c);
      }
      SCOPED_TRACE(testing::Message() << shape.points << " points, " << shape.polys << " faces, round " << round);
      const Built fast = build(sv::buildVertexFaces, shape.points, shape.polys, faces);
      const Built plain = build(sv::scanVertexFaces, shape.points, shape.polys, faces);
      EXPECT_EQ(fast.table, plain.table);
      EXPECT_EQ(fast.screens, plain.screens);
      // The hubs really overflow where there are faces enough.
      if (lastFace >= 200) {
        sv::MeshStore check;
        check.vertFaces = plain.table;
        EXPECT_EQ(check.vertFace(1, sv::faceCountSlot), sv::maxFacesPerVertex);
      }
    }
  }
}

}  // namespace
