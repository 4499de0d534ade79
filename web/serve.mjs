// A static file server for the built page, on the loopback address only: ./dev web runs it on
// build/web, the page test on a free port. Usage: node web/serve.mjs DIR [PORT]
// Only GET and HEAD; a path is resolved through its links before it is checked to lie in DIR; a file
// is streamed so that a client that goes away closes it, and no error ends the server.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pipeline } from 'node:stream';
import { pathToFileURL } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',  // lets the browser compile while it downloads
  '.png': 'image/png',
  '.plg': 'text/plain; charset=utf-8',
};

// Errors that say the file is not there, as opposed to the server being unable to read it.
const missing = new Set(['ENOENT', 'ENOTDIR', 'ENAMETOOLONG', 'ELOOP', 'EISDIR']);

function plain(response, status, text, headers = {}) {
  if (response.headersSent) {
    response.destroy();
    return;
  }
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
  response.end(text + '\n');
}

async function answer(root, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    plain(response, 405, 'only GET and HEAD', { Allow: 'GET, HEAD' });
    return;
  }
  let name;
  try {
    name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch {
    plain(response, 400, 'bad request');
    return;
  }
  if (name.includes('\0')) {
    plain(response, 400, 'bad request');
    return;
  }
  const asked = path.join(root, path.normalize(name.endsWith('/') ? name + 'index.html' : name));
  let handle;
  try {
    // Links resolved first: what is checked is the file that would be read.
    const file = await fs.promises.realpath(asked);
    if (!file.startsWith(root.endsWith(path.sep) ? root : root + path.sep)) {
      plain(response, 404, 'not found');
      return;
    }
    // Not blocking: a FIFO in the folder must not hold a thread of the server until a writer comes.
    handle = await fs.promises.open(file, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
    const status = await handle.stat();
    if (!status.isFile()) {
      plain(response, 404, 'not found');
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                              'Content-Length': status.size, 'Cache-Control': 'no-cache' });
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    // The stream owns the handle from here and closes it however the response ends.
    const stream = handle.createReadStream({ autoClose: true });
    handle = null;
    pipeline(stream, response, error => {
      if (error && !response.destroyed) response.destroy();
    });
  } catch (error) {
    if (missing.has(error.code)) plain(response, 404, 'not found');
    else plain(response, 500, 'cannot read the file');
  } finally {
    if (handle) await handle.close().catch(() => {});
  }
}

// Resolves to the server and its address once it listens; port 0 takes any free port.
export function serve(directory, port = 0) {
  const root = fs.realpathSync(path.resolve(directory));
  const server = http.createServer((request, response) => {
    answer(root, request, response).catch(() => response.destroy());
  });
  // A connection the system cannot accept (out of descriptors) is its client's loss, not the server's.
  const keepServing = error => console.error('serve: ' + error.message);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      server.on('error', keepServing);
      resolve({ server, address: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  const [directory, port = '8000'] = process.argv.slice(2);
  if (!directory) {
    console.error('usage: node web/serve.mjs DIR [PORT]');
    process.exit(2);
  }
  let served;
  try {
    served = await serve(directory, Number(port));
  } catch (error) {
    console.error('serve: ' + error.message);
    process.exit(1);
  }
  console.log(`serving ${directory} on ${served.address} (Ctrl+C stops)`);
}
