// A real MCP client on both transports the server speaks: Streamable HTTP and the older event-stream transport
// (SSEClientTransport); the resource and prompt answers; a cancellation followed by resources/list.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { SSEClientTransport } from '@modelcontextprotocol/sdk/client/sse.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { startVarnholt } from './varnholt.mjs';

// No chat API listener: servers of parallel runs must not compete for its port.

function textOf(result) {
  return result.content.filter((item) => item.type === 'text').map((item) => item.text).join('\n');
}

async function connect(server, Transport) {
  const client = new Client({ name: 'transports', version: '1.0.0' });
  await client.connect(new Transport(server.url));
  return client;
}

describe('both transports list and call tools', () => {
  let server;
  const clients = {};
  before(async () => {
    server = await startVarnholt();
    clients.streamable = await connect(server, StreamableHTTPClientTransport);
    clients.sse = await connect(server, SSEClientTransport);
  });
  after(async () => {
    for (const client of Object.values(clients)) await client?.close();
    await server?.stop();
  });

  for (const kind of ['streamable', 'sse']) {
    test(`${kind}: tools/list and tools/call`, async () => {
      const client = clients[kind];
      const { tools } = await client.listTools();
      assert.equal(tools[0].name, 'zol_server_assistant');
      assert.ok(tools.some((tool) => tool.name === 'ToolCatalog.ListCategories'));

      const categories = await client.callTool({ name: 'ToolCatalog.ListCategories', arguments: {} });
      assert.notEqual(categories.isError, true, textOf(categories));
      const listed = JSON.parse(textOf(categories));
      assert.equal(listed.count, listed.categories.length);

      const unknown = await client.callTool({ name: 'NoSuchFamily::NoSuchTool', arguments: {} });
      assert.equal(unknown.isError, true);
      assert.equal(JSON.parse(textOf(unknown)).error_code, 'UNKNOWN_TOOL');
    });
  }

  test('both transports see the same tool list', async () => {
    const a = await clients.streamable.listTools();
    const b = await clients.sse.listTools();
    assert.deepEqual(b.tools.map((t) => t.name), a.tools.map((t) => t.name));
  });

  test('answers of concurrent calls reach the client that asked', async () => {
    const calls = [];
    for (let i = 0; i < 10; i += 1) {
      for (const kind of ['streamable', 'sse']) {
        calls.push(clients[kind].callTool({ name: 'ToolCatalog.ListTools', arguments: { category: `nope${i}` } })
          .then((result) => ({ kind, i, result })));
      }
    }
    for (const { result } of await Promise.all(calls)) assert.equal(result.isError, true);
    assert.deepEqual(await clients.sse.ping(), {});
  });

  test('resources/read, resources/templates/list and prompts/list', async () => {
    for (const client of Object.values(clients)) {
      assert.deepEqual(await client.readResource({ uri: 'zol-memory:/temporary/anything' }), { contents: [] });
      assert.deepEqual(await client.listResourceTemplates(), { resourceTemplates: [] });
      assert.deepEqual(await client.listPrompts(), { prompts: [] });
      const { resources } = await client.listResources();
      assert.ok(Array.isArray(resources));
    }
  });

  test('a cancellation leaves its record in resources/list', async () => {
    await clients.streamable.notification({
      method: 'notifications/cancelled', params: { requestId: 4242, reason: 'stopped by the test' },
    });
    const { resources } = await clients.streamable.listResources();
    const record = resources.find((r) => r.name === 'DEVU_Request_4242_Cancel');
    assert.ok(record, JSON.stringify(resources));
    assert.equal(record.uri, 'zol-memory:/temporary/DEVU_Request_4242_Cancel');
    assert.equal(record.description, 'A temporary, in-memory resource.');
    assert.ok(resources.some((r) => r.name === 'DEVU_Request_4242_Stamp'));
  });

  test('a cancellation is a notification: the session goes on', async () => {
    await clients.sse.notification({ method: 'notifications/cancelled', params: { requestId: 1, reason: 'x' } });
    assert.deepEqual(await clients.sse.ping(), {});
    assert.ok(Array.isArray((await clients.sse.listResources()).resources));
  });
});
