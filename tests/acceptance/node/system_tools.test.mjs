// SystemTools answers as a real MCP client sees them: failures with their text and isError, time-outs told in
// words, and output outside ASCII kept.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { startVarnholt } from './varnholt.mjs';

const SOURCE = process.env.VARNHOLT_SOURCE ?? resolve(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '../../..');
const BUILD = process.env.VARNHOLT_BUILD ?? join(SOURCE, 'build');
const CHILD = 'Z:' + resolve(BUILD, 'tests', 'helpers', 'system_child.exe').replaceAll('/', '\\');

function textOf(result) {
  return result.content.filter((item) => item.type === 'text').map((item) => item.text).join('\n');
}

describe('SystemTools through the MCP client', () => {
  let server;
  let client;
  before(async () => {
    server = await startVarnholt({
      args: ['/REGMODE:full'],
      config: { featureFlags: { 'SystemTools::ExecuteCommand': 1 } },
    });
    client = new Client({ name: 'acceptance', version: '1.0.0' });
    await client.connect(new StreamableHTTPClientTransport(server.url));
  });
  after(async () => {
    await client?.close();
    await server?.stop();
  });

  // Failures once arrived with an empty content array.
  test('failures carry their message as text and isError', async () => {
    const cases = [
      [{ name: 'SystemTools::ConfirmOperation', arguments: { message: 'm', confirmation_token: 't' } },
        /^TEMP_DISABLED: /],
      [{ name: 'SystemTools::ExecuteCommand', arguments: {} },
        /MISSING_PARAMETER.*requires the argument 'command', which is missing/],
    ];
    for (const [call, pattern] of cases) {
      const result = await client.callTool(call);
      assert.equal(result.isError, true, JSON.stringify(result));
      assert.match(textOf(result), pattern, JSON.stringify(result));
    }
  });

  test('a time-out is an error told in words, with the output written before it', async () => {
    const result = await client.callTool({ name: 'SystemTools::ExecuteCommand', arguments: {
      command: `"${CHILD}" sleep 20000`, use_shell: false, timeout_ms: 3000 } });
    const text = textOf(result);
    assert.equal(result.isError, true, text);
    assert.match(text, /\r\nTimeout: the command did not finish within 3000 ms; it was ended\./);
    assert.match(text, /Standard Output:\r\nstarted\r\n/);
  });

  test('output outside ASCII survives', async () => {
    for (const mode of ['utf8', 'wide']) {
      const result = await client.callTool({ name: 'SystemTools::ExecuteCommand', arguments: {
        command: `"${CHILD}" ${mode} "Grüße 日本語"`, use_shell: false } });
      assert.notEqual(result.isError, true, textOf(result));
      assert.match(textOf(result), /Standard Output:\r\nGrüße 日本語\r\nStandard Error:/, mode);
    }
  });
});
