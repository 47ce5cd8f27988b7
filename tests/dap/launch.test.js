// zelk-run --dap over standard input and output.
const assert = require('node:assert');
const { test } = require('node:test');
const h = require('./helper');

const basic = h.sheet('basic.events');
const game = h.sheet('game.lua');

test('a breakpoint in a file, on a blank line, moves to the next line with code', async () => {
  const dc = await h.adapter();
  try {
    const { set, stopped } = await h.launch(dc, basic, { [game]: [6] });
    assert.deepStrictEqual([set[game][0].verified, set[game][0].line], [true, 7]);
    assert.strictEqual(stopped.reason, 'breakpoint');
    const [top] = await h.frames(dc);
    assert.strictEqual(h.p(top.source.path), h.p(game));
    assert.strictEqual(top.line, 7);
    await h.runToEnd(dc);
    assert.match(h.output(dc, 'stdout'), /hp 7\nscore 10\n/);
  } finally {
    await dc.stop();
  }
});

test('a breakpoint in a block text holds at the sheet line; one outside any block is unverified', async () => {
  const dc = await h.adapter();
  try {
    const { set, stopped } = await h.launch(dc, basic, { [basic]: [7, 11] });
    assert.deepStrictEqual(set[basic].map(b => [b.verified, b.line]), [[true, 7], [false, 11]]);
    assert.strictEqual(stopped.reason, 'breakpoint');
    const [top, run] = await h.frames(dc);
    assert.deepStrictEqual([h.p(top.source.path), top.line], [h.p(basic), 7]);
    assert.deepStrictEqual([run.name, run.line], ['Run Source String', 5]);
    const hp = h.named(await h.scope(dc, top.id, 'Locals'), 'hp');
    assert.strictEqual(hp.value, '10');
    await h.runToEnd(dc);
  } finally {
    await dc.stop();
  }
});

test('a breakpoint in a named chunk: in its block text, and by its name', async () => {
  const dc = await h.adapter();
  const sheet = h.sheet('named.events');
  try {
    const changed = [];
    dc.on('breakpoint', e => changed.push(e.body.breakpoint));
    const [, , stopped] = await Promise.all([
      dc.waitForEvent('initialized').then(async () => {
        await dc.setBreakpointsRequest({ source: { path: sheet }, breakpoints: [{ line: 6 }] });
        const byName = await dc.setBreakpointsRequest({ source: { name: 'save', path: 'save' }, breakpoints: [{ line: 2 }] });
        assert.strictEqual(byName.body.breakpoints[0].verified, false);  // known once it runs
        return dc.configurationDoneRequest();
      }),
      dc.launch({ program: sheet }),
      dc.waitForEvent('stopped'),
    ]);
    assert.strictEqual(stopped.body.reason, 'breakpoint');
    const [top, run] = await h.frames(dc);
    assert.deepStrictEqual([h.p(top.source.path), top.line, run.name], [h.p(sheet), 6, "Run Source String 'ai'"]);
    await h.continueTo(dc);
    const [inSave] = await h.frames(dc);
    assert.deepStrictEqual([inSave.source.name, inSave.line], ['save', 2]);
    assert.deepStrictEqual(changed.map(b => [b.verified, b.line]), [[true, 2]]);
    const text = await dc.sourceRequest({ source: inSave.source, sourceReference: inSave.source.sourceReference });
    assert.strictEqual(text.body.content, "local slots = 3\nlocal saved = slots * 2\nprint('saved ' .. saved)");
    await h.runToEnd(dc);
    assert.match(h.output(dc, 'stdout'), /saved 6\n/);
  } finally {
    await dc.stop();
  }
});

