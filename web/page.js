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
let object = { name: 'teapot.plg', bytes: null };  // the shipped teapot until the user picks one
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

async function objectBytes() {
  if (!object.bytes) {
    const response = await fetch('teapot.plg');
    if (!response.ok) throw new Error('teapot.plg could not be fetched (' + response.status + ')');
    object.bytes = new Uint8Array(await response.arrayBuffer());
  }
  return object.bytes;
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
  try {
    bytes = await objectBytes();
  } catch (error) {
    finish(thisRun, 2, [String(error.message)]);
    return;
  }
  if (!thisRun.alive) return;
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
    preRun: [module => module.FS.writeFile('teapot.plg', bytes)],
  }).catch(error => finish(thisRun, 1, [program + ': ' + error]));
}

function finish(thisRun, status, errors) {
  if (run !== thisRun || !thisRun.alive) return;
  thisRun.alive = false;
  if (status === 0) {
    endingLine.textContent = thisRun.program + ' has ended.';
    setState('ended', thisRun.program + ' has ended; start it again, or choose another program or object.');
  } else {
    errorsBox.textContent = errors.join('\n') || thisRun.program + ' stopped with status ' + status + '.';
    errorsBox.hidden = false;
    endingLine.textContent = thisRun.program + ' could not go on.';
    setState('failed', thisRun.program + ' stopped with an error; choose another object or start again.');
  }
  endedBox.hidden = false;
  document.getElementById('again').focus();
}

async function useFile(file) {
  if (!file) return;
  object = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
  start();
}

for (const button of document.querySelectorAll('[data-program]')) {
  button.addEventListener('click', () => {
    program = button.dataset.program;
    start();
  });
}
document.getElementById('again').addEventListener('click', start);
document.getElementById('file').addEventListener('change', event => useFile(event.target.files[0]));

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
  useFile(event.dataTransfer.files[0]);
});

start();
