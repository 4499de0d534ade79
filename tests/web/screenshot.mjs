// The README's pictures of the page: shadeview turning the teapot, taken by headless Chromium; with
// --phone on a 390 x 844 touch screen, turned by a swipe.
// Usage: node tests/web/screenshot.mjs WEB_DIR OUT.png [--phone]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

import { serve } from '../../web/serve.mjs';

const [webDir, out, mode] = process.argv.slice(2);
const phone = mode === '--phone';
if (!webDir || !out) {
  console.error('usage: node tests/web/screenshot.mjs WEB_DIR OUT.png');
  process.exit(2);
}
const puppeteer = createRequire(import.meta.url)('puppeteer-core');
const { server, address } = await serve(webDir);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'screenshot-profile-'));
const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
try {
  const page = await browser.newPage();
  if (phone) {
    await page.emulate({ viewport: { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
                         userAgent: 'Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36' });
  } else {
    await page.setViewport({ width: 1000, height: 860, deviceScaleFactor: 1 });
  }
  await page.goto(address);
  await page.waitForFunction(() => document.getElementById('screen').dataset.screen === '640x400');
  await new Promise(resolve => setTimeout(resolve, 500));
  if (phone) {
    // A tap passes the prompt, the zoom buttons enlarge it, and a swipe up and across turns it.
    const box = await page.$eval('#screen', canvas => { const b = canvas.getBoundingClientRect(); return { x: b.x, y: b.y, w: b.width, h: b.height }; });
    const [mx, my] = [box.x + box.w / 2, box.y + box.h / 2];
    await page.waitForFunction(() => document.getElementById('screen').dataset.screen === '640x400');
    await new Promise(resolve => setTimeout(resolve, 1500));
    await page.touchscreen.tap(mx, my);
    await page.waitForFunction(() => document.getElementById('screen').dataset.screen === '320x200');
    await new Promise(resolve => setTimeout(resolve, 300));
    for (let i = 0; i < 10; i++) {
      await page.tap('#pad [data-key="+"]');
      await new Promise(resolve => setTimeout(resolve, 150));
    }
    const touch = await page.createCDPSession();
    const finger = (type, x, y) => touch.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 0 }] });
    await finger('touchStart', mx - 60, my);
    for (let i = 1; i <= 8; i++) {
      await finger('touchMove', mx - 60 + i * 6, my - i * 3);
      await new Promise(resolve => setTimeout(resolve, 25));
    }
    await finger('touchEnd');
    // Stopped with the Stop button once it has turned a little way.
    await new Promise(resolve => setTimeout(resolve, 350));
    await page.tap('#pad [data-key="x"]');
    await new Promise(resolve => setTimeout(resolve, 1200));
  } else {
    // The README's capture keys: larger, turned a little about X and Z, then set turning about X.
    await page.keyboard.type(' ++++++++++aaae');
    await new Promise(resolve => setTimeout(resolve, 600));
    await page.keyboard.type('qqq');
    await new Promise(resolve => setTimeout(resolve, 2200));
  }
  await page.screenshot({ path: out, fullPage: !phone });
  console.log('wrote ' + out);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
