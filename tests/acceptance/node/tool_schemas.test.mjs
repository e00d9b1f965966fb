// Every tool schema of the full tools/list, as a strict JSON Schema validator and a real MCP client see them: each
// compiles under ajv's strict mode, every array says what its items are, "required" names only listed properties,
// and the server's argument check agrees with the schema: the call built from a schema's required arguments is
// valid for that schema, leaving out any one of them is refused naming it, and "arguments" that is no object is
// refused, both before the tool runs.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import AjvModule from 'ajv';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { startVarnholt } from './varnholt.mjs';

const Ajv = AjvModule.default ?? AjvModule;

// Tools whose schemas once refused valid calls or described arguments the server does not take.
const MENDED = ['DataTools::JsonToCsv', 'DataTools::Join', 'DataTools::Split', 'DataTools::EchoTemplatePerfect',
  'FileTools::WriteFile', 'FileTools::AppendToFile', 'FTPTools::UploadFile', 'zol_server_assistant'];

function textOf(result) {
  return result.content.filter((item) => item.type === 'text').map((item) => item.text).join('\n');
}

// A value of the property's (first) type.
function sampleFor(property) {
  const type = Array.isArray(property.type) ? property.type[0] : property.type;
  switch (type) {
    case 'integer': case 'number': return 1;
    case 'boolean': return true;
    case 'array': return [];
    case 'object': return {};
    default: return 'x';
  }
}

// The smallest call the schema describes: its required arguments, and those of its first alternative.
function minimalCall(schema) {
  const required = [...(schema.required ?? []), ...(schema.anyOf?.[0]?.required ?? [])];
  return Object.fromEntries(required.map((name) => [name, sampleFor(schema.properties[name])]));
}

// Paths of every array schema inside `schema` that does not say what its items are.
function arraysWithoutItems(schema, path = '') {
  if (schema === null || typeof schema !== 'object') return [];
  const types = Array.isArray(schema.type) ? schema.type : [schema.type];
  const own = types.includes('array') && schema.items === undefined ? [path || '/'] : [];
  return own.concat(...Object.entries(schema).map(([key, value]) => arraysWithoutItems(value, `${path}/${key}`)));
}

// A registered tool: the family tools and the assistant (the catalog's entries are not registered tools).
function isRegisteredTool(name) {
  return name.includes('::') || name === 'zol_server_assistant';
}

describe('tool schemas in the full registration mode', () => {
  let server;
  let client;
  let tools;
  const call = (name, args) => client.callTool({ name, arguments: args }, undefined, { timeout: 60000 });

  before(async () => {
    server = await startVarnholt({ args: ['/REGMODE:full'] });
    client = new Client({ name: 'tool-schemas', version: '1.0.0' });
    await client.connect(new StreamableHTTPClientTransport(server.url));
    ({ tools } = await client.listTools());
  });
  after(async () => {
    await client?.close();
    await server?.stop();
  });

  test('every schema compiles under ajv strict mode, with items for arrays and listed required names', () => {
    const names = tools.map((tool) => tool.name);
    for (const name of MENDED) assert.ok(names.includes(name), `${name} is listed`);
    assert.ok(tools.length > 100, `${tools.length} tools listed`);
    const ajv = new Ajv({ strict: true, allowUnionTypes: true });
    for (const tool of tools) {
      const schema = tool.inputSchema;
      assert.doesNotThrow(() => ajv.compile(schema), `${tool.name}: ${JSON.stringify(schema)}`);
      assert.deepEqual(arraysWithoutItems(schema), [], `${tool.name}: arrays without items`);
      for (const name of schema.required ?? []) {
        assert.ok(Object.hasOwn(schema.properties ?? {}, name), `${tool.name}: required '${name}' is a property`);
      }
      assert.equal(ajv.validate(schema, minimalCall(schema)), true,
        `${tool.name}: ${JSON.stringify(minimalCall(schema))} ${ajv.errorsText()}`);
    }
  });

  test('the schemas that refused valid calls accept them', () => {
    const ajv = new Ajv({ strict: true, allowUnionTypes: true });
    const accepts = (name, args) => ajv.validate(tools.find((tool) => tool.name === name).inputSchema, args);
    const cases = [
      ['DataTools::JsonToCsv', { file_path: 'rows.json' }],
      ['DataTools::JsonToCsv', { source_memory_key: 'rows' }],
      ['DataTools::JsonToCsv', { text: [{ a: 1 }] }],
      ['DataTools::JsonToCsv', { text: '[{"a":1}]' }],
      ['FileTools::WriteFile', { file_path: 'a.txt', text: 42 }],
      ['DataTools::EchoTemplatePerfect', { list_numbers: [1, 2.5] }],
      ['FTPTools::UploadFile', { batch: [{ local_path: 'a', remote_path: '/a' }] }],
    ];
    for (const [name, args] of cases) assert.equal(accepts(name, args), true, `${name} ${JSON.stringify(args)}`);
    assert.equal(accepts('DataTools::EchoTemplatePerfect', { list_numbers: ['one'] }), false);
    for (const name of ['source_memory_key', 'file_path', 'output_kind', 'output_name']) {
      for (const tool of ['DataTools::Split', 'DataTools::Join']) {
        assert.ok(tools.find((t) => t.name === tool).inputSchema.properties[name], `${tool} lists ${name}`);
      }
    }
    const assistant = tools.find((tool) => tool.name === 'zol_server_assistant').inputSchema.properties;
    for (const name of ['action', 'help_topic', 'tool_name', 'command', 'topic', 'category', 'keyword']) {
      assert.ok(assistant[name], `the assistant lists ${name}`);
    }
  });

  test('the server refuses a call without a required argument, naming it, and arguments that are no object', async () => {
    let refusals = 0;
    for (const tool of tools.filter((t) => isRegisteredTool(t.name))) {
      const minimal = minimalCall(tool.inputSchema);
      for (const name of tool.inputSchema.required ?? []) {
        const { [name]: _left, ...rest } = minimal;
        const result = await call(tool.name, rest);
        assert.equal(result.isError, true, `${tool.name} without ${name}: ${textOf(result)}`);
        const payload = JSON.parse(textOf(result));
        assert.equal(payload.error_code, 'MISSING_PARAMETER', `${tool.name} without ${name}`);
        assert.match(payload.error_message, new RegExp(`'${name}'`));
        ++refusals;
      }
      const result = await call(tool.name, 'not an object');
      assert.equal(result.isError, true, `${tool.name} with a string for arguments: ${textOf(result)}`);
      assert.equal(JSON.parse(textOf(result)).error_code, 'INVALID_ARGUMENTS', tool.name);
    }
    assert.ok(refusals > 50, `${refusals} required arguments checked`);
    // DataTools::Echo once echoed an empty text for {}.
    const echo = await call('DataTools::Echo', {});
    assert.equal(JSON.parse(textOf(echo)).error_code, 'MISSING_PARAMETER');
    const echoed = await call('DataTools::Echo', { text: 'hello' });
    assert.notEqual(echoed.isError, true, textOf(echoed));
    assert.match(textOf(echoed), /hello/);
  });
});
