// The page around the programs: which program runs on which object, one fresh module instance per
// run, and the hooks the web display calls (Module.page): present a screen, wait for the next
// animation frame, let the browser have a turn, and hear how the run ended.
'use strict';

const factories = { shadeview: create_shadeview, smoothview: create_smoothview };
const body = document.body;
const stage = document.getElementById('stage');
const endedBox = document.getElementById('ended');
const errorsBox = document.getElementById('errors');
const endingLine = document.getElementById('ending');
const statusLine = document.getElementById('status');
const objectLabel = document.getElementById('object');

let program = new URLSearchParams(location.search).get('program') in factories
  ? new URLSearchParams(location.search).get('program') : 'shadeview';
// The shipped teapot until the user picks a file; files holds what was dropped with it (a glTF's
// .bin, an OBJ's .mtl). bytes is the object file's text once read or converted, log what the
// conversion did.
let object = { name: 'teapot.plg', files: null, bytes: null, log: [] };
let run = null;                                    // the run on show

// The screen at its own size (320 x 200, or 640 x 400 for the text screen), the same picture at
// whole multiples of that size, and the canvas on the page. As in the window: whole-pixel scaling
// by nearest neighbour, then only the fraction that is left with smoothing, so no row or column
// comes out wider than its neighbours.
const source = document.createElement('canvas');
const scaled = document.createElement('canvas');
let shown = null;  // { pixels, width, height } of the last screen presented

function draw() {
  const canvas = document.getElementById('screen');
  if (!shown) return;
  const box = canvas.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(box.width * ratio));
  const height = Math.max(1, Math.round(box.height * ratio));
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  if (source.width !== shown.width || source.height !== shown.height) {
    source.width = shown.width;
    source.height = shown.height;
  }
  source.getContext('2d').putImageData(new ImageData(shown.pixels, shown.width, shown.height), 0, 0);
  const factorX = Math.max(1, Math.floor(width / shown.width));
  const factorY = Math.max(1, Math.floor(height / shown.height));
  if (scaled.width !== shown.width * factorX || scaled.height !== shown.height * factorY) {
    scaled.width = shown.width * factorX;
    scaled.height = shown.height * factorY;
  }
  const whole = scaled.getContext('2d');
  whole.imageSmoothingEnabled = false;
  whole.drawImage(source, 0, 0, scaled.width, scaled.height);
  const context = canvas.getContext('2d');
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'low';
  context.drawImage(scaled, 0, 0, width, height);
}

new ResizeObserver(draw).observe(stage);

// A canvas of its own for every run: the keyboard listeners of an instance that was left behind
// stay on the old one.
function freshCanvas() {
  const old = document.getElementById('screen');
  const canvas = old.cloneNode(false);
  holdPointer(canvas);
  old.replaceWith(canvas);
  return canvas;
}

// ---- The pointer and the on-screen keys ----
// The program reads the mouse and the fingers on the canvas itself (the web display); here the
// canvas only keeps the pointer while a button is down, so a drag goes on past its edge, and
// takes the focus. The buttons press the program's keys, as the keyboard would on the canvas.
function holdPointer(canvas) {
  canvas.addEventListener('pointerdown', event => {
    canvas.focus({ preventScroll: true });
    if (event.pointerType === 'mouse') canvas.setPointerCapture(event.pointerId);
  });
  // No menu for a long press or a right click on the picture.
  canvas.addEventListener('contextmenu', event => event.preventDefault());
}

function pressKey(key) {
  const canvas = document.getElementById('screen');
  canvas.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  canvas.focus({ preventScroll: true });
}

for (const button of document.querySelectorAll('#pad [data-key]')) {
  button.addEventListener('click', () => pressKey(button.dataset.key));
}

function setState(state, status) {
  body.dataset.state = state;
  statusLine.textContent = status;
}

// The object file's text for the program: the teapot fetched, a .plg (or a file of no format the
// import knows) as it is, any other model converted by plgconvert's steps (model_import.js).
async function objectBytes() {
  if (object.bytes) return object.bytes;
  if (!object.files) {
    const response = await fetch('teapot.plg');
    if (!response.ok) throw new Error('teapot.plg could not be fetched (' + response.status + ')');
    object.bytes = new Uint8Array(await response.arrayBuffer());
  } else if (modelImport.isModelName(object.name)) {
    setState('starting', 'Reading ' + object.name + ' \u2026');
    const converted = await modelImport.convertModel(object.files, pageLibraries);
    object.log = converted.log;
    object.bytes = new TextEncoder().encode(converted.text);
  } else {
    object.bytes = object.files[0].bytes;
  }
  return object.bytes;
}

