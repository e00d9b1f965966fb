// TextTools::ApplyDiff through a real MCP client: a patch that does not fit the file is a failed tool result and
// leaves the file as it was; one that fits rewrites it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { startVarnholt } from './varnholt.mjs';

const textOf = (result) => result.content.filter((item) => item.type === 'text').map((item) => item.text).join('\n');
const windowsPath = (path) => 'Z:' + resolve(path).replaceAll('/', '\\');

describe('TextTools::ApplyDiff', () => {
  let server;
  let client;
  let folder;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'vh_text_'));
    server = await startVarnholt({ args: ['/REGMODE:full'], config: { featureFlags: { 'TextTools::ApplyDiff': '1' } } });
    client = new Client({ name: 'text-tools', version: '1.0.0' });
    await client.connect(new StreamableHTTPClientTransport(server.url));
  });
  after(async () => {
    await client?.close();
    await server?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('a hunk whose context is not in the file is refused and nothing is written', async () => {
    const file = join(folder, 'notes.txt');
    writeFileSync(file, 'one\ntwo\nthree\n');
    const apply = (patch) => client.callTool({
      name: 'TextTools::ApplyDiff', arguments: { file_path: windowsPath(file), patch_text: patch },
    });

    // The first hunk fits; the second names lines the file does not have.
    const refused = await apply('@@ -1 +1 @@\n-one\n+ONE\n@@ -7,2 +7,3 @@\n seven\n+new\n eight\n');
    assert.equal(refused.isError, true, textOf(refused));
    assert.match(textOf(refused), /PATCH_APPLY_FAILED/);
    assert.match(textOf(refused), /Hunk 2 \(@@ -7,2 \+7,3 @@\): Context line "seven" not found/);
    assert.equal(readFileSync(file, 'utf8'), 'one\ntwo\nthree\n');

    const applied = await apply('@@ -2 +2 @@\n-two\n+TWO\n');
    assert.notEqual(applied.isError, true, textOf(applied));
    assert.match(textOf(applied), /Edit applied successfully\./);
    assert.equal(readFileSync(file, 'utf8'), 'one\nTWO\nthree\n');
  });
});
