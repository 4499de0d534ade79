// The page on a phone: headless Chromium with a 390 x 844 touch screen, driven by fingers alone.
// The layout fits without sideways scrolling, the picture at 4:3 and crisp; a tap passes the
// prompt; a swipe turns the object and never navigates; a double tap stops it; a pinch zooms; every
// on-screen key is pressed, and the picture after the way back and a few zoom keys equals the
// native frame for the same keys; the End button ends the run, and the page never left itself.
// Usage: node phone_test.mjs WEB_DIR SOURCE_DIR NATIVE_BIN_DIR
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

import { serve } from '../../web/serve.mjs';

const [webDir, sourceDir, nativeBin] = process.argv.slice(2).map(arg => path.resolve(arg));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

let failures = 0;
const pass = what => console.log('PASS: ' + what);
const fail = what => { console.log('FAIL: ' + what); failures++; };
const check = (what, ok, detail = '') => ok ? pass(what) : fail(what + (detail ? ' (' + detail + ')' : ''));

if (!webDir || !sourceDir || !nativeBin) {
  console.log('usage: node phone_test.mjs WEB_DIR SOURCE_DIR NATIVE_BIN_DIR');
  process.exit(2);
}
if (!fs.existsSync(chromium)) {
  if (process.env.CI) { console.log('FAIL: ' + chromium + ' is not installed, and CI needs the browser tests'); process.exit(1); }
  console.log('SKIP: ' + chromium + ' is not installed (apt-get install chromium, or ./dev test)');
  process.exit(77);
}
const puppeteer = createRequire(import.meta.url)('puppeteer-core');

// The native frame for a key list: palette indices, 320 x 200, from capture's PGM.
function nativeFrame(keys, frame) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'phone-test-native-'));
  try {
    fs.copyFileSync(path.join(sourceDir, 'teapot.plg'), path.join(dir, 'teapot.plg'));
    const run = spawnSync(path.join(nativeBin, 'capture'), ['--keys', keys, '--frames', String(frame), '--out', 'out'],
                          { cwd: dir, encoding: 'utf8' });
    if (run.status !== 0) throw new Error('capture failed: ' + run.stderr);
    const pgm = fs.readFileSync(path.join(dir, 'out', 'frame-' + String(frame).padStart(5, '0') + '.pgm'));
    // "P5\n320 200\n255\n" then the palette indices, shown through the grey ramp; the entries
    // past 63 are never set and stay black.
    let offset = 0;
    for (let lines = 0; lines < 3; offset++) if (pgm[offset] === 0x0a) lines++;
    return Array.from(pgm.subarray(offset), index => index <= 63 ? Math.floor((index * 255 + 31) / 63) : 0);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The screen as the canvas shows it, one sample at the centre of every screen pixel (red).
async function readScreen(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    if (canvas.dataset.screen !== '320x200') return null;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const red = new Array(320 * 200);
    for (let y = 0; y < 200; y++) {
      const sy = Math.floor((y + 0.5) * canvas.height / 200);
      for (let x = 0; x < 320; x++) {
        const sx = Math.floor((x + 0.5) * canvas.width / 320);
        red[y * 320 + x] = data[(sy * canvas.width + sx) * 4];
      }
    }
    return red;
  });
}
// Below the frame counter's row.
const object = screen => screen ? screen.slice(8 * 320) : [];
const litCount = screen => object(screen).filter(value => value > 0).length;
const sameObject = (a, b) => {
  if (!a || !b) return false;
  for (let i = 8 * 320; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
};
// How many pixels differ, and the first few: column,row:shown/expected.
const differing = (a, b) => {
  const at = [];
  for (let i = 8 * 320; i < a.length; i++) if (a[i] !== b[i]) at.push((i % 320) + ',' + Math.floor(i / 320) + ':' + a[i] + '/' + b[i]);
  return at.length + (at.length ? ' (' + at.slice(0, 5).join(' ') + ')' : '');
};

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
async function waitFor(what, test, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(50);
  }
}
// Two readings 300 ms apart that agree: the object stands still.
async function still(page) {
  const a = await readScreen(page);
  await sleep(300);
  const b = await readScreen(page);
  return sameObject(a, b) ? b : null;
}

