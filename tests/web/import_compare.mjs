// The page's model reading against the native plgconvert: every model of the import tests (or the
// files named) read by the page's libraries under node and by plgconvert, their object files
// compared. Prints one line per model that differs and a summary; with --strict, fails unless every
// model gives the same text, or the same faces and frames with its points numbered otherwise, or is
// listed in known below with its reason.
// Usage: node import_compare.mjs WEB_DIR NATIVE_BIN_DIR [--strict] [MODEL...]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const args = process.argv.slice(2);
const strict = args.includes('--strict');
const [webDir, nativeBin, ...named] = args.filter(arg => arg !== '--strict').map(arg => path.resolve(arg));
if (!webDir || !nativeBin) {
  console.log('usage: node import_compare.mjs WEB_DIR NATIVE_BIN_DIR [--strict] [MODEL...]');
  process.exit(2);
}
const require = createRequire(import.meta.url);
const modelImport = require(path.join(webDir, 'model_import.js'));
const make = async () => ({
  assimpjs: require(path.join(webDir, 'npm/node_modules/assimpjs')),
  simplifier: require(path.join(webDir, 'npm/node_modules/meshoptimizer/meshopt_simplifier.js')),
  // This emscripten fetches the .wasm under node, where fetch takes no file path: handed over.
  createModelConvert: options => require(path.join(webDir, 'model_convert.js'))(
    { ...options, wasmBinary: fs.readFileSync(path.join(webDir, 'model_convert.wasm')) }),
});

const testModels = '/usr/share/assimp/models';
function modelsIn(dir) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...modelsIn(full));
    else if (modelImport.isModelName(entry.name)) found.push(full);
  }
  return found.sort();
}
if (named.length === 0 && !fs.existsSync(testModels)) {
  if (process.env.CI) {
    console.log('FAIL: ' + testModels + ' is missing (apt-get install assimp-testmodels)');
    process.exit(1);
  }
  console.log('SKIP: ' + testModels + ' is missing (apt-get install assimp-testmodels, or ./dev test)');
  process.exit(77);
}
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'import-compare-'));

// Hand-made scenes for what the page's walk over the library's scene must do as plgconvert's does:
// one mesh placed twice, through nested rotations, translations and scales, one of them mirroring;
// a mesh of two primitives, one of them without indices.
function fixtures() {
  const triangle = [0, 0, 0, 1, 0, 0, 0, 1, 0.25], quad = [0, 0, 1, 1, 0, 1, 1, 1, 1.5, 0, 1, 1];
  const floats = [...triangle, ...quad];
  const bytes = Buffer.alloc(floats.length * 4 + 12);
  floats.forEach((value, i) => bytes.writeFloatLE(value, 4 * i));
  [0, 1, 2, 0, 2, 3].forEach((value, i) => bytes.writeUInt16LE(value, floats.length * 4 + 2 * i));
  const scene = {
    asset: { version: '2.0' }, scene: 0, scenes: [{ nodes: [0, 3] }],
    nodes: [
      { rotation: [0, 0.3826834, 0, 0.9238795], translation: [1, 2, 3], children: [1, 2] },
      { mesh: 0, scale: [2, 0.5, 1.5] },
      { mesh: 0, scale: [-1, 1, 1], translation: [0, -3, 0] },  // mirrors
      { mesh: 1, matrix: [0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1] },
    ],
    meshes: [{ primitives: [{ attributes: { POSITION: 1 }, indices: 2 }] },
             { primitives: [{ attributes: { POSITION: 0 } }, { attributes: { POSITION: 1 }, indices: 2 }] }],
    accessors: [
      { bufferView: 0, componentType: 5126, count: 3, type: 'VEC3', min: [0, 0, 0], max: [1, 1, 0.25] },
      { bufferView: 1, componentType: 5126, count: 4, type: 'VEC3', min: [0, 0, 1], max: [1, 1.5, 1] },
      { bufferView: 2, componentType: 5123, count: 6, type: 'SCALAR' },
    ],
    bufferViews: [{ buffer: 0, byteOffset: 0, byteLength: 36 }, { buffer: 0, byteOffset: 36, byteLength: 48 },
                  { buffer: 0, byteOffset: 84, byteLength: 12 }],
    buffers: [{ byteLength: bytes.length, uri: 'data:application/octet-stream;base64,' + bytes.toString('base64') }],
  };
  const file = path.join(scratch, 'placements.gltf');
  fs.writeFileSync(file, JSON.stringify(scene));
  return [file];
}
const models = named.length > 0 ? named : [...modelsIn(testModels), ...fixtures()];

