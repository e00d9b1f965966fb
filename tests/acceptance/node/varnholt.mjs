// Starts the built Varnholt.exe under Wine for real-client tests: a copy in a fresh work folder with a configuration
// on a free loopback port, waited for until it listens, and stopped by its process group.
import { execFile, spawn } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const SOURCE = process.env.VARNHOLT_SOURCE ?? resolve(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '../../..');
const BUILD = process.env.VARNHOLT_BUILD ?? join(SOURCE, 'build');
const WINE = join(SOURCE, 'scripts', 'wine');

export function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.on('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

function portOpen(port) {
  return new Promise((done) => {
    const socket = connect({ host: '127.0.0.1', port });
    socket.once('connect', () => { socket.destroy(); done(true); });
    socket.once('error', () => done(false));
  });
}

function windowsPath(path) {
  return 'Z:' + resolve(path).replaceAll('/', '\\');
}

// Starts a server; `config` members are added to the minimal configuration: the port, local only, and no built-in
// chat API (whose fixed default port would make two test servers collide).
export async function startVarnholt({ args = [], config = {}, timeoutMs = 30000 } = {}) {
  const workdir = mkdtempSync(join(tmpdir(), 'vh_node_'));
  const exe = join(workdir, 'Varnholt.exe');
  copyFileSync(join(BUILD, 'Varnholt.exe'), exe);
  const port = await freePort();
  const configPath = join(workdir, 'mcp_config.json');
  writeFileSync(configPath, JSON.stringify({
    port, local_only: true, EndpointSettings: { BuiltinApiServer: { Enabled: 0 } }, ...config,
  }));
  const child = spawn(WINE, [exe, `/CONFIG:${windowsPath(configPath)}`, ...args], {
    cwd: workdir, detached: true, stdio: ['ignore', 'ignore', 'ignore'],
  });
  let exited = false;
  child.on('exit', () => { exited = true; });

  const stop = async () => {
    if (!exited) {
      try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
      const deadline = Date.now() + 5000;
      while (!exited && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      if (!exited) { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ } }
    }
    rmSync(workdir, { recursive: true, force: true });
  };

  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await portOpen(port)) return { port, url: new URL(`http://127.0.0.1:${port}/mcp`), workdir, stop };
    if (exited) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  await stop();
  throw new Error(`Varnholt did not listen on port ${port}`);
}

// The X display that scripts/wine uses for the current Wine prefix.
function display() {
  if (process.env.DISPLAY) return process.env.DISPLAY;
  const prefix = process.env.WINEPREFIX ?? join(SOURCE, 'build', 'wineprefix');
  return readFileSync(`${prefix}.state/xvfb.display`, 'utf8').trim();
}

// Runs a program without blocking the event loop (a tool call may be waiting on the same loop); its output.
function run(file, args, env = process.env) {
  return new Promise((done) => {
    execFile(file, args, { env, timeout: 60000 }, (error, stdout) => done({ ok: !error, out: String(stdout).trim() }));
  });
}

async function probe(...args) {
  return (await run(WINE, [join(BUILD, 'tests', 'helpers', 'shell_window_probe.exe'), ...args.map(String)])).out;
}

// Waits for the top-level window titled `title` and clicks its button `button` (IDYES 6, IDNO 7, IDCANCEL 2) with
// the real mouse, as a user would. Returns false when no such window appeared within `timeoutMs`.
export async function clickBoxButton(title, button, timeoutMs = 20000) {
  const box = await probe('find', title, timeoutMs);
  if (box === '0' || box === '') return false;
  const [left, top, width, height] = (await probe('rect', box, button)).split(/\s+/).map(Number);
  const x = String(left + Math.floor(width / 2));
  const y = String(top + Math.floor(height / 2));
  const env = { ...process.env, DISPLAY: display() };
  return (await run('xdotool', ['mousemove', '--sync', x, y, 'click', '1'], env)).ok;
}
