// FTPTools through a real MCP client: Varnholt with an SFTP profile pointing at a real sshd (public-key login,
// pinned host key). The files are checked on the server's side of its folder.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { startVarnholt } from './varnholt.mjs';

const PEERS = resolve(import.meta.dirname, '../../tools/sftp/peers');
const TOOLS = ['ListProfiles', 'GetSelectedProfile', 'SelectProfile', 'List', 'UploadFile', 'DownloadFile',
  'CreateDirectory', 'RemoveDirectory', 'DeleteFile', 'Move', 'DeleteDirectoryRecursive', 'Sync', 'EditFile'];

const windowsPath = (path) => 'Z:' + resolve(path).replaceAll('/', '\\');
const textOf = (result) => result.content.filter((item) => item.type === 'text').map((item) => item.text).join('\n');

// sshd from the shared peer script; its announcements (port, folder, fingerprint, user, "ready") come on stdout.
// Ending the script ends sshd and removes its folder.
function startSshd() {
  return new Promise((done, fail) => {
    const prologue = 'def announce(value):\n    print(value, flush=True)\n';
    const script = join(PEERS, 'sshd_peer.py');
    const child = spawn('/usr/bin/python3', ['-u', '-c', `${prologue}exec(open(${JSON.stringify(script)}).read())`],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    const lines = [];
    const timer = setTimeout(() => { child.kill(); fail(new Error('sshd peer did not start')); }, 30000);
    createInterface({ input: child.stdout }).on('line', (line) => {
      lines.push(line.trim());
      if (line.trim() !== 'ready') return;
      clearTimeout(timer);
      const [port, base, fingerprint, user] = lines;
      done({ port: Number(port), base, fingerprint, user, stop: () => child.kill() });
    });
    child.once('exit', () => fail(new Error(`sshd peer ended early: ${lines.join(' | ')}`)));
  });
}

describe('FTPTools against sshd', () => {
  let sshd;
  let server;
  let client;
  let local;
  const call = async (tool, args = {}) => {
    const result = await client.callTool({ name: `FTPTools::${tool}`, arguments: args }, undefined, { timeout: 60000 });
    return { failed: result.isError === true, text: textOf(result) };
  };
  const ok = async (tool, args) => {
    const { failed, text } = await call(tool, args);
    assert.equal(failed, false, text);
    return JSON.parse(text);
  };

  before(async () => {
    sshd = await startSshd();
    local = mkdtempSync(join(tmpdir(), 'vh_ftp_'));
    // The states are written as texts, the form the configuration editor writes.
    const featureFlags = Object.fromEntries(TOOLS.map((tool) => [`FTPTools::${tool}`, "1"]));
    server = await startVarnholt({
      args: ['/REGMODE:full'],
      config: {
        featureFlags,
        ftp_tools: {
          default_profile: 'profile1',
          profile1: { name: 'Test sshd', host: '127.0.0.1', port: sshd.port, username: sshd.user,
            auth_mode: 'publickey', private_key_path: windowsPath(join(sshd.base, 'client_rsa')),
            expected_host_fingerprint: sshd.fingerprint, remote_root: `${sshd.base}/root` },
        },
      },
    });
    client = new Client({ name: 'ftp-tools', version: '1.0.0' });
    await client.connect(new StreamableHTTPClientTransport(server.url));
  });
  after(async () => {
    await client?.close();
    await server?.stop();
    sshd?.stop();
    if (local) rmSync(local, { recursive: true, force: true });
  });

  test('the 13 tools are listed with their schemas', async () => {
    const { tools } = await client.listTools();
    const names = tools.map((tool) => tool.name);
    for (const tool of TOOLS) assert.ok(names.includes(`FTPTools::${tool}`), `FTPTools::${tool} in ${names.join(' ')}`);
    const download = tools.find((tool) => tool.name === 'FTPTools::DownloadFile');
    assert.deepEqual(download.inputSchema.required, ['remote_path', 'local_path']);
  });

  test('the session selects a profile by its display name', async () => {
    const selected = await ok('SelectProfile', { profile: 'test sshd' });
    assert.equal(selected.profile, 'profile1');
    assert.equal(selected.source, 'session');
    const active = await ok('GetSelectedProfile');
    assert.equal(active.source, 'session');
    assert.equal(active.display_name, 'Test sshd');
  });

  test('files go up, are listed, edited, moved, fetched and removed', async () => {
    const root = `${sshd.base}/root`;
    writeFileSync(join(local, 'notes.txt'), 'one\ntwo\none\n');
    await ok('CreateDirectory', { remote_path: `${root}/docs/old` });
    const up = await ok('UploadFile', {
      local_path: windowsPath(join(local, 'notes.txt')), remote_path: `${root}/docs/notes.txt`, verify_hash: true,
    });
    assert.equal(up.hash_verified, 1);
    assert.equal(readFileSync(join(root, 'docs', 'notes.txt'), 'utf8'), 'one\ntwo\none\n');

    const listed = await ok('List', { remote_path: `${root}/docs` });
    assert.deepEqual(listed.entries.map((entry) => entry.name).sort(), ['notes.txt', 'old']);

    const edited = await ok('EditFile', { remote_path: `${root}/docs/notes.txt`, find_text: 'one', replace_text: '1' });
    assert.equal(edited.replacement_count, 2);
    assert.equal(readFileSync(join(root, 'docs', 'notes.txt'), 'utf8'), '1\ntwo\n1\n');

    await ok('Move', { source_path: `${root}/docs/notes.txt`, destination_path: `${root}/docs/old/notes.txt` });
    assert.equal(existsSync(join(root, 'docs', 'old', 'notes.txt')), true);

    await ok('DownloadFile', { remote_path: `${root}/docs/old/notes.txt`, local_path: windowsPath(join(local, 'back', 'n.txt')) });
    assert.equal(readFileSync(join(local, 'back', 'n.txt'), 'utf8'), '1\ntwo\n1\n');

    const refused = await call('RemoveDirectory', { remote_path: `${root}/docs` });
    assert.equal(refused.failed, true);
    assert.match(refused.text, /REMOVE_DIRECTORY_FAILED/);
    await ok('DeleteFile', { remote_path: `${root}/docs/old/notes.txt` });
    await ok('DeleteDirectoryRecursive', { remote_path: `${root}/docs` });
    assert.equal(existsSync(join(root, 'docs')), false);
  });

  test('an untrusted host key is refused', async () => {
    // Another host key is another server: the profile's stored key goes only to its own, so the call brings a key.
    const { failed, text } = await call('List', {
      remote_path: '/', fingerprint: `SHA256:${'A'.repeat(43)}`,
      private_key_path: windowsPath(join(sshd.base, 'client_rsa')),
    });
    assert.equal(failed, true);
    assert.match(text, /CONNECT_FAILED/);
  });

  test("the profile's stored key never goes to a server with another host key", async () => {
    const { failed, text } = await call('List', { remote_path: '/', fingerprint: `SHA256:${'A'.repeat(43)}` });
    assert.equal(failed, true);
    assert.match(text, /NOT_CONFIGURED/);
  });
});
