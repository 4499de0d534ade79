// The web page in a real, headless Chromium, driven as a person would: the start-up text and the
// prompt, a key that brings the picture, zoom, turning, the frame-rate counter, Escape and a new
// start, an object of one's own from the file button, and a broken one dropped onto the page.
// What the canvas shows is read back from it and decoded with the project's own fonts.
// Usage: node page_test.mjs WEB_DIR SOURCE_DIR NATIVE_BIN_DIR
// The text screens and the error message must equal those of the native capture.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

import { serve } from '../../web/serve.mjs';

const [webDir, sourceDir, nativeBin] = process.argv.slice(2).map(arg => path.resolve(arg));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const underCi = Boolean(process.env.CI);

let failures = 0;
const pass = what => console.log('PASS: ' + what);
const fail = what => { console.log('FAIL: ' + what); failures++; };
const check = (what, ok, detail = '') => ok ? pass(what) : fail(what + (detail ? ' (' + detail + ')' : ''));

// Skipped only where Chromium is not installed and CI is unset; anything else missing fails.
function cannotStart(reason) {
  console.log('FAIL: ' + reason);
  process.exit(1);
}

if (!webDir || !sourceDir || !nativeBin) {
  console.log('usage: node page_test.mjs WEB_DIR SOURCE_DIR NATIVE_BIN_DIR');
  process.exit(2);
}
if (!fs.existsSync(chromium)) {
  if (underCi) cannotStart(chromium + ' is not installed, and CI needs the browser tests');
  console.log('SKIP: ' + chromium + ' is not installed (apt-get install chromium, or ./dev test)');
  process.exit(77);
}
for (const file of ['index.html', 'page.js', 'shadeview.js', 'shadeview.wasm', 'smoothview.js', 'smoothview.wasm']) {
  if (!fs.existsSync(path.join(webDir, file))) cannotStart(path.join(webDir, file) + ' is missing (./dev web build)');
}
if (!fs.existsSync(path.join(nativeBin, 'capture'))) cannotStart(nativeBin + '/capture is missing (./dev build)');
let puppeteer;
try {
  puppeteer = createRequire(import.meta.url)('puppeteer-core');
} catch {
  cannotStart('puppeteer-core is not installed (npm ci in tests/web, as ./dev test does)');
}

// The fonts as drawn in platform/font.cpp: code -> rows of '#' and '.'.
function readFonts() {
  const text = fs.readFileSync(path.join(sourceDir, 'platform/font.cpp'), 'utf8');
  const split = text.indexOf('kArt16[');
  const parse = part => {
    const glyphs = new Map();
    const pattern = /\{'(\\.|.)', \{((?:\s*"[.#]{8}",?)+)\}\}/g;
    for (const match of part.matchAll(pattern)) {
      const code = match[1].length === 2 ? match[1][1] : match[1];
      glyphs.set(code, [...match[2].matchAll(/"([.#]{8})"/g)].map(row => row[1]));
    }
    return glyphs;
  };
  return { small: parse(text.slice(0, split)), large: parse(text.slice(split)) };
}
const fonts = readFonts();

// The screen as the canvas shows it, one sample at the centre of every screen pixel.
async function readScreen(page, width, height) {
  return page.evaluate((w, h) => {
    const canvas = document.getElementById('screen');
    if (canvas.dataset.screen !== w + 'x' + h) return { width: w, height: h, red: [], notGrey: 0, other: true };
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const red = new Array(w * h);
    let notGrey = 0;
    for (let y = 0; y < h; y++) {
      const sy = Math.floor((y + 0.5) * canvas.height / h);
      for (let x = 0; x < w; x++) {
        const sx = Math.floor((x + 0.5) * canvas.width / w);
        const i = (sy * canvas.width + sx) * 4;
        if (data[i] !== data[i + 1] || data[i + 1] !== data[i + 2]) notGrey++;
        red[y * w + x] = data[i];
      }
    }
    return { width: w, height: h, red, notGrey };
  }, width, height);
}

// Text in cells of the given font: each cell is the glyph whose lit pixels it matches best.
function decodeCells(screen, glyphs, cellHeight, row, columns, threshold) {
  let line = '';
  for (let column = 0; column < columns; column++) {
    let best = '?', bestMisses = Infinity;
    for (const [code, rows] of glyphs) {
      let misses = 0;
      for (let y = 0; y < cellHeight; y++) {
        for (let x = 0; x < 8; x++) {
          const lit = screen.red[(row * cellHeight + y) * screen.width + column * 8 + x] > threshold;
          if (lit !== (rows[y][x] === '#')) misses++;
        }
      }
      if (misses < bestMisses) [best, bestMisses] = [code, misses];
    }
    line += bestMisses <= 2 ? best : '?';
  }
  return line;
}

