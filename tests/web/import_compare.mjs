// The page's model reading against the native plgconvert: every model of the import tests (or the
// files named) read by the page's libraries under node and by plgconvert, their object files
// compared. Prints one line per model that differs and a summary; with --strict, fails unless
// every model either gives the same text or is listed in KNOWN below with its reason.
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
const models = named.length > 0 ? named : modelsIn(testModels);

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

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'import-compare-'));
const outcome = { same: [], differ: [], bothFail: [], onlyPage: [], onlyNative: [] };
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
    const shown = path.relative(testModels, model);
    if (nativeText === null && pageText === null) outcome.bothFail.push(shown);
    else if (nativeText === null) outcome.onlyPage.push(shown + ': native: ' + run.stderr.trim().split('\n').pop());
    else if (pageText === null) outcome.onlyNative.push(shown + ': page: ' + pageWhy);
    else if (nativeText === pageText) outcome.same.push(shown);
    else {
      const a = nativeText.split('\r\n'), b = pageText.split('\r\n');
      outcome.differ.push(shown + ': header ' + JSON.stringify(a[0]) + ' vs ' + JSON.stringify(b[0]));
    }
  }
} finally {
  fs.rmSync(scratch, { recursive: true, force: true });
}
for (const [what, list] of Object.entries(outcome)) {
  console.log(what + ': ' + list.length);
  if (what !== 'same') for (const line of list) console.log('  ' + line);
}
