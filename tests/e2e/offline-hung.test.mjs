// End to end: a panel host that takes the connection and never answers. The main window's load runs out
// of its 30 s for the first byte, counts as failed with the time-out status 7 and shows the offline page,
// which retries every 10 seconds. In a file of its own: it waits out the limit.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {makeHome, pageText, poll, start, StandInServer, startDisplay, stopAll, windowsOf} from './lib/harness.mjs';

const SHELL = process.env.ORVIK_SHELL;
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const PANEL = 'https://panel.orvik.example';
const LIMIT_MS = 30000;
const CASE_TIMEOUT = 120000;
const ENGLISH = 'The Orvik server cannot be reached. Check the internet connection — we retry every 10 seconds.';

// Each shell has a display of its own: reading a page goes through its display's clipboard.
const displays = {};
let server;
let home;
// Connections to the stand-in that accepts and never completes TLS, with the time each arrived.
const silentConnections = [];
let silent;
// The page whose requests the HTTPS stand-in leaves unanswered while this holds.
let hungAnswers = true;
const HUNG_PAGE = '/app/e2e/offline-panel?hung=http';
const SILENT_PORT = 8449;
const shells = {};

function startShell(name, address) {
  const env = {...process.env, ...home.env, DISPLAY: displays[name].display, LANG: 'C.UTF-8'};
  const shell = start(SHELL, [address], {env});
  shell.display = displays[name].display;
  const log = path.join(LOG_DIR, `e2e-offline-hung-${name}.log`);
  shell.exited.then(() => fs.writeFileSync(log, shell.output));
  return shell;
}

// When the page of the shell's window first holds `wanted`, polled as its user would copy it.
async function timeShown(shell, wanted, timeoutMs) {
  const id = await poll(async () => (await windowsOf(shell.pid, shell.display))[0],
                        {timeoutMs: 15000, what: `a window of pid ${shell.pid}`});
  let text = '';
  try {
    await poll(async () => {
      text = await pageText(id, shell.display);
      return text.includes(wanted);
    }, {timeoutMs, intervalMs: 250, what: `"${wanted}" on the page`});
  } catch {
    assert.fail(`the page never showed "${wanted}"; it shows:\n${text}`);
  }
  return {time: performance.now(), text};
}

before(async () => {
  assert.ok(SHELL && fs.existsSync(SHELL), `ORVIK_SHELL must name the built shell (got ${SHELL})`);
  [displays.http, displays.tcp] = await Promise.all([startDisplay(), startDisplay()]);
  server = new StandInServer({cert: process.env.TESTENV_CERT, key: process.env.TESTENV_KEY});
  // Reads the request (TLS is done) and sends nothing back.
  server.handle((entry) => entry.url === HUNG_PAGE && hungAnswers);
  await server.listen();
  // Accepts the connection and sends nothing, not even its part of the TLS handshake.
  silent = net.createServer((socket) => {
    silentConnections.push({time: performance.now(), socket});
    socket.on('error', () => {});
  });
  await new Promise((resolve) => silent.listen(SILENT_PORT, '127.0.0.1', resolve));
  home = makeHome('orvik-e2e-offline-hung-');
  // Both wait out the limit at the same time.
  shells.http = startShell('http', PANEL + HUNG_PAGE);
  shells.tcp = startShell('tcp', `${PANEL}:${SILENT_PORT}/app/e2e/offline-panel?hung=tcp`);
});

after(async () => {
  await stopAll();
  for (const {socket} of silentConnections) socket.destroy();
  silent?.close();
  server?.close();
  home?.remove();
});

describe('a panel host that never answers', {concurrency: true}, () => {
  test('after TLS: the offline page with status 7 after 30 s, then a retry every 10 s that loads the panel once it answers',
       {timeout: CASE_TIMEOUT}, async () => {
    const requests = () => server.requests.filter((entry) => entry.url === HUNG_PAGE);
    const first = await server.waitForRequest((entry) => entry.url === HUNG_PAGE, 20000, 'the start page');
    const shown = await timeShown(shells.http, 'error 7', LIMIT_MS + 15000);
    assert.ok(shown.text.includes(ENGLISH), shown.text);
    const waited = shown.time - first.time;
    assert.ok(waited >= LIMIT_MS - 500 && waited < LIMIT_MS + 4000, `shown ${Math.round(waited)} ms after the request`);
    // The retry comes 10 s after the page; it is answered now.
    hungAnswers = false;
    const report = await server.waitForReport((entry) => entry.data.page === HUNG_PAGE, 15000, 'the panel page');
    assert.equal(report.data.href, PANEL + HUNG_PAGE);
    assert.equal(requests().length, 2);
    const retried = requests()[1].time - shown.time;
    assert.ok(retried > 8000 && retried < 11000, `retried ${Math.round(retried)} ms after the page showed`);
  });

  // The network itself gives up on a handshake that never ends (after about 10 s), which the engine
  // reports as cancelled: before the first byte, that is a time-out too.
  test('before TLS: the offline page with status 7 within 30 s, and the retry connects again',
       {timeout: CASE_TIMEOUT}, async () => {
    await poll(() => silentConnections.length > 0, {timeoutMs: 20000, what: 'the first connection'});
    const connected = silentConnections[0].time;
    const shown = await timeShown(shells.tcp, 'error 7', LIMIT_MS + 15000);
    assert.ok(shown.text.includes(ENGLISH), shown.text);
    const waited = shown.time - connected;
    assert.ok(waited < LIMIT_MS + 4000, `shown ${Math.round(waited)} ms after the connection`);
    await poll(() => silentConnections.some((entry) => entry.time > shown.time),
               {timeoutMs: 15000, what: 'the retry\'s connection'});
  });
});