async function textScreen(page) {
  const screen = await readScreen(page, 640, 400);
  if (screen.other) return '';
  const rows = [];
  for (let row = 0; row < 25; row++) rows.push(decodeCells(screen, fonts.large, 16, row, 80, 85).trimEnd());
  return rows.join('\n') + '\n';
}

// The frame-rate counter in the top-left corner of the graphics screen.
async function counter(page) {
  const screen = await readScreen(page, 320, 200);
  if (screen.other) return NaN;
  const text = decodeCells(screen, fonts.small, 8, 0, 8, 128);
  const match = /^ (\d+) /.exec(text);
  return match ? Number(match[1]) : NaN;
}

// The object's pixels: everything lit below the counter's row.
function objectPixels(screen) {
  const lit = [];
  for (let i = 8 * screen.width; i < screen.red.length; i++) if (screen.red[i] > 0) lit.push(i);  // none when text is up
  return lit;
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// A glTF of one triangle at the end of a chain of nodes, its buffer embedded.
function deepGltf(depth) {
  const buffer = Buffer.alloc(36);
  [0, 0, 0, 1, 0, 0, 0, 1, 0].forEach((value, i) => buffer.writeFloatLE(value, 4 * i));
  const nodes = Array.from({ length: depth }, (_, i) => (i + 1 < depth ? { children: [i + 1] } : { mesh: 0 }));
  return JSON.stringify({
    asset: { version: '2.0' }, scene: 0, scenes: [{ nodes: [0] }], nodes,
    meshes: [{ primitives: [{ attributes: { POSITION: 0 } }] }],
    accessors: [{ bufferView: 0, componentType: 5126, count: 3, type: 'VEC3', min: [0, 0, 0], max: [1, 1, 0] }],
    bufferViews: [{ buffer: 0, byteLength: 36 }],
    buffers: [{ byteLength: 36, uri: 'data:application/octet-stream;base64,' + buffer.toString('base64') }],
  });
}

// Files dropped onto the page as a person drops them from a file manager, in the order given.
async function dropFiles(page, files) {
  const contents = files.map(file => ({ name: path.basename(file), data: fs.readFileSync(file).toString('base64') }));
  await page.evaluate(contents => {
    const transfer = new DataTransfer();
    for (const { name, data } of contents) {
      transfer.items.add(new File([Uint8Array.from(atob(data), c => c.charCodeAt(0))], name));
    }
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, contents);
}
async function waitFor(what, test, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(50);
  }
}
const state = page => page.evaluate(() => document.body.dataset.state);

// What the native capture makes of an object: the start-up text screen, or the error it ends with.
// The file goes by the name the page was given, so both name it alike.
function native(program, objectBytes, name = 'teapot.plg') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'page-test-native-'));
  try {
    fs.writeFileSync(path.join(dir, name), objectBytes);
    const run = spawnSync(path.join(nativeBin, 'capture'),
                          ['--program', program, '--object', name, '--frames', '1', '--out', 'out'],
                          { cwd: dir, encoding: 'utf8' });
    const textFile = path.join(dir, 'out', 'text.txt');
    // capture names itself in its messages; the program on the page names the program.
    const errors = run.stderr.trim().replace(/^capture: /gm, program + ': ');
    return { status: run.status, errors,
             text: fs.existsSync(textFile) ? fs.readFileSync(textFile, 'utf8') : null };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The native capture's start-up text for a model it opens at once (through plgconvert), the
// model's files copied under their own names as the page receives them.
function nativeModel(program, files, name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'page-test-native-'));
  try {
    for (const file of files) fs.copyFileSync(file, path.join(dir, path.basename(file)));
    const run = spawnSync(path.join(nativeBin, 'capture'),
                          ['--program', program, '--object', name, '--frames', '1', '--out', 'out'],
                          { cwd: dir, encoding: 'utf8' });
    const textFile = path.join(dir, 'out', 'text.txt');
    return { status: run.status, text: fs.existsSync(textFile) ? fs.readFileSync(textFile, 'utf8') : null };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const { server, address } = await serve(webDir);

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'page-test-profile-'));
const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
let browser;
try {
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, timeout: 60000 });
} catch (error) {
  fs.rmSync(profile, { recursive: true, force: true });
  server.close();
  cannotStart('Chromium did not start: ' + error.message);
}

