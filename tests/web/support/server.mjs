// Static server for the browser tests.
//
//   import { startServer, WEB_DIR } from '../support/server.mjs';
//   const server = await startServer({ root: WEB_DIR, files: { 'fixture.html': '<!doctype html>...' } });
//   server.url            -> 'http://127.0.0.1:<port>/' (the port is chosen by the system)
//   server.urlOf('x.svg') -> 'http://127.0.0.1:<port>/x.svg'
//   server.requests       -> every request path seen, in order
//   await server.close();
//
//   shippedIconFiles() -> { 'assets/icons/<name>.svg': Buffer, ... } for each shipped icon
//   (web/ui/icons.json) that web/ does not hold yet, read from node_modules/lucide-static; pass it in `files`.
//
// It answers like the installer's own scheme: the path (no query, no fragment) loses its leading
// slashes, an empty path means index.html, and the rest must name a file byte for byte. `files`
// (relative path -> string or Buffer) is looked up first, then the files under `root`; a path with
// a "." or ".." segment, a percent escape, a backslash or a trailing slash is refused. Hits get the
// same three headers as the installer (Content-Type, Content-Security-Policy,
// X-Content-Type-Options); misses get a bare 404 with an empty body.
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const REPO_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const WEB_DIR = path.join(REPO_DIR, 'web');

export const CONTENT_SECURITY_POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data:; connect-src 'none'; object-src 'none'; base-uri 'none'; " +
  "form-action 'none'; frame-ancestors 'none'";

// The icon files the installer ships: the list the build embeds.
/** @type {string[]} */
export const SHIPPED_ICONS = JSON.parse(readFileSync(path.join(WEB_DIR, 'ui', 'icons.json'), 'utf8'));

/** Icons missing from web/, taken from the icon package, as extra files for startServer. */
export function shippedIconFiles() {
  const files = {};
  for (const name of SHIPPED_ICONS) {
    const rel = `assets/icons/${name}.svg`;
    const packaged = path.join(REPO_DIR, 'node_modules/lucide-static/icons', `${name}.svg`);
    if (!existsSync(path.join(WEB_DIR, rel)) && existsSync(packaged)) files[rel] = readFileSync(packaged);
  }
  return files;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.png': 'image/png',
};

function typeOf(name) {
  return TYPES[path.extname(name).toLowerCase()] ?? 'application/octet-stream';
}

/** The asset name of a request target, or null when it can never name a file. */
function assetName(target) {
  let p = target.split('#')[0].split('?')[0];
  p = p.replace(/^\/+/, '');
  if (p === '') return 'index.html';
  if (p.includes('%') || p.includes('\\') || p.endsWith('/')) return null;
  if (p.split('/').some((seg) => seg === '' || seg === '.' || seg === '..')) return null;
  return p;
}

/**
 * @param {{ root?: string, files?: Record<string, string | Buffer> }} [options]
 */
export async function startServer(options = {}) {
  const root = options.root ?? WEB_DIR;
  const files = new Map(Object.entries(options.files ?? {}));
  const requests = [];

  async function lookup(name) {
    if (files.has(name)) return Buffer.from(files.get(name));
    const full = path.join(root, name);
    if (!full.startsWith(root + path.sep)) return null;
    try {
      if (!(await stat(full)).isFile()) return null;
      return await readFile(full);
    } catch {
      return null;
    }
  }

  const server = createServer(async (req, res) => {
    requests.push(req.url);
    const name = assetName(req.url ?? '/');
    const body = name === null ? null : await lookup(name);
    if (body === null) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, [
      ['Content-Type', typeOf(name)],
      ['Content-Security-Policy', CONTENT_SECURITY_POLICY],
      ['X-Content-Type-Options', 'nosniff'],
    ]);
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
  const url = `http://127.0.0.1:${port}/`;
  return {
    url,
    port,
    requests,
    urlOf: (name) => url + name,
    /** Adds or replaces an in-memory file. */
    setFile: (name, body) => files.set(name, body),
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