// The files beside a model that it may refer to: everything in its folder, as a user drops them.
function filesFor(model) {
  const dir = path.dirname(model);
  const files = [{ name: path.basename(model), bytes: new Uint8Array(fs.readFileSync(model)) }];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.isFile() && entry.name !== path.basename(model) && /\.(bin|mtl)$/i.test(entry.name)) {
      files.push({ name: entry.name, bytes: new Uint8Array(fs.readFileSync(path.join(dir, entry.name))) });
    }
  }
  return files;
}

// Each face as its corners' coordinates, from its lowest corner on (the winding kept): an object
// whose points are only numbered otherwise has the same faces.
function faces(text) {
  const lines = text.split('\r\n');
  const [, points, count] = lines[0].split(' ').map(Number);
  const at = lines.slice(1, 1 + points);
  return lines.slice(1 + points, 1 + points + count).map(line => {
    const corners = line.split(' ').slice(2).map(Number).map(i => at[i]);
    const first = corners.indexOf([...corners].sort()[0]);
    return [0, 1, 2].map(k => corners[(first + k) % 3]).join('|');
  });
}

// same: the same text; renumbered: the same faces in the same order, the points numbered otherwise;
// reordered: the same faces in another order; differ: other faces.
const outcome = { same: [], renumbered: [], renumberedOtherFrames: [], reordered: [], differ: [], bothFail: [],
                  onlyPage: [], onlyNative: [] };

// Whether the two object files give the same frames in the native capture, turning and zoomed.
function sameFrames(first, second) {
  const pictures = [first, second].map((text, k) => {
    const dir = path.join(scratch, 'frames' + k);
    fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(dir);
    fs.writeFileSync(path.join(dir, 'object.plg'), text, 'latin1');
    spawnSync(path.join(nativeBin, 'capture'), ['--object', 'object.plg', '--keys', ' ,q,q,w,w,e,+,+', '--frames', '40',
                                                 '--out', 'out'], { cwd: dir });
    const out = path.join(dir, 'out');
    return fs.existsSync(out) ? fs.readdirSync(out).sort().map(name => fs.readFileSync(path.join(out, name)).toString('latin1')).join('|') : null;
  });
  return pictures[0] !== null && pictures[0] === pictures[1];
}

