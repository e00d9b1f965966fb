// The built-in chat API as the official OpenAI and Anthropic client libraries see it, with the fake LM Studio behind
// the server: the models list, chat completions whole and streamed, and messages, checked field by field.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join, resolve } from 'node:path';
import OpenAI from 'openai';
import Anthropic from '@anthropic-ai/sdk';
import { freePort, startVarnholt } from './varnholt.mjs';

const SOURCE = process.env.VARNHOLT_SOURCE ?? resolve(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '../../..');
const MODEL = 'fake-model';
const SECONDS_PER_DAY = 86400;

// The fake LM Studio with one loaded model; it ends when its standard input closes.
async function startUpstream() {
  const child = spawn('/usr/bin/python3', [join(SOURCE, 'tests', 'acceptance', 'chat_upstream.py')], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const [line] = await createInterface({ input: child.stdout })[Symbol.asyncIterator]().next().then((r) => [r.value]);
  const port = Number(line);
  const setup = await fetch(`http://127.0.0.1:${port}/_ctl/setup`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ models: [{ key: MODEL, instances: [{ id: MODEL }] }] }),
  });
  assert.equal(setup.status, 200);
  return { port, stop: () => child.stdin.end() };
}

async function waitForPort(port, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      await fetch(`http://127.0.0.1:${port}/`);
      return;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  throw new Error(`chat API did not listen on port ${port}`);
}

// An id is the family's prefix and the milliseconds since local midnight; "created" is whole seconds since then.
function assertLocalTimeId(id, prefix) {
  assert.match(id, new RegExp(`^${prefix}\\d+$`));
  assert.ok(Number(id.slice(prefix.length)) < SECONDS_PER_DAY * 1000, id);
}

describe('chat API through the official client libraries', () => {
  let upstream;
  let server;
  let openai;
  let anthropic;
  before(async () => {
    upstream = await startUpstream();
    const apiPort = await freePort();
    server = await startVarnholt({
      config: {
        EndpointSettings: {
          BuiltinApiServer: { Enabled: 1, BindPort: apiPort, AnthropicEnabled: 1 },
          LMStudio: { Enabled: 1, Host: '127.0.0.1', Port: upstream.port },
        },
      },
    });
    await waitForPort(apiPort);
    openai = new OpenAI({ baseURL: `http://127.0.0.1:${apiPort}/v1`, apiKey: 'unused', maxRetries: 0 });
    anthropic = new Anthropic({ baseURL: `http://127.0.0.1:${apiPort}`, apiKey: 'unused', maxRetries: 0 });
  });
  after(async () => {
    await server?.stop();
    upstream?.stop();
  });

  test('models list offers the IQ selectors', async () => {
    const ids = [];
    for await (const model of openai.models.list()) {
      assert.equal(typeof model.id, 'string');
      ids.push(model.id);
    }
    assert.ok(ids.length > 0);
    assert.ok(ids.some((id) => id.startsWith('iq/')), JSON.stringify(ids));
  });

  test('chat completion as one document', async () => {
    const before = new Date();
    const answer = await openai.chat.completions.create({
      model: MODEL,
      messages: [{ role: 'system', content: 'Be brief.' }, { role: 'user', content: 'Grüße, 日本' }],
      temperature: 0, max_tokens: 5,
    });
    assertLocalTimeId(answer.id, 'chatcmpl-');
    assert.equal(answer.object, 'chat.completion');
    const midnight = new Date(before).setHours(0, 0, 0, 0);
    const seconds = Math.floor((before - midnight) / 1000);
    assert.ok(Number.isInteger(answer.created) && Math.abs(answer.created - seconds) <= 5, `created ${answer.created}`);
    assert.equal(answer.model, MODEL);
    assert.equal(answer.choices.length, 1);
    assert.deepEqual(answer.choices[0], {
      index: 0, message: { role: 'assistant', content: 'Echo: Grüße, 日本' }, finish_reason: 'stop',
    });
    assert.deepEqual(answer.usage, { prompt_tokens: 0, completion_tokens: 0, total_tokens: 0 });
    assert.equal(answer.iq_profile, undefined);
  });

  test('streamed chat completion: role, content and stop chunks', async () => {
    const stream = await openai.chat.completions.create({
      model: MODEL, messages: [{ role: 'user', content: 'stream me' }], stream: true,
    });
    const chunks = [];
    for await (const chunk of stream) chunks.push(chunk);
    assert.equal(chunks.length, 3, JSON.stringify(chunks));
    for (const chunk of chunks) {
      assert.equal(chunk.object, 'chat.completion.chunk');
      assert.equal(chunk.id, chunks[0].id);
      assert.equal(chunk.created, chunks[0].created);
      assert.equal(chunk.model, MODEL);
      assert.equal(chunk.choices.length, 1);
      assert.equal(chunk.choices[0].index, 0);
    }
    assertLocalTimeId(chunks[0].id, 'chatcmpl-');
    assert.deepEqual(chunks.map((c) => [c.choices[0].delta, c.choices[0].finish_reason]), [
      [{ role: 'assistant' }, null],
      [{ content: 'Echo: stream me' }, null],
      [{}, 'stop'],
    ]);
  });

  test('an empty model is answered as iq/custom', async () => {
    const answer = await openai.chat.completions.create({ model: '', messages: [{ role: 'user', content: 'x' }] });
    assert.equal(answer.model, 'iq/custom');
    assert.equal(answer.choices[0].message.content, 'Echo: x');
  });

  test('errors reach the client as its own error type', async () => {
    await assert.rejects(
      openai.chat.completions.create({ model: MODEL, messages: [] }),
      (error) => error instanceof OpenAI.BadRequestError && error.status === 400 &&
        error.error?.code === 'invalid_messages' && error.error?.message === 'messages must be a non-empty array');
    await assert.rejects(
      anthropic.messages.create({ model: MODEL, max_tokens: 10, messages: [{ role: 'assistant', content: 'hm' }] }),
      (error) => error instanceof Anthropic.BadRequestError && error.status === 400 &&
        error.error?.type === 'error' && error.error?.error?.type === 'invalid_request_error' &&
        error.error?.error?.message === 'no user prompt found in messages');
  });

  test('message as one document', async () => {
    const message = await anthropic.messages.create({
      model: MODEL, max_tokens: 64, system: 'Be brief.',
      messages: [{ role: 'user', content: 'first' }, { role: 'assistant', content: 'ok' },
        { role: 'user', content: [{ type: 'text', text: 'Grüße' }] }],
    });
    assertLocalTimeId(message.id, 'msg-');
    assert.equal(message.type, 'message');
    assert.equal(message.role, 'assistant');
    assert.equal(message.model, MODEL);
    assert.deepEqual(message.content, [{ type: 'text', text: 'Echo: Grüße' }]);
    assert.equal(message.stop_reason, 'end_turn');
    assert.deepEqual(message.usage, { input_tokens: 0, output_tokens: 0 });
  });
});
