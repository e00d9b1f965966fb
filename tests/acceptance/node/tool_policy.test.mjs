// Tool states seen by a real MCP client: a disabled tool is neither listed nor run, an "ask" tool runs only after
// the user clicks Yes in the real confirmation box, and ToolCatalog.CallTool answers with its error codes and goes
// through the same checks.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { clickBoxButton, startVarnholt } from './varnholt.mjs';

const BOX = 'MCP Security Confirmation';
const YES = 6;
const NO = 7;

function textOf(result) {
  return result.content.filter((item) => item.type === 'text').map((item) => item.text).join('\n');
}

// The error code of a refusal: the payload {"error_code": ...} is the result's text.
function errorCode(result) {
  assert.equal(result.isError, true, textOf(result));
  return JSON.parse(textOf(result)).error_code;
}

describe('tool states through a real client', () => {
  let server;
  let client;
  const call = (name, args = {}) => client.callTool({ name, arguments: args }, undefined, { timeout: 120000 });
  // A call that waits for the confirmation box, answered with `button` while the call is open.
  const answered = async (button, name, args) => {
    const pending = call(name, args);
    assert.equal(await clickBoxButton(BOX, button), true, 'the confirmation box appears');
    return pending;
  };

  before(async () => {
    server = await startVarnholt({
      args: ['/REGMODE:full'],
      config: { featureFlags: { 'MemoryTools::Store': 2, 'MemoryTools::Delete': 0 } },
    });
    client = new Client({ name: 'tool-policy', version: '1.0.0' });
    await client.connect(new StreamableHTTPClientTransport(server.url));
  });
  after(async () => {
    await client?.close();
    await server?.stop();
  });

  test('a disabled tool is not listed and is refused', async () => {
    const { tools } = await client.listTools();
    const names = tools.map((tool) => tool.name);
    assert.ok(names.includes('MemoryTools::Recall'), names.join(' '));
    assert.ok(!names.includes('MemoryTools::Delete'), 'the disabled tool is not offered');
    assert.equal(errorCode(await call('MemoryTools::Delete', { key: 'anything' })), 'TOOL_DISABLED');
  });

  test('an ask tool runs after Yes and not after No', async () => {
    const yes = await answered(YES, 'MemoryTools::Store', { key: 'policy_yes', value: 'kept' });
    assert.notEqual(yes.isError, true, textOf(yes));
    assert.match(textOf(await call('MemoryTools::Recall', { key: 'policy_yes' })), /kept/);

    const no = await answered(NO, 'MemoryTools::Store', { key: 'policy_no', value: 'never' });
    assert.equal(errorCode(no), 'CONFIRMATION_DENIED');
    assert.doesNotMatch(textOf(await call('MemoryTools::Recall', { key: 'policy_no' })), /never/);
  });

  test('ToolCatalog.CallTool: its error codes, a bridged call, and the same confirmation', async () => {
    const cases = [
      [{}, 'MISSING_TOOL_NAME'],
      [{ tool_name: 'NoSuch::Tool' }, 'UNKNOWN_TOOL'],
      [{ tool_name: 'ToolCatalog.CallTool' }, 'INVALID_TARGET'],
      [{ tool_name: 'MemoryTools::Delete', arguments: { key: 'x' } }, 'TOOL_DISABLED'],
      [{ tool_name: 'MemoryTools::Recall', arguments: '{"key": ' }, 'INVALID_ARGUMENTS_JSON'],
      [{ tool_name: 'MemoryTools::Recall', arguments: '["key"]' }, 'INVALID_ARGUMENTS_JSON'],
    ];
    for (const [args, code] of cases) {
      assert.equal(errorCode(await call('ToolCatalog.CallTool', args)), code, JSON.stringify(args));
    }

    const recalled = await call('ToolCatalog.CallTool', { tool_name: 'MemoryTools::Recall', arguments: { key: 'policy_yes' } });
    assert.notEqual(recalled.isError, true, textOf(recalled));
    assert.match(textOf(recalled), /kept/);

    const refused = await answered(NO, 'ToolCatalog.CallTool',
      { tool_name: 'MemoryTools::Store', arguments: { key: 'bridge_no', value: 'never' } });
    assert.equal(refused.isError, true);
    assert.match(textOf(refused), /CONFIRMATION_DENIED/);
  });
});