// Where the page's import library (the npm build, assimp 5.2 of an earlier commit than Debian's
// 5.2.5, without Draco) reads a model otherwise than the native one: the mesh differs before the
// shared steps begin. Anything not listed fails --strict.
const known = {
  '3DS/CameraRollAnimWithChildObject.3ds': 'the library reads the node transforms otherwise',
  '3DS/RotatingCube.3DS': 'the library reads the node transforms otherwise',
  'Collada/ConcavePolygon.dae': 'the library triangulates concave polygons otherwise',
  'Collada/anims_with_full_rotations_between_keys.DAE': 'the library reads the node transforms otherwise',
  'Collada/box_nested_animation.dae': 'the library cannot read it',
  'FBX/animation_with_skeleton.fbx': 'the library places the FBX nodes otherwise',
  'FBX/close_to_identity_transforms.fbx': 'the library places the FBX nodes otherwise',
  'FBX/huesitos.fbx': 'the library places the FBX nodes otherwise',
  'OBJ/box_longline.obj': 'the library reads the overlong face line otherwise',
  'OBJ/concave_polygon.obj': 'the library triangulates concave polygons otherwise',
  'OBJ/space_in_material_name.obj': 'the library triangulates concave polygons otherwise',
  'STL/triangle_with_empty_solid.stl': 'the library refuses the empty solid',
  'glTF2/draco/2CylinderEngine.gltf': 'the npm build has no Draco decompression',
};
try {
  for (const model of models) {
    const out = path.join(scratch, 'out.plg');
    fs.rmSync(out, { force: true });
    const run = spawnSync(path.join(nativeBin, 'plgconvert'), [model, '--out', out], { encoding: 'utf8', timeout: 120000 });
    const nativeText = run.status === 0 ? fs.readFileSync(out, 'latin1') : null;
    let pageText = null, pageWhy = '';
    try {
      pageText = (await modelImport.convertModel(filesFor(model), make)).text;
    } catch (error) {
      if (!(error instanceof modelImport.ImportError)) throw error;
      pageWhy = error.message;
    }
    const shown = model.startsWith(scratch) ? path.basename(model) : path.relative(testModels, model);
    if (nativeText === null && pageText === null) outcome.bothFail.push(shown);
    else if (nativeText === null) outcome.onlyPage.push(shown + ': native: ' + run.stderr.trim().split('\n').pop());
    else if (pageText === null) outcome.onlyNative.push(shown + ': page: ' + pageWhy);
    else if (nativeText === pageText) outcome.same.push(shown);
    else {
      const a = faces(nativeText), b = faces(pageText);
      if (a.join() === b.join()) {
        const frames = sameFrames(nativeText, pageText);
        outcome[frames ? 'renumbered' : 'renumberedOtherFrames'].push(shown);
      }
      else if ([...a].sort().join() === [...b].sort().join()) outcome.reordered.push(shown);
      else outcome.differ.push(shown + ': ' + a.length + ' faces natively, ' + b.length + ' on the page, ' +
                               a.filter(face => !b.includes(face)).length + ' of them not on the page');
    }
  }
} finally {
  fs.rmSync(scratch, { recursive: true, force: true });
}
// The simplifier's npm wrapper has its library read three times the positions it hands over, from
// whatever its heap holds: with that heap left full of far-off points, a model that needs
// simplifying must still come out as natively.
const simplified = path.join(testModels, 'glTF2/ClearCoat-glTF/ClearCoatTest.gltf');
let dirtyHeap = 'not run';
if (models.includes(simplified)) {
  const { simplifier } = await make();
  await simplifier.ready;
  simplifier.getScale(new Float32Array(3 * 4000000).fill(-1e6), 3);
  const out = path.join(os.tmpdir(), 'import-compare-' + process.pid + '.plg');
  spawnSync(path.join(nativeBin, 'plgconvert'), [simplified, '--out', out]);
  const nativeText = fs.readFileSync(out, 'latin1');
  fs.rmSync(out, { force: true });
  const pageText = (await modelImport.convertModel(filesFor(simplified), make)).text;
  dirtyHeap = pageText === nativeText ? 'same' : 'DIFFERENT';
  console.log('simplified after the simplifier\'s heap was filled with far-off points: ' + dirtyHeap +
              (pageText === nativeText ? ' as natively' : ' from the native file'));
}

const notes = {
  same: 'the same object file',
  renumbered: 'the same faces in the same order and the same frames; the points numbered otherwise, since the library\'s export numbers the vertices its own way',
  renumberedOtherFrames: 'the same faces, the points numbered otherwise, and other frames',
  reordered: 'the same faces in another order',
  differ: 'other faces',
  bothFail: 'neither reads it',
  onlyPage: 'only the page reads it',
  onlyNative: 'only plgconvert reads it',
};
let unexpected = 0;
for (const [what, list] of Object.entries(outcome)) {
  console.log(what + ': ' + list.length + ' (' + notes[what] + ')');
  if (what === 'same' || what === 'bothFail') continue;
  for (const line of list) {
    const model = line.split(': ')[0];
    const expected = what === 'renumbered' || ((what === 'differ' || what === 'onlyNative') && known[model]);
    if (!expected) unexpected++;
    console.log('  ' + line + (known[model] ? ' [' + known[model] + ']' : expected ? '' : ' [UNEXPECTED]'));
  }
}
if (dirtyHeap === 'DIFFERENT') unexpected++;
if (strict) {
  console.log(unexpected === 0 ? 'every model as expected' : unexpected + ' models not as expected');
  process.exit(unexpected === 0 ? 0 : 1);
}