test('the stack shows the events between Lua frames', async () => {
  const dc = await h.adapter();
  const chain = h.sheet('chain.events');
  try {
    await h.launch(dc, chain, { [chain]: [12] });
    const shown = (await h.frames(dc)).map(f => [f.name, f.line]);
    const names = shown.map(([name]) => name);
    assert.deepStrictEqual(shown[0], ['g', 12]);
    assert.deepStrictEqual(shown[1], ["Call Lua Function 'g'", 21]);
    assert.strictEqual(names[2], "On Function 'hf'");
    const f = names.indexOf('f');
    assert.ok(f > 2, `f below the event: ${JSON.stringify(shown)}`);
    assert.deepStrictEqual(shown[f], ['f', 8]);
    assert.deepStrictEqual(shown[shown.length - 1], ["Call Lua Function 'f'", 16]);
    // The registered function's Lua, a string chunk: a source the client asks for by reference.
    const wrapper = (await h.frames(dc))[3];
    assert.ok(wrapper.source.sourceReference > 0, JSON.stringify(wrapper));
    const text = await dc.sourceRequest({ source: wrapper.source, sourceReference: wrapper.source.sourceReference });
    assert.match(text.body.content, /DoCall/);
    await h.runToEnd(dc);
    assert.match(h.output(dc, 'stdout'), /f gave 9\n/);
  } finally {
    await dc.stop();
  }
});

test('a condition, a hit count and a log point', async () => {
  const sheet = h.sheet('conditions.events');
  const cases = [
    { bp: { line: 7, condition: 'i == 4' }, stopsAt: [4] },
    { bp: { line: 7, hitCondition: '3' }, stopsAt: [3] },
    { bp: { line: 7, hitCondition: '% 4' }, stopsAt: [4, 8] },
    { bp: { line: 7, logMessage: 'i is {i}, total {total}' }, stopsAt: [], logged: 'i is 2, total 1\n' },
  ];
  for (const c of cases) {
    const dc = await h.adapter();
    try {
      const stops = [];
      const ended = dc.waitForEvent('terminated');
      dc.on('stopped', async () => {
        const [top] = await h.frames(dc);
        stops.push(Number(h.named(await h.scope(dc, top.id, 'Locals'), 'i').value));
        await dc.continueRequest({ threadId: 1 });
      });
      await Promise.all([
        dc.waitForEvent('initialized').then(async () => {
          await dc.setBreakpointsRequest({ source: { path: sheet }, breakpoints: [c.bp] });
          return dc.configurationDoneRequest();
        }),
        dc.launch({ program: sheet }),
      ]);
      await ended;
      assert.deepStrictEqual(stops, c.stopsAt, JSON.stringify(c.bp));
      if (c.logged) assert.ok(h.output(dc, 'console').includes(c.logged), h.output(dc, 'console'));
      assert.match(h.output(dc, 'stdout'), /total 55\n/);
    } finally {
      await dc.stop();
    }
  }
});

test('an error about to be reported stops before the stack unwinds, with its text', async () => {
  const dc = await h.adapter();
  const sheet = h.sheet('errors.events');
  try {
    const { stopped } = await h.launch(dc, sheet);
    assert.strictEqual(stopped.reason, 'exception');
    assert.match(stopped.text, /attempt to index local 't'/);
    const [top] = await h.frames(dc);
    assert.deepStrictEqual([h.p(top.source.path), top.line], [h.p(sheet), 7]);
    assert.strictEqual(h.named(await h.scope(dc, top.id, 'Locals'), 'ok').value, 'false');
    const info = await dc.exceptionInfoRequest({ threadId: 1 });
    assert.match(info.body.description, /attempt to index local 't'/);
    await h.runToEnd(dc);
    assert.match(h.output(dc, 'stdout'), /on error: Error running string: /);
    assert.match(h.output(dc, 'stderr'), /errors\.events:4:\d+: reported: Error running string: /);
  } finally {
    await dc.stop();
  }
});

test('every Lua error also stops on one that a pcall catches', async () => {
  const dc = await h.adapter();
  const sheet = h.sheet('errors.events');
  try {
    const { stopped } = await h.launch(dc, sheet, {}, {}, ['all']);
    assert.match(stopped.text, /caught one/);
    assert.strictEqual((await h.frames(dc))[0].line, 5);
    const second = await h.continueTo(dc);
    assert.match(second.text, /attempt to index local 't'/);
    await h.runToEnd(dc);
  } finally {
    await dc.stop();
  }
});

