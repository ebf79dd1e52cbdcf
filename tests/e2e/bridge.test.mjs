// End-to-end tests of the page bridge in the real shell: the speech bridge answers the panel's ping and hands
// its speak message to the speech client (stand-ins for "which" and "spd-say" that record how they were
// started), and the launcher guard sends a window that strays to the launcher back to its start address.
// Run by run-e2e.sh inside tests/env/testenv and dbus-run-session.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {closeEnvironment, openEnvironment, PAGES_DIR, poll, sleep, start, stop, stopAll} from './lib/harness.mjs';

const SHELL = process.env.ORVIK_SHELL;
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const CASE_TIMEOUT = 60000;
const PANEL = 'https://panel.orvik.example';
const FOREIGN = 'https://evil.example';
const QUIET_MS = 3000;

let display;
let server;
let home;

before(async () => {
  ({display, server, home} = await openEnvironment({prefix: 'orvik-e2e-bridge-',
                                                     extraFiles: {'/': path.join(PAGES_DIR, 'launcher.html')}}));
});

after(async () => {
  await stopAll();
  if (server) {
    fs.writeFileSync(path.join(LOG_DIR, 'e2e-bridge-requests.json'),
                     JSON.stringify(server.requests.map(({scheme, host, method, url}) => ({scheme, host, method, url})),
                                    null, 1));
  }
  await closeEnvironment();
});

// A folder of stand-ins: a "which" that finds programs in this folder only, and with `client` an "spd-say".
// Each run appends its name and arguments to the folder's record.
function standIns(name, {client}) {
  const dir = path.join(home.root, `bin-${name}`);
  fs.mkdirSync(dir);
  const record = path.join(dir, 'record');
  const recording = (program) => `#!/bin/sh\nprintf '%s\\037' ${program} "$@" "$(printf '\\036')" >> '${record}'\n`;
  fs.writeFileSync(path.join(dir, 'which'), `${recording('which')}[ -x '${dir}/'"$1" ] && exit 0\nexit 1\n`,
                   {mode: 0o755});
  if (client) fs.writeFileSync(path.join(dir, 'spd-say'), `${recording('spd-say')}exit 0\n`, {mode: 0o755});
  const runs = () => {
    const text = fs.existsSync(record) ? fs.readFileSync(record, 'utf8') : '';
    return text.split('\x1e\x1f').filter(Boolean).map((fields) => fields.split('\x1f').slice(0, -1));
  };
  return {dir, runs};
}

function startShell(name, address, binDir) {
  const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'C.UTF-8'};
  if (binDir) env.PATH = `${binDir}:${process.env.PATH}`;
  const shell = start(SHELL, [address], {env});
  const log = path.join(LOG_DIR, `e2e-bridge-${name}.log`);
  shell.stdout.pipe(fs.createWriteStream(log));
  shell.stderr.pipe(fs.createWriteStream(`${log}.stderr`));
  return shell;
}

const reportOf = (kind, match = () => true) =>
  server.waitForReport((report) => report.data.kind === kind && match(report), 30000, `the ${kind} page's report`);

describe('speech with a speech client', () => {
  const PAGE = '/app/e2e/speech?speak=%20%20-salaam%20world%20%20&lang=fa-IR&rate=1.5&stop=1';
  const REFUSED = `${FOREIGN}/app/e2e/speech?speak=refused&rate=1&stop=1`;
  let bin;
  let shell;
  let panel;

  before(async () => {
    bin = standIns('speech', {client: true});
    server.sendOn(PAGE, REFUSED);
    shell = startShell('speech', `${PANEL}${PAGE}`, bin.dir);
    panel = await reportOf('speech', (report) => report.host === 'panel.orvik.example');
  });

  after(() => stop(shell));

  test('the panel page is marked and gets exactly one pong, from its own origin', {timeout: CASE_TIMEOUT}, () => {
    assert.equal(panel.data.desktop, true);
    assert.equal(panel.data.installed, true);
    assert.deepEqual(panel.data.pongs, [{origin: PANEL}]);
  });

  test('the speak and stop messages reach the speech client', {timeout: CASE_TIMEOUT}, async () => {
    const runs = await poll(() => {
      const found = bin.runs();
      return found.length >= 6 ? found : null;
    }, {timeoutMs: 10000, what: 'the speech and stop runs'});
    assert.deepEqual(runs, [
      ['which', 'spd-say'],  // tts_available, once for the process
      ['which', 'spd-say'],  // tts_speak probes anew
      ['spd-say', '-C'],
      ['spd-say', '-r', '50', '-l', 'fa', '--', '-salaam world'],  // trimmed, rate 1.5, language cut
      ['which', 'spd-say'],  // tts_stop
      ['spd-say', '-C'],
    ]);
  });

  test('a page on an origin the permission tables refuse gets no pong and speaks nothing',
       {timeout: CASE_TIMEOUT}, async () => {
    const refused = await reportOf('speech', (report) => report.host === 'evil.example');
    assert.equal(refused.data.desktop, true);
    assert.deepEqual(refused.data.pongs, []);
    await sleep(1000);
    assert.equal(bin.runs().length, 6, JSON.stringify(bin.runs()));
  });
});