const began = Date.now();
const { server, address } = await serve(webDir);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'phone-test-profile-'));
const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, timeout: 60000, dumpio: Boolean(process.env.PHONE_DEBUG) });

try {
  const page = await browser.newPage();
  page.on('pageerror', error => fail('page error: ' + error.message));
  page.on('error', error => fail('the page crashed: ' + error.message));
  page.on('console', message => { if (process.env.PHONE_DEBUG) console.log('console: ' + message.text()); });
  await page.emulate({
    viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126 Mobile Safari/537.36',
  });
  const touch = await page.createCDPSession();
  // One touch event with the given fingers ([x, y] in CSS pixels; id is the index).
  const fingers = (type, points) => touch.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map(([x, y], id) => ({ x, y, id, radiusX: 5, radiusY: 5, force: 1 })),
  });

  await page.goto(address + '?program=shadeview');
  const start = { href: await page.evaluate(() => location.href), length: await page.evaluate(() => history.length) };
  await waitFor('the prompt', () => page.evaluate(() => document.getElementById('screen').dataset.screen === '640x400'));
  await sleep(1500);  // the start-up text through "Press a key"

  // ---- the layout ----
  const layout = await page.evaluate(() => {
    const box = element => element.getBoundingClientRect();
    const canvas = document.getElementById('screen');
    const buttons = [...document.querySelectorAll('#pad button')].map(button => {
      const b = box(button);
      return { key: button.dataset.key, left: b.left, right: b.right, top: b.top, bottom: b.bottom, height: b.height, width: b.width };
    });
    return {
      scrollWidth: document.documentElement.scrollWidth, innerWidth: window.innerWidth, innerHeight: window.innerHeight,
      canvas: { width: box(canvas).width, height: box(canvas).height, left: box(canvas).left, right: box(canvas).right,
                top: box(canvas).top, pixels: canvas.width, rendering: getComputedStyle(canvas).imageRendering,
                touchAction: getComputedStyle(canvas).touchAction },
      overscroll: getComputedStyle(document.body).overscrollBehaviorX,
      buttons,
    };
  });
  check('the page fits 390 pixels across without sideways scrolling',
        layout.innerWidth === 390 && layout.scrollWidth <= 390, 'scroll width ' + layout.scrollWidth);
  check('the picture is 4:3 and within the screen', Math.abs(layout.canvas.width / layout.canvas.height - 4 / 3) < 0.01 &&
        layout.canvas.left >= 0 && layout.canvas.right <= 390, JSON.stringify(layout.canvas));
  check('the picture is crisp: one canvas pixel to a device pixel, scaled without smoothing',
        layout.canvas.pixels === Math.round(layout.canvas.width * 3) && layout.canvas.rendering === 'pixelated',
        layout.canvas.pixels + ' canvas pixels, ' + layout.canvas.rendering);
  check('drags on the picture are not the browser\'s, nor swipes past the page\'s edge',
        layout.canvas.touchAction === 'none' && layout.overscroll === 'none', layout.canvas.touchAction + ', ' + layout.overscroll);
  const keys = layout.buttons.map(b => b.key).sort().join(' ');
  check('a button for every key', keys === '+ - Escape a c d e q r s w x', keys);
  check('every button is big enough for a finger (44 x 44) and on the screen without scrolling',
        layout.buttons.every(b => b.height >= 44 && b.width >= 44 && b.left >= 0 && b.right <= 390 && b.bottom <= layout.innerHeight),
        JSON.stringify(layout.buttons.filter(b => b.height < 44 || b.width < 44 || b.right > 390 || b.bottom > layout.innerHeight)));
  const middle = [layout.canvas.left + layout.canvas.width / 2, layout.canvas.top + layout.canvas.height / 2];
  const scale = layout.canvas.width / 320;  // CSS pixels to a screen pixel

  // ---- a tap passes the prompt ----
  await page.touchscreen.tap(...middle);
  const first = await waitFor('the picture', async () => {
    const screen = await readScreen(page);
    return litCount(screen) > 150 ? screen : null;
  });
  pass('a tap on the picture passes "Press a key"');
  await sleep(300);
  check('at rest the picture stays as it was', sameObject(first, await readScreen(page)));

  // ---- a swipe across the picture turns it and keeps it turning; it never navigates ----
  const [mx, my] = middle;
  await fingers('touchStart', [[mx - 100, my]]);
  for (let i = 1; i <= 10; i++) {
    await fingers('touchMove', [[mx - 100 + i * 20, my]]);
    await sleep(16);
  }
  await fingers('touchEnd', []);
  await sleep(400);
  const swiped = await readScreen(page);
  await sleep(300);
  check('a swipe to the right turns it, and it keeps turning after the finger has left',
        !sameObject(first, swiped) && !sameObject(swiped, await readScreen(page)));
  check('the swipe stayed on the page', await page.evaluate(() => location.href) === start.href &&
        await page.evaluate(() => history.length) === start.length);

  // ---- a double tap stops it ----
  await page.touchscreen.tap(mx + 40, my);
  await sleep(80);
  await page.touchscreen.tap(mx + 40, my);
  const stopped = await waitFor('the object to stop', () => still(page), 5000).catch(() => null);
  check('a double tap stops it', stopped !== null);

  // ---- a pinch zooms in ----
  const before = litCount(stopped);
  await fingers('touchStart', [[mx - 20, my], [mx + 20, my]]);
  for (let i = 1; i <= 8; i++) {
    await fingers('touchMove', [[mx - 20 - i * 8, my], [mx + 20 + i * 8, my]]);
    await sleep(16);
  }
  await fingers('touchEnd', []);
  const pinched = await waitFor('a larger picture', async () => {
    const screen = await still(page);
    return screen && litCount(screen) > 1.3 * before ? screen : null;
  }, 5000).catch(() => null);
  check('a pinch outwards zooms in (' + before + ' lit pixels, then ' + (pinched ? litCount(pinched) : '?') + ')', pinched !== null);
  check('the pinch stayed on the page, and the page at its scale', await page.evaluate(() => location.href) === start.href &&
        await page.evaluate(() => window.visualViewport.scale) === 1);

  // ---- every button; after the way back the picture is the native one for the same keys ----
  const tapButton = async key => {
    const b = layout.buttons.find(button => button.key === key);
    if (process.env.PHONE_DEBUG) console.log('tap ' + key + ' at ' + (Date.now() - began) + ' ms');
    await page.touchscreen.tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    await sleep(120);
  };
  for (const key of ['q', 'w', 'e', 'a', 's', 'd']) await tapButton(key);
  await sleep(300);
  check('the turning buttons turn it', !sameObject(pinched, await readScreen(page)));
  await tapButton('x');
  const afterStop = await waitFor('the stop button to stop it', () => still(page), 5000).catch(() => null);
  check('the stop button stops it', afterStop !== null);
  await tapButton('c');
  await tapButton('+');
  await tapButton('-');
  await tapButton('r');
  const back = await waitFor('the way back', () => still(page), 5000).catch(() => null);
  const fresh = nativeFrame(' ', 3);
  check('the way back shows the start: the native first frames, pixel for pixel', back && sameObject(back, fresh),
        back ? differing(back, fresh) + ' pixels differ' : 'no still picture');
  for (const key of ['+', '+', '+', '-', '+', '+']) await tapButton(key);
  await sleep(400);
  const zoomed = await readScreen(page);
  const nativeZoomed = nativeFrame(' ,+,+,+,-,+,+', 10);
  check('then + + + - + + shows the native frame for those keys, pixel for pixel', sameObject(zoomed, nativeZoomed),
        differing(zoomed, nativeZoomed) + ' pixels differ');

  await tapButton('Escape');
  await waitFor('the end', () => page.evaluate(() => document.body.dataset.state === 'ended'));
  pass('the End button ends the run');
  check('the page never left itself', await page.evaluate(() => location.href) === start.href &&
        await page.evaluate(() => history.length) === start.length);
} catch (error) {
  fail(error.stack || String(error));
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

console.log(failures === 0 ? 'all phone checks passed' : failures + ' phone checks failed');
process.exit(failures === 0 ? 0 : 1);
