// Models of other formats for the page: the import library's WebAssembly build reads the file and
// hands the scene back as a binary glTF (raw single-precision values, so nothing is lost in text);
// the scene is walked here as plgconvert walks the library's scene, and the mesh goes through
// plgconvert's own steps, compiled to WebAssembly (model_convert.js). The simplifier those steps
// call is the mesh optimisation library's WebAssembly build.
// In the page these are globals; under node (the comparison with the native plgconvert) a module.
'use strict';

const modelImport = (() => {
  // What the page hands to the import; anything else is read as an object file.
  const formats = ['obj', 'stl', 'ply', 'off', 'gltf', 'glb', 'fbx', 'dae', '3ds', '3mf'];
  const formatList = '.plg object files, and models in ' +
    formats.slice(0, -1).map(f => '.' + f).join(', ') + ' or .' + formats[formats.length - 1];

  function extensionOf(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
  }
  const isPlgName = name => extensionOf(name) === 'plg';
  const isModelName = name => formats.includes(extensionOf(name));

  class ImportError extends Error {}

  // ---- The binary glTF the library writes: its JSON and its one buffer.
  const componentArrays = { 5121: Uint8Array, 5123: Uint16Array, 5125: Uint32Array, 5126: Float32Array };
  const componentsOf = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4, MAT4: 16 };

  function parseGlb(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (bytes.byteLength < 20 || view.getUint32(0, true) !== 0x46546c67) throw new Error('not a binary glTF');
    let json = null, binary = new Uint8Array(0);
    for (let at = 12; at + 8 <= bytes.byteLength;) {
      const length = view.getUint32(at, true), type = view.getUint32(at + 4, true);
      const chunk = bytes.subarray(at + 8, at + 8 + length);
      if (type === 0x4e4f534a) json = JSON.parse(new TextDecoder().decode(chunk));
      if (type === 0x004e4942) binary = chunk;
      at += 8 + length;
    }
    if (!json) throw new Error('binary glTF without JSON');
    return { json, binary };
  }

  // An accessor's values, one array per element (tightly packed copies, so alignment never matters).
  function readAccessor(gltf, index) {
    const accessor = gltf.json.accessors[index];
    const Kind = componentArrays[accessor.componentType];
    const width = componentsOf[accessor.type];
    const out = new Kind(accessor.count * width);
    if (accessor.bufferView === undefined) return { values: out, width };
    const bufferView = gltf.json.bufferViews[accessor.bufferView];
    const size = Kind.BYTES_PER_ELEMENT;
    const stride = bufferView.byteStride || size * width;
    const start = (bufferView.byteOffset || 0) + (accessor.byteOffset || 0);
    const view = new DataView(gltf.binary.buffer, gltf.binary.byteOffset, gltf.binary.byteLength);
    const get = { 1: 'getUint8', 2: 'getUint16', 4: Kind === Float32Array ? 'getFloat32' : 'getUint32' }[size];
    for (let i = 0; i < accessor.count; i++) {
      for (let k = 0; k < width; k++) out[i * width + k] = view[get](start + i * stride + k * size, true);
    }
    return { values: out, width };
  }

  // ---- The node tree, as plgconvert's walker takes it: 3 x 4 rows in double, parent x local.
  const identity = () => [[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0]];

  function localRows(node) {
    if (node.matrix) {
      const m = node.matrix;  // column-major
      return [0, 1, 2].map(r => [m[r], m[4 + r], m[8 + r], m[12 + r]]);
    }
    // The library writes matrices; a translation, rotation and scale are read for completeness.
    const [tx, ty, tz] = node.translation || [0, 0, 0];
    const [x, y, z, w] = node.rotation || [0, 0, 0, 1];
    const [sx, sy, sz] = node.scale || [1, 1, 1];
    const r = [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
               [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
               [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]];
    return [[r[0][0] * sx, r[0][1] * sy, r[0][2] * sz, tx], [r[1][0] * sx, r[1][1] * sy, r[1][2] * sz, ty],
            [r[2][0] * sx, r[2][1] * sy, r[2][2] * sz, tz]];
  }

  function compose(parent, local) {
    const result = identity();
    for (let r = 0; r < 3; r++) {
      for (let c = 0; c < 4; c++) {
        let sum = c === 3 ? parent[r][3] : 0;
        for (let k = 0; k < 3; k++) sum += parent[r][k] * local[k][c];
        result[r][c] = sum;
      }
    }
    return result;
  }

  const determinant = m => m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);

  const maxDepth = 1000;

  // Every placement of every mesh in the scene's coordinates, with plgconvert's counts.
  function walkScene(gltf, name) {
    const json = gltf.json;
    const model = { points: [], triangles: [], meshes: 0, placements: 0, mirrored: 0, pointPrimitives: 0,
                    linePrimitives: 0 };
    const withTriangles = new Set(), placed = new Set();
    const place = (meshIndex, rows) => {
      const mesh = json.meshes[meshIndex];
      placed.add(meshIndex);
      const mirrors = determinant(rows) < 0;
      let any = false;
      mesh.primitives.forEach((primitive, primitiveIndex) => {
        const mode = primitive.mode === undefined ? 4 : primitive.mode;
        if (mode !== 4 || primitive.attributes.POSITION === undefined) return;
        const positions = readAccessor(gltf, primitive.attributes.POSITION).values;
        const count = positions.length / 3;
        const corners = primitive.indices === undefined ? Uint32Array.from({ length: count }, (_, i) => i)
                                                        : readAccessor(gltf, primitive.indices).values;
        if (corners.length < 3) return;
        for (const corner of corners) {
          if (corner >= count) throw new ImportError(name + ': damaged: a face names a vertex the mesh does not have');
        }
        const base = model.points.length / 3;
        for (let i = 0; i + 2 < corners.length; i += 3) {
          if (mirrors) model.triangles.push(base + corners[i], base + corners[i + 2], base + corners[i + 1]);
          else model.triangles.push(base + corners[i], base + corners[i + 1], base + corners[i + 2]);
        }
        for (let v = 0; v < count; v++) {
          const x = positions[3 * v], y = positions[3 * v + 1], z = positions[3 * v + 2];
          for (let r = 0; r < 3; r++) model.points.push(rows[r][0] * x + rows[r][1] * y + rows[r][2] * z + rows[r][3]);
        }
        any = true;
        // The library's meshes are the glTF's primitives: one node's meshes share one glTF mesh.
        const key = meshIndex + '/' + primitiveIndex;
        if (!withTriangles.has(key)) { withTriangles.add(key); model.meshes++; }
      });
      if (!any) return;
      if (mirrors) model.mirrored++;
      model.placements++;
    };
    const walk = (index, parent, depth) => {
      if (depth > maxDepth) {
        throw new ImportError(name + ': the node tree is deeper than ' + maxDepth + ' levels; the page follows no deeper');
      }
      const node = json.nodes[index];
      const here = compose(parent, localRows(node));
      if (node.mesh !== undefined) place(node.mesh, here);
      for (const child of node.children || []) walk(child, here, depth + 1);
    };
    const scene = json.scenes && json.scenes[json.scene || 0];
    if (scene) for (const root of scene.nodes || []) walk(root, identity(), 0);
    for (const meshIndex of placed) {
      for (const primitive of json.meshes[meshIndex].primitives) {
        const mode = primitive.mode === undefined ? 4 : primitive.mode;
        if (mode > 3) continue;
        const count = primitive.indices !== undefined ? json.accessors[primitive.indices].count
                                                      : json.accessors[primitive.attributes.POSITION].count;
        if (mode === 0) model.pointPrimitives += count;
        else if (mode === 1) model.linePrimitives += Math.floor(count / 2);
        else if (mode === 2) model.linePrimitives += count;
        else model.linePrimitives += Math.max(0, count - 1);
      }
    }
    return model;
  }

  // ---- plgconvert's simplifier calls (simplify_bridge.cpp), answered by the library's npm build.
  // Its wrapper takes the number of floats for the number of vertices, so the library reads three
  // times the positions it was given, from whatever its heap held. That heap is filled first with
  // copies of one point inside the box that no vertex occupies: those phantom vertices then change
  // neither the box the library scales by nor the wedges of any real vertex, and the result is the
  // one the native library gives.
  function simplifyInHeap(simplifier, heapU32, heapF32, destination, indices, indexCount, positions, vertexCount,
                          target, targetError, options, resultError) {
    const corners = heapU32.slice(indices >> 2, (indices >> 2) + indexCount);
    const floats = heapF32.slice(positions >> 2, (positions >> 2) + vertexCount * 3);
    const low = [Infinity, Infinity, Infinity], high = [-Infinity, -Infinity, -Infinity];
    for (let i = 0; i < floats.length; i++) {
      low[i % 3] = Math.min(low[i % 3], floats[i]);
      high[i % 3] = Math.max(high[i % 3], floats[i]);
    }
    const taken = new Set();
    for (let v = 0; v < vertexCount; v++) taken.add(floats[3 * v] + ',' + floats[3 * v + 1] + ',' + floats[3 * v + 2]);
    let phantom = low.slice();
    for (let k = 1; taken.has(phantom.join(',')); k++) {
      phantom = [0, 1, 2].map(axis => Math.fround(low[axis] + (high[axis] - low[axis]) * ((k * [7, 11, 13][axis]) % 97) / 97));
    }
    // The library's heap from its start: the error, the output indices, then the positions; the
    // floats past the real ones hold the phantom point, in step with the vertices.
    const fillerLength = Math.ceil((1 + indexCount + vertexCount * 9) / 3) * 3;
    const filler = new Float32Array(fillerLength);
    for (let j = 1 + indexCount; j < fillerLength; j++) filler[j] = phantom[(j - 1 - indexCount) % 3];
    simplifier.getScale(filler, 3);
    const [out, error] = simplifier.simplify(corners, floats, 3, target, targetError, (options & 1) ? ['LockBorder'] : []);
    heapU32.set(out, destination >> 2);
    if (resultError) heapF32[resultError >> 2] = error;
    return out.length;
  }

  // ---- The libraries, made once.
  let libraries = null;
  function loadLibraries(make) {
    if (!libraries) {
      libraries = (async () => {
        const { assimpjs, simplifier, createModelConvert } = await make();
        await simplifier.ready;
        const simplifyWith = (...args) => simplifyInHeap(simplifier, ...args);
        const [importer, convert] = await Promise.all([assimpjs(), createModelConvert({ simplifyInHeap: simplifyWith })]);
        return { importer, convert };
      })();
      libraries.catch(() => { libraries = null; });
    }
    return libraries;
  }

  // files: [{ name, bytes }], the first the model, the rest what it refers to (a glTF's .bin, an
  // OBJ's .mtl). Resolves to { text, log }; rejects with an ImportError whose message names the file.
  async function convertModel(files, make) {
    const { importer, convert } = await loadLibraries(make);
    const name = files[0].name;
    const list = new importer.FileList();
    for (const file of files) list.AddFile(file.name, file.bytes);
    let result;
    try {
      result = importer.ConvertFileList(list, 'glb2');
    } catch (error) {
      // A trap inside the library (its stack or memory exhausted) leaves that instance unusable.
      libraries = null;
      throw new ImportError(name + ': the import library gave up on this file (' + error.message + ')');
    }
    if (!result.IsSuccess() || result.FileCount() === 0) {
      throw new ImportError(name + ': cannot read this model (the import library does not know its content, ' +
                            'or finds it damaged or missing a file it refers to)');
    }
    const model = walkScene(parseGlb(result.GetFile(0).GetContent()), name);
    return runSteps(convert, name, model);
  }

  // plgconvert's steps in WebAssembly on the walked mesh.
  function runSteps(convert, name, model) {
    const pointBytes = model.points.length * 8, cornerBytes = model.triangles.length * 4;
    const nameLength = convert.lengthBytesUTF8(name) + 1;
    const points = convert._malloc(Math.max(8, pointBytes));
    const corners = convert._malloc(Math.max(4, cornerBytes));
    const namePointer = convert._malloc(nameLength);
    try {
      convert.HEAPF64.set(model.points, points / 8);
      convert.HEAPU32.set(model.triangles, corners / 4);
      convert.stringToUTF8(name, namePointer, nameLength);
      const status = convert._page_convert(namePointer, points, model.points.length / 3, corners,
                                           model.triangles.length / 3, model.meshes, model.placements, model.mirrored,
                                           model.pointPrimitives, model.linePrimitives);
      const log = convert.UTF8ToString(convert._page_log()).split('\n').filter(line => line);
      if (status !== 0) {
        const error = new ImportError(convert.UTF8ToString(convert._page_error()));
        error.log = log;  // the steps that went before
        throw error;
      }
      return { text: convert.UTF8ToString(convert._page_text()), log };
    } finally {
      convert._free(points);
      convert._free(corners);
      convert._free(namePointer);
    }
  }

  return { formats, formatList, isPlgName, isModelName, convertModel, ImportError, walkScene, parseGlb };
})();

if (typeof module === 'object' && module.exports) module.exports = modelImport;