describe('speech in further windows', () => {
  const PAGE = '/app/e2e/speech-windows';
  let shell;

  before(() => {
    shell = startShell('windows', `${PANEL}${PAGE}`, standIns('windows', {client: true}).dir);
  });

  after(() => stop(shell));

  test('a window whose label the permission tables refuse gets no pong; an admitted label does',
       {timeout: CASE_TIMEOUT}, async () => {
    const opener = await reportOf('speech-windows');
    assert.deepEqual(opener.data.results, {refused: {outcome: 'resolved', value: null},
                                           admitted: {outcome: 'resolved', value: null}});
    const refused = await reportOf('speech', (report) => report.data.page === '/app/e2e/speech?win=refused');
    const admitted = await reportOf('speech', (report) => report.data.page === '/app/e2e/speech?win=admitted');
    assert.equal(refused.data.desktop, true, 'the bridge runs in the refused window too');
    assert.deepEqual(refused.data.pongs, []);
    assert.deepEqual(admitted.data.pongs, [{origin: PANEL}]);
  });
});

describe('speech without a speech client', () => {
  const PAGE = '/app/e2e/speech?speak=unheard&stop=1';
  let bin;
  let shell;

  before(() => {
    bin = standIns('silent', {client: false});
    shell = startShell('silent', `${PANEL}${PAGE}`, bin.dir);
  });

  after(() => stop(shell));

  test('the ping gets no pong and the speak message starts nothing', {timeout: CASE_TIMEOUT}, async () => {
    const page = await reportOf('speech', (report) => report.data.page === PAGE);
    assert.equal(page.data.desktop, true);
    assert.deepEqual(page.data.pongs, []);
    await sleep(1000);
    assert.deepEqual(bin.runs(), [['which', 'spd-say']]);
  });
});

// The GET requests on the panel host for the given addresses (path and query), in order.
const visits = (...urls) =>
  server.requests.filter((entry) => entry.method === 'GET' && entry.host === 'panel.orvik.example' &&
                                    urls.includes(entry.url));

describe('launcher guard', () => {
  test('a window sent to the launcher comes back three times within 15 s and stays on the fourth arrival',
       {timeout: CASE_TIMEOUT}, async () => {
    const START = '/app/e2e/scope?to=%2F';
    const shell = startShell('scope', `${PANEL}${START}`);
    try {
      await poll(() => visits('/').length >= 4, {timeoutMs: 30000, what: 'four arrivals on the launcher'});
      await sleep(QUIET_MS);
      const seen = visits(START, '/');
      assert.deepEqual(seen.map((entry) => entry.url), [START, '/', START, '/', START, '/', START, '/']);
      for (let i = 2; i < seen.length; i += 2) {
        assert.ok(seen[i].time - seen[i - 2].time < 15000, 'each bounce within 15 s of the one before');
      }
      const stayed = await reportOf('launcher');
      assert.equal(stayed.data.href, `${PANEL}/`);
    } finally {
      await stop(shell);
    }
  });

  test('a sign-in address with a ticket on the launcher path is left alone', {timeout: CASE_TIMEOUT}, async () => {
    const SIGN_IN = '/?ticket=abc&next=%2Fapp%2Fe2e%2Fscope';
    const START = `/app/e2e/scope?to=${encodeURIComponent(SIGN_IN)}`;
    const shell = startShell('ticket', `${PANEL}${START}`);
    try {
      const scope = await reportOf('scope', (report) => report.data.page === START);
      assert.equal(scope.data.guard, true);
      assert.equal(scope.data.target, 'function');
      const launcher = await reportOf('launcher', (report) => report.data.page === SIGN_IN);
      assert.equal(launcher.data.href, `${PANEL}${SIGN_IN}`);
      await sleep(QUIET_MS);
      assert.deepEqual(visits(START, SIGN_IN).map((entry) => entry.url), [START, SIGN_IN]);
    } finally {
      await stop(shell);
    }
  });
});
