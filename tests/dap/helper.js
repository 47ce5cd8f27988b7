// Drives zelk-run --dap, or a sheet that listens, through the client VS
// Code's own adapters are tested with.
const assert = require('node:assert');
const cp = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const zelkRun = process.env.ZELK_RUN;
assert.ok(zelkRun, 'ZELK_RUN names the zelk-run to test');
const sheets = path.join(__dirname, 'sheets');
// Wine starts slowly, and more so on a loaded machine; nothing here waits
// on a timer to pass, the limit only ends a run that hangs.
const timeout = Number(process.env.ZELK_DAP_TIMEOUT || 60000);

// A path as both sides can compare it: under Wine the runner names the
// machine's files by drive Z:, in letters of either case.
const wine = /-wine$/.test(zelkRun);
function p(file) {
  if (!file || !wine) return file;
  return file.replace(/\\/g, '/').replace(/^[A-Za-z]:(?=\/)/, '').toLowerCase();
}

function sheet(name) {
  return path.join(sheets, name);
}

// The adapter, with every event it sends kept for the test to look at.
async function adapter() {
  const dc = new DebugClient(zelkRun, '--dap', 'zelk');
  dc.defaultTimeout = timeout;
  dc.outputs = [];
  dc.on('output', e => dc.outputs.push(e.body));
  await dc.start();
  // An adapter that ended first makes the goodbye fail, not the test.
  dc._adapterProcess.stdin.on('error', () => {});
  return dc;
}

function output(dc, category) {
  return dc.outputs.filter(o => o.category === category).map(o => o.output).join('');
}

// Launches `program` with `breakpoints` ({path: [lines]}) set once the
// adapter is ready; resolves with the responses and the first stop.
async function launch(dc, program, breakpoints = {}, args = {}, exceptions = null) {
  const set = {};
  const [, , stopped] = await Promise.all([
    dc.waitForEvent('initialized').then(async () => {
      for (const [file, lines] of Object.entries(breakpoints)) {
        const list = lines.map(l => (typeof l === 'number' ? { line: l } : l));
        set[file] = (await dc.setBreakpointsRequest({ source: { path: file }, breakpoints: list })).body.breakpoints;
      }
      if (exceptions) await dc.setExceptionBreakpointsRequest({ filters: exceptions });
      return dc.configurationDoneRequest();
    }),
    dc.launch({ program, ...args }),
    dc.waitForEvent('stopped'),
  ]);
  return { set, stopped: stopped.body };
}

async function frames(dc) {
  return (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames;
}

async function scope(dc, frameId, name) {
  const scopes = (await dc.scopesRequest({ frameId })).body.scopes;
  const found = scopes.find(s => s.name === name);
  assert.ok(found, `no scope ${name} in ${JSON.stringify(scopes)}`);
  return (await dc.variablesRequest({ variablesReference: found.variablesReference })).body.variables;
}

function named(variables, name) {
  const found = variables.find(v => v.name === name);
  assert.ok(found, `no variable ${name} in ${JSON.stringify(variables.map(v => v.name))}`);
  return found;
}

// Continues and waits for the next stop.
async function continueTo(dc, request = 'continueRequest') {
  const [, stopped] = await Promise.all([dc[request]({ threadId: 1 }), dc.waitForEvent('stopped')]);
  return stopped.body;
}

async function runToEnd(dc) {
  await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('terminated')]);
}

// A sheet made for the test, in a folder of its own with the fixtures.
const made = [];
process.on('exit', () => made.forEach(dir => fs.rmSync(dir, { recursive: true, force: true })));

function sheetWith(text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelk-dap-'));
  made.push(dir);
  for (const f of fs.readdirSync(sheets)) fs.copyFileSync(path.join(sheets, f), path.join(dir, f));
  const file = path.join(dir, 'made.events');
  fs.writeFileSync(file, text);
  return { dir, file };
}

// A free port, for a sheet that listens.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// Plays a sheet with plain zelk-run (the host's side), keeping what it printed.
function play(file, extra = []) {
  const child = cp.spawn(zelkRun, [...extra, file], { stdio: ['ignore', 'pipe', 'pipe'] });
  child.out = '';
  child.err = '';
  // Windows' line ends, under Wine, read as the sheet wrote them
  child.stdout.on('data', d => (child.out += String(d).replace(/\r\n/g, '\n')));
  child.stderr.on('data', d => (child.err += String(d).replace(/\r\n/g, '\n')));
  child.ended = new Promise(resolve => child.on('exit', code => resolve(code)));
  return child;
}

// Connects to the listening sheet once it listens: a refused connection is
// tried again, with no other connection made meanwhile.
async function attach(port) {
  for (let tries = 0; ; ++tries) {
    const dc = new DebugClient(zelkRun, '--dap', 'zelk');
    dc.defaultTimeout = timeout;
    dc.outputs = [];
    const connected = await new Promise(resolve => {
      dc.start(port).then(() => resolve(true));
      dc._socket.once('error', () => resolve(false));
    });
    if (connected) {
      await dc.initializeRequest({ adapterID: 'zelk', linesStartAt1: true, columnsStartAt1: true, pathFormat: 'path' });
      return dc;
    }
    if (tries > timeout / 50) throw new Error(`nothing listens on ${port}`);
    await new Promise(r => setTimeout(r, 50));
  }
}

module.exports = {
  adapter, attach, continueTo, p, frames, freePort, launch, named, output, play, runToEnd, scope, sheet, sheetWith, timeout,
};
