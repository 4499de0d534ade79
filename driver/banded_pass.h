// The large mesh's threads: each step of a pass shared out in parts (the vertices, the faces, the
// draw list) and the picture drawn in bands of rows, every part the same whatever the thread, so no
// output depends on how many there are.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/worker_pool.h"
#include "mesh/mesh_store.h"
#include "render/render_state.h"
#include "render/shading.h"
#include "targets/render_target.h"

namespace sv {

class BandedPass {
 public:
  // From this size each thread's part of a step pays for handing it over.
  static bool suits(const MeshStore& store);

  // The pool and each part's and band's room, for the store's sizes; false from started() where
  // the pool got no worker.
  BandedPass(int threads, const MeshStore& store);
  BandedPass(const BandedPass&) = delete;
  BandedPass& operator=(const BandedPass&) = delete;
  bool started() const { return pool_.threads() > 1; }

  // The transform, the shading and the vertex shades, with render's matrix made already: the
  // store's list as one thread leaves it, unsorted.
  void listFaces(MeshStore& store, const RenderState& render, const VertexShadeOrder& order, float centreX,
                 float centreY, float maxShade);
  // The sorted list of the last listFaces, drawn band by band.
  void draw(const MeshStore& store, RenderTarget& target);

 private:
  WorkerPool pool_;
  std::vector<std::int16_t> seenInPart_;  // each part's seen faces, from its first face's place
  std::vector<int> partSeen_, partFrom_;
  std::vector<int> rowVertices_;           // by part and row: the drawable vertices on it
  std::vector<int> bandFirst_, bandLast_;  // the rows of each band
  std::vector<std::int16_t> bandOfRow_;    // the band each row of the picture falls in
  std::vector<std::int16_t> binned_;       // by band: the draw-list positions reaching into it
  std::vector<int> binCount_;              // by part and band: how many of a part's faces
  std::vector<RenderState> bandRender_;    // each band's own row tables
};

}  // namespace sv