const teapot = fs.readFileSync(path.join(sourceDir, 'teapot.plg'));
const figures = [];
try {
  const page = await browser.newPage();
  // 1280 x 960 device pixels for the screen: four times 320 across.
  await page.setViewport({ width: 1312, height: 1080, deviceScaleFactor: 1 });
  page.on('pageerror', error => fail('page error: ' + error.message));

  for (const program of ['shadeview', 'smoothview']) {
    await page.goto(address + '?program=' + program);
    const startText = await waitFor('the prompt', async () => {
      const text = await textScreen(page);
      return text.includes('Press a key') ? text : null;
    });
    pass(program + ': the page shows the start-up text and "Press a key"');
    const expected = native(program, teapot);
    check(program + ': the text screen is the native one, character for character', startText === expected.text,
                        JSON.stringify(startText.split('\n').slice(0, 3)));

    await page.keyboard.press('Space');
    const first = await waitFor('the picture', async () => {
      const screen = await readScreen(page, 320, 200);
      return objectPixels(screen).length > 150 ? screen : null;
    });
    const greys = first.red.filter(value => value > 0 && value < 255).length;
    check(program + ': a key brings the picture in greys', first.notGrey === 0 && greys > 150,
          first.notGrey + ' samples not grey, ' + greys + ' grey');

    await sleep(300);
    const still = await readScreen(page, 320, 200);
    check(program + ': at rest the picture stays as it was',
          objectPixels(still).join() === objectPixels(first).join(),
          objectPixels(first).length + ' then ' + objectPixels(still).length + ' pixels lit');

    await page.keyboard.type('+++');
    const larger = await waitFor('a larger picture', async () => {
      const screen = await readScreen(page, 320, 200);
      return objectPixels(screen).length > 1.3 * objectPixels(first).length ? screen : null;
    }, 3000).catch(() => null);
    check(program + ': + makes it larger', larger !== null);

    await page.keyboard.type('q');
    const before = objectPixels(await readScreen(page, 320, 200)).join();
    await sleep(250);
    const after = objectPixels(await readScreen(page, 320, 200)).join();
    check(program + ': q turns it (the canvas changes)', before !== after);

    // The counter shows the frames of the last whole second.
    await sleep(2500);
    const rate = await counter(page);
    figures.push(program + ' counter: ' + rate);
    check(program + ': the counter shows at least 55 frames a second', rate >= 55, 'it shows ' + rate);

    await page.keyboard.press('Escape');
    await waitFor('the end', async () => (await state(page)) === 'ended');
    const ending = await page.$eval('#ending', element => element.textContent);
    check(program + ': Escape ends it and the page says so', /has ended/.test(ending), ending);

    await page.click('#again');
    await waitFor('a new start', async () => (await textScreen(page)).includes('Press a key'));
    check(program + ': Start again runs it afresh', (await state(page)) === 'running');
  }

  // An object of one's own through the file button.
  await page.goto(address + '?program=shadeview');
  await waitFor('the prompt', async () => (await textScreen(page)).includes('Press a key'));
  const cubeFile = path.join(sourceDir, 'tests/data/cube.plg');
  await (await page.$('#file')).uploadFile(cubeFile);
  const cubeText = await waitFor('the cube', async () => {
    const text = await textScreen(page);
    return text.includes('Press a key') && !text.includes('teapot') ? text : null;
  });
  const nativeCube = native('shadeview', fs.readFileSync(cubeFile), 'cube.plg');
  check('the file button loads the chosen object, text as native', cubeText === nativeCube.text,
        JSON.stringify(cubeText.split('\n').slice(0, 12)));
  await page.keyboard.press('Space');
  await waitFor('the cube', async () => objectPixels(await readScreen(page, 320, 200)).length > 300);
  pass('the chosen object turns into a picture');

  // Models of other formats: read by the page's own conversion, shown, turned, and started with the
  // very text screen the native capture shows for the same model, named alike.
  const models = '/usr/share/assimp/models';
  const modelCases = [
    { how: 'file button', files: [models + '/STL/Wuson.stl'] },                       // binary STL
    { how: 'drop', files: [models + '/STL/Spider_ascii.stl'] },                       // text STL
    { how: 'drop', files: [models + '/glTF2/BoxTextured-glTF/BoxTextured0.bin',       // glTF and its buffer,
                           models + '/glTF2/BoxTextured-glTF/BoxTextured.gltf'] },    // the model named last
    { how: 'drop', files: [models + '/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb'] },
  ];
  for (const { how, files } of modelCases) {
    const model = files.find(file => !file.endsWith('.bin'));
    const name = path.basename(model);
    if (!fs.existsSync(model)) {
      fail(model + ' is missing (apt-get install assimp-testmodels)');
      continue;
    }
    const expected = nativeModel('shadeview', files, name);
    await page.goto(address + '?program=shadeview');
    await waitFor('the prompt', async () => (await textScreen(page)).includes('Press a key'));
    if (how === 'file button') {
      await (await page.$('#file')).uploadFile(...files);
    } else {
      await dropFiles(page, files);
    }
    const text = await waitFor(name + ' read', async () => {
      if ((await state(page)) === 'failed') return 'failed: ' + await page.$eval('#errors', element => element.textContent);
      const shown = await textScreen(page);
      return shown.includes('Press a key') && shown.includes(path.parse(name).name.slice(0, 8)) ? shown : null;
    }, 30000).catch(error => String(error));
    check(name + ' (' + how + '): the start-up text is native capture\'s for the model',
          expected.text !== null && text === expected.text, JSON.stringify(text.split('\n').slice(0, 12)));
    const log = await page.$eval('#imported', element => element.hidden ? '' : element.textContent);
    check(name + ': the page shows what the conversion did, naming the file', log.includes('read ' + name + ':') &&
          !log.includes('teapot'), JSON.stringify(log));
    await page.keyboard.press('Space');
    const picture = await waitFor(name + ' shown', async () => {
      const lit = objectPixels(await readScreen(page, 320, 200));
      return lit.length > 100 ? lit.join() : null;
    }).catch(() => null);
    check(name + ': shown as a picture', picture !== null);
    await page.keyboard.type('q');
    await sleep(400);
    check(name + ': q turns it', picture !== null && objectPixels(await readScreen(page, 320, 200)).join() !== picture);
  }

  // Files the page cannot read: the message names the file given, never the teapot, and says what
  // the page reads.
  const unreadable = [
    { name: 'broken.stl', content: 'solid x\n  facet normal oops\nendsolid\n', says: /broken\.stl: cannot read this model/ },
    { name: 'empty.glb', content: '', says: /empty\.glb: cannot read this model/ },
    { name: 'notes.txt', content: 'not an object\n', says: /Bad object file \(notes\.txt, line 1/ },
    // A node tree deeper than the walker follows: an error that says so, not a model without mesh.
    { name: 'deep.gltf', content: deepGltf(1200), says: /^deep\.gltf: the node tree is deeper than 1000 levels/ },
    // Deep enough to exhaust the library's stack; the next file gets a fresh library.
    { name: 'deeper.gltf', content: deepGltf(30000), says: /^deeper\.gltf: the import library gave up on this file/ },
    // Read by the library (a fresh one after the last), refused by the shared steps: points only.
    { name: 'points.obj', content: 'v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n', says: /^points\.obj: no triangles \(/ },
  ];
  for (const { name, content, says } of unreadable) {
    await page.evaluate((content, name) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([content], name));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, content, name);
    await waitFor(name + ' refused', async () => (await state(page)) === 'failed' &&
                  (await page.$eval('#errors', element => element.textContent)).includes(name)).catch(() => null);
    const shown = await page.$eval('#errors', element => element.textContent);
    const formats = shown.match(/The page reads \.plg object files, and models in \.obj, \.stl, \.ply, \.off, \.gltf, \.glb/g);
    check(name + ': a clear message naming it and, once, the formats the page reads',
          says.test(shown) && formats !== null && formats.length === 1 && !shown.includes('teapot'), JSON.stringify(shown));
    const log = await page.$eval('#imported', element => element.hidden ? '' : element.textContent);
    check(name + ': no conversion log of an earlier file is left on show', !/Box|Wuson|Spider/.test(log), JSON.stringify(log));
  }

  // A broken object dropped onto the page: fewer points than its header promises.
  const broken = 'broken 8 1\n0 0 0\n1 0 0\n';
  await page.evaluate(content => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([content], 'broken.plg'));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, broken);
  await waitFor('the error', async () => (await state(page)) === 'failed');
  const shownError = await page.$eval('#errors', element => element.textContent);
  const nativeBroken = native('shadeview', Buffer.from(broken), 'broken.plg');
  check('a dropped broken object shows the program\'s own error message',
        nativeBroken.status === 1 && shownError === nativeBroken.errors,
        JSON.stringify(shownError) + ' vs ' + JSON.stringify(nativeBroken.errors));
  const brokenText = await textScreen(page);
  check('the canvas still shows the start-up text up to the error', /Press a key|oading|broken/.test(brokenText) &&
        brokenText.replace(/\s/g, '').length > 20, JSON.stringify(brokenText.slice(0, 200)));
} catch (error) {
  fail(error.stack || String(error));
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

for (const figure of figures) console.log('figure: ' + figure);
console.log(failures === 0 ? 'all page checks passed' : failures + ' page checks failed');
process.exit(failures === 0 ? 0 : 1);
