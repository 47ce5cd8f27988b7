// A sheet that listens and waits, as the host runs it, over TCP.
const assert = require('node:assert');
const net = require('node:net');
const path = require('node:path');
const { test } = require('node:test');
const h = require('./helper');

function listening(port, wait = 30) {
  return h.sheetWith(`on start
  Open All Libraries
  Listen for Debugger ${port}
  Wait for Debugger ${wait}
  Run File "game.lua"
  Push Numeric Parameter 5
  Call Lua Function "score"
  print "score " + Str$(LF_NumericReturn(1))
`);
}

async function configured(dc, setUp) {
  await Promise.all([
    dc.waitForEvent('initialized').then(async () => {
      await setUp();
      return dc.configurationDoneRequest();
    }),
    dc.attachRequest({}),
  ]);
}

test('attach to a sheet that waits; a breakpoint holds; disconnecting while paused resumes the game', async () => {
  const port = await h.freePort();
  const { dir, file } = listening(port);
  const game = path.join(dir, 'game.lua');
  const child = h.play(file);
  const dc = await h.attach(port);
  const stopped = dc.waitForEvent('stopped');
  await configured(dc, () => dc.setBreakpointsRequest({ source: { path: game }, breakpoints: [{ line: 7 }] }));
  assert.strictEqual((await stopped).body.reason, 'breakpoint');
  const shown = (await h.frames(dc)).map(f => [f.name, f.line, f.source && h.p(f.source.path)]);
  assert.deepStrictEqual(shown[0], ['score', 7, h.p(game)]);
  assert.deepStrictEqual(shown[1].slice(0, 1), ["Call Lua Function 'score'"]);
  assert.strictEqual(h.named(await h.scope(dc, 1, 'Locals'), 'total').value, '10');
  await dc.disconnectRequest({});
  assert.strictEqual(await child.ended, 0, child.err);
  assert.strictEqual(child.out, 'score 10\n');
});

test('a pause asked while the game waits stops at its first Lua line', async () => {
  const port = await h.freePort();
  const { dir, file } = listening(port);
  const child = h.play(file);
  const dc = await h.attach(port);
  const stopped = dc.waitForEvent('stopped');
  await configured(dc, () => dc.pauseRequest({ threadId: 1 }));
  assert.strictEqual((await stopped).body.reason, 'pause');
  const [top] = await h.frames(dc);
  assert.deepStrictEqual([h.p(top.source.path), top.line], [h.p(path.join(dir, 'game.lua')), 2]);
  await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('terminated')]);
  assert.strictEqual(await child.ended, 0, child.err);
  assert.strictEqual(child.out, 'score 10\n');
});

test('with no client, Wait for Debugger goes on when its time is up', async () => {
  const port = await h.freePort();
  const { file } = listening(port, 1);
  const child = h.play(file);
  assert.strictEqual(await child.ended, 0, child.err);
  assert.strictEqual(child.out, 'score 10\n');
});

test('a port already taken is reported, and the game goes on', async () => {
  const server = net.createServer();
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  try {
    const { file } = listening(port, 1);
    const child = h.play(file);
    assert.strictEqual(await child.ended, 0, child.err);
    assert.match(child.err, new RegExp(`reported: Listen for Debugger: cannot listen on port ${port}: `));
    assert.strictEqual(child.out, 'score 10\n');
  } finally {
    server.close();
  }
});
