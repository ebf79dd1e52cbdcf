// End-to-end tests of the invoke path in the real shell: events stay with the document that listens,
// hostile request texts are survived and read whole, and refused calls cost little.
// Run by run-e2e.sh inside tests/env/testenv and dbus-run-session.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {closeEnvironment, openEnvironment, start, stop} from './lib/harness.mjs';

const SHELL = process.env.ORVIK_SHELL;
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const CASE_TIMEOUT = 120000;
const PANEL = 'https://panel.orvik.example';
const FOREIGN = 'https://evil.example';
const MiB = 1024 * 1024;

const BAD_MESSAGE = 'invalid IPC message';
const TOO_LARGE = 'IPC message too large';
const refusedText = (name) => `permission denied: ${name} is not allowed for this window or origin`;
const resolvedNull = {outcome: 'resolved', value: null};
const rejected = (error) => ({outcome: 'rejected', error});
const apiRejected = (error) => ({outcome: 'rejected', type: 'string', error});

let display;
let server;
let home;

before(async () => {
  ({display, server, home} = await openEnvironment());
});

after(closeEnvironment);

function startShell(name, address) {
  const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'C.UTF-8'};
  const shell = start(SHELL, [address], {env});
  shell.stdout.pipe(fs.createWriteStream(path.join(LOG_DIR, `e2e-invoke-${name}.log`)));
  shell.stderr.pipe(fs.createWriteStream(path.join(LOG_DIR, `e2e-invoke-${name}.log.stderr`)));
  return shell;
}

const reportOf = (kind, timeoutMs = 60000) =>
  server.waitForReport((report) => report.data.kind === kind, timeoutMs, `the ${kind} page's report`);

// The shell process's peak resident memory so far, in bytes.
function peakMemory(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/^VmHWM:\s+(\d+) kB/m.exec(status)[1]) * 1024;
}

describe('events are kept to the document that listens', () => {
  let shell;
  before(() => {
    const next = `${FOREIGN}/app/e2e/invoke-snoop?ms=4000`;
    shell = startShell('events', `${PANEL}/app/e2e/invoke-events?next=${encodeURIComponent(next)}`);
  });
  after(() => stop(shell));

  test('the listening page gets its events, also after a change of address within it', {timeout: CASE_TIMEOUT},
       async () => {
    const {results} = (await reportOf('invoke-events')).data;
    assert.deepEqual(results.emitted, {outcome: 'resolved', value: null});
    assert.deepEqual(results.own, {n: 0});
    assert.deepEqual(results.afterPushState, {n: 1});
  });

  test('a foreign page that takes the window gets none of the events still on their way', {timeout: CASE_TIMEOUT},
       async () => {
    const snoop = await reportOf('invoke-snoop');
    assert.equal(snoop.host, 'evil.example');
    assert.equal(snoop.data.refusal, refusedText('event_listen'));
    assert.equal(snoop.data.handed, 0);
    assert.equal(snoop.data.caught, 0);
    assert.equal(shell.exitCode, null);
  });
});

describe('hostile request texts from an admitted page', () => {
  let shell;
  let results;
  before(async () => {
    shell = startShell('hostile', `${PANEL}/app/e2e/invoke-hostile`);
    ({results} = (await reportOf('invoke-hostile', 100000)).data);
  });
  after(() => stop(shell));

  test('arguments nest at most 512 levels; deeper ones are refused and the shell lives on',
       {timeout: CASE_TIMEOUT}, () => {
    assert.deepEqual(results.deepest, resolvedNull);
    assert.equal(results.deepestDelivered, 511);
    for (const key of ['tooDeep', 'farTooDeep', 'farTooDeepObjects', 'farTooDeepBeforeId']) {
      assert.deepEqual(results[key], rejected(BAD_MESSAGE), key);
    }
    assert.deepEqual(results.deepViaApi, apiRejected(BAD_MESSAGE));
    assert.deepEqual(results.aliveAfterDeep, {outcome: 'resolved', value: null});
    assert.deepEqual(results.aliveAtEnd, {outcome: 'resolved', value: null});
    assert.equal(shell.exitCode, null);
  });

  test('the whole request text is read: NUL characters in it are not an end', {timeout: CASE_TIMEOUT}, () => {
    assert.deepEqual(results.trailingNul, rejected(BAD_MESSAGE));
    assert.deepEqual(results.nulInside, rejected(BAD_MESSAGE));  // a raw control character in a string
  });

  test('unpaired surrogate halves arrive as U+FFFD, escaped or not; pairs and NUL stay', {timeout: CASE_TIMEOUT},
       () => {
    assert.deepEqual(results.escapedText, {outcome: 'resolved', value: null});
    const text = 'a\u0000b\uFFFDc\uFFFDd\uD83D\uDE00e\uFFFD';
    assert.deepEqual(results.escapedTextDelivered, {[text]: text});
    assert.deepEqual(results.rawSurrogate, resolvedNull);
    assert.equal(results.rawSurrogateDelivered, 'x\uFFFDy\uFFFDz\uD83D\uDE00');
  });

  test('one request is at most 32 MiB of text', {timeout: CASE_TIMEOUT}, () => {
    assert.deepEqual(results.largestAdmitted, {outcome: 'resolved', value: null});
    assert.deepEqual(results.oneByteTooMany, apiRejected(TOO_LARGE));
    assert.deepEqual(results.bytesTooLarge, apiRejected(TOO_LARGE));
    assert.deepEqual(results.bytesAdmitted, {outcome: 'resolved', value: null});
  });
});

describe('large calls from a refused page', () => {
  let shell;
  before(() => {
    server.sendOn('/app/e2e/invoke-start', `${FOREIGN}/app/e2e/invoke-refused`);
    shell = startShell('refused', `${PANEL}/app/e2e/invoke-start`);
  });
  after(() => stop(shell));

  test('are refused before they are read, and the shell holds little for them', {timeout: CASE_TIMEOUT},
       async () => {
    await reportOf('invoke-refused-loaded');
    const before = peakMemory(shell.pid);
    await reportOf('invoke-refused-over-bound', 100000);
    const grown = peakMemory(shell.pid) - before;
    const {results} = (await reportOf('invoke-refused', 100000)).data;
    assert.deepEqual(results.buffer, apiRejected(TOO_LARGE));
    assert.deepEqual(results.strings, Array(4).fill(apiRejected(TOO_LARGE)));
    // A call beyond the bound never reaches the shell's process.
    assert.ok(grown < 32 * MiB, `the shell's peak memory grew by ${(grown / MiB).toFixed(0)} MiB`);
    assert.deepEqual(results.inBound, Array(6).fill(apiRejected(refusedText('orvik_app_ready'))));
    assert.deepEqual(results.largeListen, apiRejected(refusedText('event_listen')));
  });
});