test('next, stepIn and stepOut from a stop on entry', async () => {
  const dc = await h.adapter();
  const sheet = h.sheet('steps.events');
  try {
    const { stopped } = await h.launch(dc, sheet, {}, { stopOnEntry: true });
    assert.strictEqual(stopped.reason, 'entry');
    const line = async () => (await h.frames(dc))[0].line;
    assert.strictEqual(await line(), 8);  // a local function is made at its end
    const steps = [['nextRequest', 9], ['stepInRequest', 6], ['nextRequest', 7], ['stepOutRequest', 10], ['nextRequest', 11]];
    for (const [request, expected] of steps) {
      const s = await h.continueTo(dc, request);
      assert.strictEqual(s.reason, 'step');
      assert.strictEqual(await line(), expected, request);
    }
    await h.runToEnd(dc);
    assert.match(h.output(dc, 'stdout'), /y 6\n/);
  } finally {
    await dc.stop();
  }
});

test('pause stops a running loop; a console statement ends it', async () => {
  const dc = await h.adapter();
  const sheet = h.sheet('pause.events');
  try {
    await h.launch(dc, sheet, { [sheet]: [6] });
    await dc.setBreakpointsRequest({ source: { path: sheet }, breakpoints: [] });
    await dc.continueRequest({ threadId: 1 });  // into a loop that only the debugger ends
    const [, stopped] = await Promise.all([dc.pauseRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
    assert.strictEqual(stopped.body.reason, 'pause');
    assert.strictEqual((await h.frames(dc))[0].line, 7);
    await dc.evaluateRequest({ expression: 'running = false', context: 'repl', frameId: 1 });
    await h.runToEnd(dc);
    assert.match(h.output(dc, 'stdout'), /stopped after counting\n/);
  } finally {
    await dc.stop();
  }
});

test('a pause asked while no Lua runs takes effect at the next Lua line', async () => {
  const dc = await h.adapter();
  const sheet = h.sheet('pause.events');
  try {
    const [, , stopped] = await Promise.all([
      dc.waitForEvent('initialized').then(async () => {
        await dc.pauseRequest({ threadId: 1 });
        return dc.configurationDoneRequest();
      }),
      dc.launch({ program: sheet }),
      dc.waitForEvent('stopped'),
    ]);
    assert.strictEqual(stopped.body.reason, 'pause');
    assert.strictEqual((await h.frames(dc))[0].line, 5);
    // running is set on line 5 itself: step past it, then end the loop
    await h.continueTo(dc, 'nextRequest');
    await dc.evaluateRequest({ expression: 'running = false', context: 'repl', frameId: 1 });
    await h.runToEnd(dc);
    assert.match(h.output(dc, 'stdout'), /stopped after counting\n/);
  } finally {
    await dc.stop();
  }
});

test('locals, upvalues and globals; a table paged; __tostring as print shows it', async () => {
  const dc = await h.adapter();
  const sheet = h.sheet('variables.events');
  try {
    await h.launch(dc, sheet, { [sheet]: [12] });
    const [bump, main] = await h.frames(dc);
    assert.strictEqual(h.named(await h.scope(dc, bump.id, 'Upvalues'), 'count').value, '3');
    assert.strictEqual(h.named(await h.scope(dc, bump.id, 'Globals'), 'level').value, '"easy"');
    const locals = await h.scope(dc, main.id, 'Locals');
    assert.strictEqual(h.named(locals, 'shown').value, 'a shown thing');
    const items = h.named(locals, 'items');
    assert.deepStrictEqual([items.indexedVariables, items.namedVariables], [250, 1]);
    const page = (await dc.variablesRequest({ variablesReference: items.variablesReference, filter: 'indexed', start: 100, count: 3 })).body.variables;
    assert.deepStrictEqual(page.map(v => [v.name, v.value]), [['[101]', '10201'], ['[102]', '10404'], ['[103]', '10609']]);
    const rest = (await dc.variablesRequest({ variablesReference: items.variablesReference, filter: 'named' })).body.variables;
    assert.deepStrictEqual(rest.map(v => [v.name, v.value]), [['name', '"squares"']]);
    await h.runToEnd(dc);
  } finally {
    await dc.stop();
  }
});

test('evaluate in a frame sees its locals and upvalues; setVariable changes them', async () => {
  const dc = await h.adapter();
  const sheet = h.sheet('variables.events');
  try {
    await h.launch(dc, sheet, { [sheet]: [12] });
    const [bump, main] = await h.frames(dc);
    const evaluate = async (expression, frameId, context = 'watch') =>
      (await dc.evaluateRequest({ expression, frameId, context })).body.result;
    assert.strictEqual(await evaluate('count * 2', bump.id), '6');
    assert.strictEqual(await evaluate('#items', main.id), '250');
    await assert.rejects(dc.evaluateRequest({ expression: 'nosuch.field', frameId: bump.id, context: 'watch' }), /attempt to index/);
    await dc.evaluateRequest({ expression: 'level = "hard"', frameId: bump.id, context: 'repl' });
    const upvalues = (await dc.scopesRequest({ frameId: bump.id })).body.scopes.find(s => s.name === 'Upvalues');
    const set = await dc.setVariableRequest({ variablesReference: upvalues.variablesReference, name: 'count', value: '10' });
    assert.strictEqual(set.body.value, '10');
    await h.runToEnd(dc);
    assert.match(h.output(dc, 'stdout'), /result 11 count 11 level hard\n/);
  } finally {
    await dc.stop();
  }
});

test("a coroutine's frames show with its resumer's, and stepping follows resume and yield", async () => {
  const dc = await h.adapter();
  const sheet = h.sheet('coroutine.events');
  try {
    await h.launch(dc, sheet, { [sheet]: [8, 12] });
    const line = async () => (await h.frames(dc))[0].line;
    assert.strictEqual(await line(), 12);
    await h.continueTo(dc, 'stepInRequest');
    const inside = await h.frames(dc);
    assert.deepStrictEqual(inside.map(f => [f.name, f.line]).slice(0, 2), [['function <coroutine.events:5>', 6], ['main chunk', 12]]);
    await h.continueTo(dc, 'nextRequest');
    assert.strictEqual(await line(), 7);
    await h.continueTo(dc, 'nextRequest');  // the yield hands back to the resumer
    assert.strictEqual(await line(), 13);
    await h.continueTo(dc);  // the second resume reaches the breakpoint inside
    const again = (await h.frames(dc)).map(f => [f.name, f.line]);
    assert.deepStrictEqual(again.slice(0, 3), [['function <coroutine.events:5>', 8], ['main chunk', 13], ['Run Source String', 4]]);
    await h.runToEnd(dc);
    assert.match(h.output(dc, 'stdout'), /coroutine gave 1 then 2\n/);
  } finally {
    await dc.stop();
  }
});

test("the launch takes the runner's options: cwd, frames and watch", async () => {
  const dc = await h.adapter();
  try {
    await Promise.all([
      dc.waitForEvent('initialized').then(() => dc.configurationDoneRequest()),
      dc.launch({ program: 'frames.events', cwd: require('node:path').dirname(h.sheet('frames.events')), frames: 3, watch: ['count'] }),
      dc.waitForEvent('terminated'),
    ]);
    assert.match(h.output(dc, 'stderr'), /frame 1: count = 1\n[^]*frame 3: count = 3\n/);
    assert.doesNotMatch(h.output(dc, 'stderr'), /frame 4/);
  } finally {
    await dc.stop();
  }
});

test('a launch that names no sheet it can read fails with the reason', async () => {
  const dc = await h.adapter();
  try {
    await dc.initializeRequest({ adapterID: 'zelk' });
    await assert.rejects(dc.launchRequest({ program: h.sheet('no-such.events') }), /no-such\.events: no such file/);
  } finally {
    await dc.stop();
  }
});

test('a malformed or unknown message gets an error response, and the session goes on', async () => {
  const dc = await h.adapter();
  try {
    await dc.initializeRequest({ adapterID: 'zelk' });
    const failed = new Promise(resolve => {
      const seen = m => {
        if (m.type === 'response' && m.success === false) resolve(m);
      };
      const original = dc.dispatch.bind(dc);
      dc.dispatch = body => {
        try { seen(JSON.parse(body)); } catch (e) { /* not ours to judge */ }
        original(body);
      };
    });
    dc.outputStream.write('Content-Length: 9\r\n\r\nnot json!');
    assert.match((await failed).message, /malformed message/);
    await assert.rejects(dc.customRequest('noSuchRequest'), /unknown request 'noSuchRequest'/);
    const threads = await dc.threadsRequest();
    assert.strictEqual(threads.body.threads.length, 1);
  } finally {
    await dc.stop();
  }
});
