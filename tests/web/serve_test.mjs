// The page's server under hostile use, run as ./dev web runs it (a process of its own, here with a
// low descriptor limit): downloads dropped by hundreds of clients, links inside the served folder
// that lead out of it, and methods other than GET and HEAD.
// Usage: node serve_test.mjs SOURCE_DIR
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const sourceDir = path.resolve(process.argv[2] || '.');
let failures = 0;
const check = (what, ok, detail = '') => {
  console.log((ok ? 'PASS: ' : 'FAIL: ') + what + (ok || !detail ? '' : ' (' + detail + ')'));
  if (!ok) failures++;
};
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// The served folder and, beside it, what must never be served.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'serve-test-'));
const served = path.join(scratch, 'web');
const outside = path.join(scratch, 'outside');
fs.mkdirSync(path.join(served, 'sub'), { recursive: true });
fs.mkdirSync(outside);
const secret = 'SECRET-' + process.pid;
fs.writeFileSync(path.join(outside, 'secret.txt'), secret + '\n');
fs.writeFileSync(path.join(served, 'index.html'), '<!doctype html><title>t</title>\n');
fs.writeFileSync(path.join(served, 'sub', 'inside.txt'), 'inside\n');
// Large enough that a download is still under way when its client goes.
const wasm = Buffer.alloc(8 << 20, 7);
fs.writeFileSync(path.join(served, 'shadeview.wasm'), wasm);
fs.symlinkSync(path.join(outside, 'secret.txt'), path.join(served, 'filelink.txt'));
fs.symlinkSync('/', path.join(served, 'rootlink'));
fs.symlinkSync(outside, path.join(served, 'dirlink'));
fs.symlinkSync('../outside/secret.txt', path.join(served, 'sub', 'relative.txt'));
fs.symlinkSync(path.join(served, 'sub', 'inside.txt'), path.join(served, 'goodlink.txt'));

spawnSync('mkfifo', [path.join(served, 'pipe')]);
// Unreadable to the server, which runs as nobody when the test runs as root.
fs.writeFileSync(path.join(served, 'locked.txt'), 'locked\n');
fs.chmodSync(path.join(served, 'locked.txt'), 0);
fs.chmodSync(scratch, 0o755);
const asNobody = process.getuid && process.getuid() === 0 ? ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups'] : [];

