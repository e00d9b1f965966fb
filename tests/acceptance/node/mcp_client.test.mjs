// A real MCP client against Varnholt: the Streamable HTTP transport end to end.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { startVarnholt } from './varnholt.mjs';

const CATALOG = ['ToolCatalog.ListCategories', 'ToolCatalog.ListTools', 'ToolCatalog.GetToolSchema', 'ToolCatalog.CallTool'];

async function connectClient(server) {
  const client = new Client({ name: 'acceptance', version: '1.0.0' });
  await client.connect(new StreamableHTTPClientTransport(server.url));
  return client;
}

function textOf(result) {
  return result.content.filter((item) => item.type === 'text').map((item) => item.text).join('\n');
}

describe('short registration mode (the default)', () => {
  let server;
  let client;
  before(async () => {
    server = await startVarnholt();
    client = await connectClient(server);
  });
  after(async () => {
    await client?.close();
    await server?.stop();
  });

  test('ping answers', async () => {
    assert.deepEqual(await client.ping(), {});
  });

  test('tools/list in the short mode: the assistant, the BaseDir alias, the catalog and the categories', async () => {
    const { tools } = await client.listTools();
    const names = tools.map((tool) => tool.name);
    assert.equal(names[0], 'zol_server_assistant');
    // The direct BaseDir alias stays callable in the short mode, then the catalog and one entry per category.
    assert.equal(names[1], 'SystemTools_GetBaseDir');
    assert.deepEqual(names.slice(2, 6), CATALOG);
    const categories = names.slice(6);
    for (const name of categories) assert.match(name, /^List\./);
    for (const family of ['ClipboardTools', 'MemoryTools', 'SystemTools']) assert.ok(categories.includes(`List.${family}`), names.join(' '));
    const callTool = tools.find((tool) => tool.name === 'ToolCatalog.CallTool');
    assert.deepEqual(callTool.inputSchema.required, ['tool_name']);
    assert.equal(callTool.inputSchema.type, 'object');
  });

  test('ToolCatalog.ListCategories, ListTools and GetToolSchema answer', async () => {
    const categories = await client.callTool({ name: 'ToolCatalog.ListCategories', arguments: {} });
    assert.equal(categories.status ?? 'COMPLETED', 'COMPLETED');
    assert.notEqual(categories.isError, true, textOf(categories));
    const listed = JSON.parse(textOf(categories));
    assert.equal(listed.count, listed.categories.length);

    const missing = await client.callTool({ name: 'ToolCatalog.ListTools', arguments: {} });
    assert.equal(missing.isError, true);
    assert.equal(JSON.parse(textOf(missing)).error_code, 'MISSING_CATEGORY');

    // The assistant is not a catalog leaf, so the catalog has no schema for it.
    const schema = await client.callTool({
      name: 'ToolCatalog.GetToolSchema', arguments: { tool_name: 'zol_server_assistant' },
    });
    assert.equal(schema.isError, true);
    assert.equal(JSON.parse(textOf(schema)).error_code, 'TOOL_NOT_FOUND');
  });

  test('an unknown tool is a failed tool result, not a protocol error', async () => {
    const result = await client.callTool({ name: 'NoSuchFamily::NoSuchTool', arguments: {} });
    assert.equal(result.isError, true);
    assert.equal(result.status, 'FAILED');
    assert.equal(JSON.parse(textOf(result)).error_code, 'UNKNOWN_TOOL');
  });
});

describe('full registration mode', () => {
  let server;
  let client;
  before(async () => {
    server = await startVarnholt({ args: ['/REGMODE:full'] });
    client = await connectClient(server);
  });
  after(async () => {
    await client?.close();
    await server?.stop();
  });

  test('tools/list gives the assistant first and the catalog entries after the tools', async () => {
    const { tools } = await client.listTools();
    const names = tools.map((tool) => tool.name);
    assert.equal(names[0], 'zol_server_assistant');
    const first = names.indexOf('ToolCatalog.ListCategories');
    assert.deepEqual(names.slice(first, first + 4), CATALOG);
    const listTools = tools.find((tool) => tool.name === 'ToolCatalog.ListTools');
    assert.match(listTools.description, /^Requires category\. Lists eligible canonical leaf tools/);
  });
});
