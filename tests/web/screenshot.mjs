// The README's picture of the page: shadeview turning the teapot, taken by headless Chromium.
// Usage: node tests/web/screenshot.mjs WEB_DIR OUT.png
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

import { serve } from '../../web/serve.mjs';

const [webDir, out] = process.argv.slice(2);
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
  await page.setViewport({ width: 1000, height: 860, deviceScaleFactor: 1 });
  await page.goto(address);
  await page.waitForFunction(() => document.getElementById('screen').dataset.screen === '640x400');
  await new Promise(resolve => setTimeout(resolve, 500));
  // The README's capture keys: larger, turned a little about X and Z, then set turning about X.
  await page.keyboard.type(' ++++++++++aaae');
  await new Promise(resolve => setTimeout(resolve, 600));
  await page.keyboard.type('qqq');
  await new Promise(resolve => setTimeout(resolve, 2200));
  await page.screenshot({ path: out, fullPage: true });
  console.log('wrote ' + out);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