// The server as a process of its own under `ulimit -n 256`.
const limit = 256;
const child = spawn('bash', ['-c', `ulimit -n ${limit} && exec "$@"`, 'bash', ...asNobody, process.execPath,
                             path.join(sourceDir, 'web/serve.mjs'), served, '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
let stderr = '';
child.stderr.on('data', data => { stderr += data; });
let exited = null;
child.on('exit', (code, signal) => { exited = signal || code; });
const address = await new Promise((resolve, reject) => {
  let out = '';
  child.stdout.on('data', data => {
    out += data;
    const match = /on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(out);
    if (match) resolve(match[1]);
  });
  child.on('exit', () => reject(new Error('the server did not start: ' + stderr)));
  setTimeout(() => reject(new Error('the server did not start in time')), 10000);
});
const { port } = new URL(address);
const descriptors = () => fs.readdirSync(`/proc/${child.pid}/fd`).length;

// One request on a socket of its own; the status line, the headers and the body as bytes.
function request(method, target, { dropAfter = 0 } = {}) {
  return new Promise(resolve => {
    const socket = net.connect(Number(port), '127.0.0.1');
    const chunks = [];
    let received = 0;
    socket.on('connect', () => socket.write(`${method} ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`));
    socket.on('data', data => {
      chunks.push(data);
      received += data.length;
      if (dropAfter > 0 && received >= dropAfter) {
        socket.destroy();
        resolve({ dropped: true });
      }
    });
    socket.on('error', () => resolve({ error: true }));
    socket.on('close', () => {
      const all = Buffer.concat(chunks);
      const split = all.indexOf('\r\n\r\n');
      const head = all.subarray(0, split < 0 ? all.length : split).toString('latin1');
      const status = Number((/^HTTP\/1\.1 (\d+)/.exec(head) || [])[1]);
      resolve({ status, head, body: split < 0 ? Buffer.alloc(0) : all.subarray(split + 4) });
    });
  });
}

try {
  await request('GET', '/index.html');
  const before = descriptors();

  // 300 clients at once, each gone after the first bytes of the download: more than the server has
  // descriptors for, so some cannot even be accepted.
  const drops = await Promise.all(Array.from({ length: 300 }, () => request('GET', '/shadeview.wasm', { dropAfter: 1 })));
  check('300 clients dropping a download under ulimit -n ' + limit + ': the server keeps running',
        exited === null && drops.length === 300, 'exited: ' + exited + ' ' + stderr.slice(0, 300));
  const refused = drops.filter(drop => !drop.dropped).length;
  console.log('figure: ' + (300 - refused) + ' of 300 downloads started before their clients went, ' + refused +
              ' connections ended by the server unanswered' + (stderr ? '; the server said: ' + stderr.split('\n')[0] : ''));
  let after = descriptors();
  for (let i = 0; i < 50 && after > before + 2; i++) {
    await sleep(100);
    after = descriptors();
  }
  check('every dropped download closed its file (descriptors ' + before + ' before, ' + after + ' after)',
        after <= before + 2);
  // A second wave: nothing left over from the first takes its descriptors.
  await Promise.all(Array.from({ length: 300 }, () => request('GET', '/shadeview.wasm', { dropAfter: 65536 })));
  await sleep(500);
  const whole = await request('GET', '/shadeview.wasm');
  check('afterwards a whole download still arrives intact', whole.status === 200 && whole.body.equals(wasm),
        'status ' + whole.status + ', ' + (whole.body ? whole.body.length : 0) + ' bytes');
  check('and the descriptors are back where they were', descriptors() <= before + 2, descriptors() + ' open');

  // Links: followed only where they stay inside the served folder.
  const links = [
    ['/filelink.txt', 404], ['/rootlink/etc/passwd', 404], ['/dirlink/secret.txt', 404], ['/sub/relative.txt', 404],
    ['/%2e%2e/outside/secret.txt', 404], ['/sub/..%2f..%2foutside/secret.txt', 404], ['/goodlink.txt', 200],
    ['/sub/inside.txt', 200], ['/', 200], ['/nothing-here', 404], ['/sub', 404], ['/%00', 400], ['/%zz', 400],
  ];
  for (const [target, expected] of links) {
    const answer = await request('GET', target);
    check('GET ' + target + ' answers ' + expected, answer.status === expected && !answer.body.includes(secret),
          'answered ' + answer.status);
  }

  // Methods: GET and HEAD only.
  const head = await request('HEAD', '/shadeview.wasm');
  check('HEAD gives the headers and no body', head.status === 200 && head.body.length === 0 &&
        /content-length: 8388608/i.test(head.head), head.head);
  for (const method of ['POST', 'PUT', 'DELETE', 'OPTIONS', 'PATCH', 'TRACE']) {
    const answer = await request(method, '/index.html');
    check(method + ' answers 405 with Allow: GET, HEAD', answer.status === 405 && /\r\nallow: GET, HEAD/i.test(answer.head) &&
          !answer.body.includes('doctype'), answer.head);
  }

  // A file the server cannot read is its error (500), not a crash; a FIFO is no file to serve, and
  // asking for it must not block the server.
  const locked = await request('GET', '/locked.txt');
  check('a file the server cannot read answers 500', locked.status === 500, 'answered ' + locked.status);
  const fifo = await Promise.race([request('GET', '/pipe'), sleep(3000).then(() => ({ status: 'no answer' }))]);
  check('a FIFO answers 404 at once', fifo.status === 404, 'answered ' + fifo.status);
  check('the server is still running at the end', exited === null, String(exited));
} catch (error) {
  check('the test ran', false, error.stack);
} finally {
  child.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(failures === 0 ? 'all server checks passed' : failures + ' server checks failed');
process.exit(failures === 0 ? 0 : 1);