// The libraries the conversion takes, loaded with the page (index.html).
const pageLibraries = async () => ({ assimpjs, simplifier: MeshoptSimplifier, createModelConvert: create_model_convert });

// What went wrong with the user's file, and, for a file the page may have misread, what it reads.
function objectErrors(lines) {
  const plainPlg = !object.files || modelImport.isPlgName(object.name);
  return plainPlg ? lines : [...lines, 'The page reads ' + modelImport.formatList + '.'];
}

function showImportLog() {
  const box = document.getElementById('imported');
  if (!box) return;
  box.textContent = object.log.join('\n');
  box.hidden = object.log.length === 0;
}

async function start() {
  if (run) run.alive = false;  // its next wait for a frame never ends
  const thisRun = { alive: true, program, errors: [] };
  run = thisRun;
  for (const button of document.querySelectorAll('[data-program]')) {
    button.setAttribute('aria-pressed', String(button.dataset.program === program));
  }
  objectLabel.textContent = object.name;
  endedBox.hidden = true;
  errorsBox.hidden = true;
  errorsBox.textContent = '';
  shown = null;
  const canvas = freshCanvas();
  setState('starting', 'Starting ' + program + ' on ' + object.name + ' \u2026');

  let bytes;
  showImportLog();
  try {
    bytes = await objectBytes();
  } catch (error) {
    if (error.log) object.log = error.log;
    showImportLog();
    finish(thisRun, 2, [String(error.message)]);
    return;
  }
  if (!thisRun.alive) return;
  showImportLog();
  const never = new Promise(() => {});
  const page = {
    present(pixels, width, height) {
      if (!thisRun.alive) return;
      shown = { pixels: new Uint8ClampedArray(pixels.buffer), width, height };
      canvas.dataset.screen = width + 'x' + height;  // which screen is up: 640x400 text, 320x200 graphics
      draw();
    },
    nextFrame: () => thisRun.alive ? new Promise(resolve => requestAnimationFrame(() => resolve())) : never,
    yieldToBrowser: () => thisRun.alive ? new Promise(resolve => setTimeout(resolve, 0)) : never,
    ended(status) { finish(thisRun, status, thisRun.errors); },
  };
  setState('running', program + ' on ' + object.name + ' \u2014 keys go to the screen; Escape ends it');
  canvas.focus();
  factories[program]({
    page,
    print: line => console.log(line),
    printErr: line => { thisRun.errors.push(line); console.warn(line); },
    // Under the user's own name, so that every message names the file they gave.
    arguments: [object.name],
    preRun: [module => {
      module.FS.mkdir('/object');
      module.FS.chdir('/object');
      module.FS.writeFile(object.name, bytes);
    }],
  }).catch(error => finish(thisRun, 1, [program + ': ' + error]));
}

function finish(thisRun, status, errors) {
  if (run !== thisRun || !thisRun.alive) return;
  thisRun.alive = false;
  if (status === 0) {
    endingLine.textContent = thisRun.program + ' has ended.';
    setState('ended', thisRun.program + ' has ended; start it again, or choose another program or object.');
  } else {
    errorsBox.textContent = objectErrors(errors).join('\n') || thisRun.program + ' stopped with status ' + status + '.';
    errorsBox.hidden = false;
    endingLine.textContent = thisRun.program + ' could not go on.';
    setState('failed', thisRun.program + ' stopped with an error; choose another object or start again.');
  }
  endedBox.hidden = false;
  document.getElementById('again').focus();
}

// The first file of a model format (or the first file) is the object; the rest go with it.
async function useFiles(fileList) {
  const files = [...(fileList || [])];
  if (files.length === 0) return;
  const main = files.find(file => modelImport.isModelName(file.name) || modelImport.isPlgName(file.name)) || files[0];
  const ordered = [main, ...files.filter(file => file !== main)];
  const read = await Promise.all(ordered.map(async file => ({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) })));
  object = { name: main.name, files: read, bytes: null, log: [] };
  start();
}

for (const button of document.querySelectorAll('[data-program]')) {
  button.addEventListener('click', () => {
    program = button.dataset.program;
    start();
  });
}
document.getElementById('again').addEventListener('click', start);
document.getElementById('file').addEventListener('change', event => useFiles(event.target.files));

// A file dropped anywhere on the page.
let dragDepth = 0;
document.addEventListener('dragenter', event => {
  event.preventDefault();
  if (++dragDepth === 1) stage.classList.add('dropping');
});
document.addEventListener('dragleave', () => {
  if (--dragDepth === 0) stage.classList.remove('dropping');
});
document.addEventListener('dragover', event => event.preventDefault());
document.addEventListener('drop', event => {
  event.preventDefault();
  dragDepth = 0;
  stage.classList.remove('dropping');
  useFiles(event.dataTransfer.files);
});

start();
