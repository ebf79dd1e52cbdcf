// End-to-end tests of the real shell binary under Xvfb + openbox, against the local stand-in server.
// Run by run-e2e.sh inside tests/env/testenv and dbus-run-session.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {closeEnvironment, openEnvironment, PAGES_DIR, poll, processesOf, run, sleep, start, stop, stopAll,
        windowProperties, windowsOf} from './lib/harness.mjs';

const SHELL = process.env.ORVIK_SHELL;
const TITLE_FA = process.env.E2E_TITLE_FA;
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const CASE_TIMEOUT = 30000;

const READY_REFUSED = "ready: not the application's own page";
const MISSING_URL =
    'invalid args `url` for command `orvik_open_app_window`: command orvik_open_app_window missing required key url';
const PANEL = 'https://panel.orvik.example';
const KEPT_COOKIE = 'e2e-kept=from-the-first-run';
const PANEL_ADDRESS = 'https://panel.orvik.example/app/ovel-dwell-pa?standalone=1&sv=1.2.0.3';

let display;
let server;
let home;
let regDir;

before(async () => {
  const extraFiles = {};
  if (process.env.E2E_PAGE_API_SCRIPT) extraFiles['/e2e/page-api.js'] = process.env.E2E_PAGE_API_SCRIPT;
  extraFiles[new URL(PANEL_ADDRESS).pathname] = path.join(PAGES_DIR, 'main.html');
  // The first run's start page sets a lasting cookie; a later run in the same home must send it again.
  const keepCookie = (entry, response) => {
    if (entry.method === 'GET' && entry.url.startsWith('/app/e2e/main?run=fa')) {
      response.setHeader('Set-Cookie', `${KEPT_COOKIE}; Max-Age=86400; Path=/; Secure; HttpOnly`);
    }
    return false;
  };
  ({display, server, home} = await openEnvironment({extraFiles, handlers: [keepCookie]}));
  // A stand-in "reg" that knows the one value the shell asks for.
  regDir = path.join(home.root, 'reg-bin');
  fs.mkdirSync(regDir);
  fs.writeFileSync(path.join(regDir, 'reg'), `#!/bin/sh
if [ "$#" -eq 4 ] && [ "$1" = query ] && [ "$2" = 'HKCU\\Software\\orvik\\Orvik-ovel-dwell-pa' ] &&
   [ "$3" = /v ] && [ "$4" = 'Installer Language' ]; then
  printf '\\r\\nHKEY_CURRENT_USER\\\\Software\\\\orvik\\\\Orvik-ovel-dwell-pa\\r\\n    Installer Language    REG_SZ    1065\\r\\n\\r\\n'
  exit 0
fi
echo "ERROR: The system was unable to find the specified registry key or value." >&2
exit 1
`, {mode: 0o755});
});

after(async () => {
  await stopAll();
  if (server) {
    // What every page saw, for a look after a failure.
    fs.writeFileSync(path.join(LOG_DIR, 'e2e-reports.json'),
                     JSON.stringify(server.reports.map(({scheme, host, data}) => ({scheme, host, data})), null, 1));
  }
  await closeEnvironment();
});

// Starts the shell with `address` as its first argument; its output goes to a log file.
function startShell(name, address, {lang, language, withReg}) {
  const env = {...process.env, ...home.env, DISPLAY: display.display};
  for (const key of Object.keys(env)) {
    if (key === 'LANG' || key === 'LANGUAGE' || key.startsWith('LC_')) delete env[key];
  }
  env.LANG = lang;
  if (language) env.LANGUAGE = language;
  env.PATH = (withReg ? `${regDir}:` : '') + process.env.PATH;
  const shell = start(SHELL, [address], {env});
  shell.log = path.join(LOG_DIR, `e2e-shell-${name}.log`);
  shell.stdout.pipe(fs.createWriteStream(shell.log));
  shell.stderr.pipe(fs.createWriteStream(`${shell.log}.stderr`));
  return shell;
}

const reportOf = (kind, extra = () => true) =>
  server.waitForReport((report) => report.data.kind === kind && extra(report), 20000, `the ${kind} page's report`);

async function mainWindowOf(shell) {
  const ids = await poll(async () => {
    const found = await windowsOf(shell.pid, display.display);
    return found.length > 0 ? found : null;
  }, {timeoutMs: 15000, what: `a visible window of pid ${shell.pid}`});
  assert.equal(ids.length, 1, `one visible window expected, got ${ids.join(' ')}`);
  return ids[0];
}

async function assertMaximized(id) {
  let properties;
  try {
    await poll(async () => {
      properties = await windowProperties(id, display.display);
      return properties.state.includes('_NET_WM_STATE_MAXIMIZED_VERT') &&
          properties.state.includes('_NET_WM_STATE_MAXIMIZED_HORZ');
    }, {timeoutMs: 5000, what: 'the maximized state'});
  } catch (error) {
    assert.fail(`window ${id} not maximized: ${JSON.stringify(properties)}`);
  }
  return properties;
}

// The 16 x 16 image of the product's icon.ico as the X icon property holds it: width, height, then one
// ARGB value per pixel, rows from the top.
function iconCardinals() {
  const ico = fs.readFileSync(path.join(PAGES_DIR, '..', '..', '..', 'app', 'desktop-icons', 'icon.ico'));
  for (let entry = 0; entry < ico.readUInt16LE(4); entry++) {
    const at = 6 + 16 * entry;
    if (ico[at] !== 16 || ico[at + 1] !== 16) continue;
    const bitmap = ico.readUInt32LE(at + 12);
    const pixels = bitmap + ico.readUInt32LE(bitmap);  // after the bitmap header; rows from the bottom
    const values = [16, 16];
    for (let row = 15; row >= 0; row--) {
      for (let column = 0; column < 16; column++) {
        const [blue, green, red, alpha] = ico.subarray(pixels + 4 * (16 * row + column));
        values.push(((alpha << 24) | (red << 16) | (green << 8) | blue) >>> 0);
      }
    }
    return values;
  }
  throw new Error('icon.ico has no 16 x 16 image');
}

const resolvedNull = {outcome: 'resolved', value: null};
const rejectedWith = (error) => ({outcome: 'rejected', type: 'string', error});
const notFound = (name) => rejectedWith(`Command ${name} not found`);
// Refused by the permission check: rejected with the framework's refusal text for the command.
const isRefusal = (result, name) =>
  result.outcome === 'rejected' && result.type === 'string' &&
  result.error === `permission denied: ${name} is not allowed for this window or origin`;

describe('Persian user with the installer language recorded', () => {
  // Capitals in the host: the main window loads the parsed address, while the page global keeps the text.
  const START = 'https://PANEL.orvik.example/app/e2e/main?run=fa&q=a%20b';
  let shell;
  let main;

  before(async () => {
    server.sendOn('/app/e2e/main?run=fa&q=a%20b', `${PANEL}/app/e2e/frames`);
    server.sendOn('/app/e2e/frames', 'http://panel.orvik.example/app/e2e/visit?probe=1');
    server.sendOn('/app/e2e/visit?probe=1', 'https://evil.example/app/e2e/visit?probe=2');
    server.sendOn('/app/e2e/visit?probe=2', 'https://www.orvik.example/app/e2e/visit?second=1');
    shell = startShell('fa', START, {lang: 'fa_IR.UTF-8', withReg: true});
    main = await reportOf('main', (report) => report.data.first.bootLang !== undefined && report.data.page.includes('run=fa'));
  });

  after(() => stop(shell));

  test('the main window opens maximized on the start address', {timeout: CASE_TIMEOUT}, async () => {
    const request = await server.waitForRequest(
        (entry) => entry.method === 'GET' && entry.url.startsWith('/app/e2e/main?run=fa'), 1000, 'the start page');
    assert.equal(request.scheme, 'https');
    assert.equal(request.host, 'panel.orvik.example');
    assert.equal(request.url, '/app/e2e/main?run=fa&q=a%20b');
    assert.equal(main.data.href, 'https://panel.orvik.example/app/e2e/main?run=fa&q=a%20b');
    await assertMaximized(await mainWindowOf(shell));
  });

  test('the first page script sees the start address as given and the boot language "fa"',
       {timeout: CASE_TIMEOUT}, () => {
    assert.deepEqual(main.data.first, {panelUrl: START, bootLang: 'fa'});
  });

  test('the window title is the Persian title under a Persian locale', {timeout: CASE_TIMEOUT}, async () => {
    assert.ok(TITLE_FA, 'E2E_TITLE_FA must hold the Persian title');
    const properties = await windowProperties(await mainWindowOf(shell), display.display);
    assert.equal(properties.netName, TITLE_FA);
  });

  test('the main window carries the default window icon', {timeout: CASE_TIMEOUT}, async () => {
    const {stdout} = await run('xprop', ['-id', await mainWindowOf(shell), '-f', '_NET_WM_ICON', '32c', '_NET_WM_ICON'],
                               {env: {...process.env, DISPLAY: display.display}});
    const values = (/_NET_WM_ICON\(CARDINAL\) = (.*)/.exec(stdout)?.[1] ?? '').split(', ').filter(Boolean).map(Number);
    assert.deepEqual(values, iconCardinals());
  });

  test('commands from the main window\'s page: ready, unknown names, a missing argument',
       {timeout: CASE_TIMEOUT}, () => {
    const {results} = main.data;
    assert.deepEqual(results.appReady, resolvedNull);
    assert.deepEqual(results.unknown, notFound('orvik_no_such_command'));
    assert.deepEqual(results.devtools, notFound('vesk_devtools'));
    assert.deepEqual(results.missingUrl, rejectedWith(MISSING_URL));
  });

  test('a cross-origin iframe cannot reach native code', {timeout: CASE_TIMEOUT}, async () => {
    const frame = await reportOf('frame-cross');
    assert.equal(frame.host, 'evil.example');
    assert.deepEqual(frame.data.globals,
                     {panelUrl: '<undefined>', bootLang: '<undefined>', shell: 'undefined', shellIpc: 'undefined',
                      webkit: 'undefined'});
    assert.match(frame.data.parentApi, /^blocked/);
    const {attempts} = frame.data;
    if (attempts.replayAvailable) {
      // The page API script run inside the frame gets no answer from native code.
      for (const key of ['replay', 'replayIpc']) {
        assert.notEqual(attempts[key].outcome, 'resolved', `${key}: ${JSON.stringify(attempts[key])}`);
      }
    }
    assert.ok(attempts.dispatched > 0);
    assert.match(attempts.parentDispatch, /^blocked/);
    const frames = await reportOf('frames');
    assert.deepEqual(frames.data.missing, []);
    assert.deepEqual(frames.data.own, resolvedNull, 'the panel page itself still calls');
  });

  test('a same-origin iframe gets no page API of its own', {timeout: CASE_TIMEOUT}, async () => {
    const frame = await reportOf('frame-same');
    assert.equal(frame.host, 'panel.orvik.example');
    assert.equal(frame.data.globals.shell, 'undefined');
    assert.equal(frame.data.globals.shellIpc, 'undefined');
    assert.equal(frame.data.globals.webkit, 'undefined');
    assert.equal(frame.data.globals.panelUrl, '<undefined>');
    // Through its parent it makes the parent page's call: the main window on the panel host.
    assert.deepEqual(frame.data.throughParent, resolvedNull);
  });

  test('a top-level page over http on the panel host is refused', {timeout: CASE_TIMEOUT}, async () => {
    const page = await reportOf('visit', (report) => report.scheme === 'http');
    assert.equal(page.host, 'panel.orvik.example');
    assert.ok(isRefusal(page.data.results.appReady, 'orvik_app_ready'), JSON.stringify(page.data.results.appReady));
    assert.ok(isRefusal(page.data.results.openAppWindow, 'orvik_open_app_window'), JSON.stringify(page.data.results.openAppWindow));
  });

  test('a top-level page on a foreign host is refused', {timeout: CASE_TIMEOUT}, async () => {
    const page = await reportOf('visit', (report) => report.host === 'evil.example');
    assert.equal(page.scheme, 'https');
    assert.ok(isRefusal(page.data.results.appReady, 'orvik_app_ready'), JSON.stringify(page.data.results.appReady));
    assert.ok(isRefusal(page.data.results.openAppWindow, 'orvik_open_app_window'), JSON.stringify(page.data.results.openAppWindow));
  });

  test('a page on the second maker host is admitted but is not the own page', {timeout: CASE_TIMEOUT}, async () => {
    const page = await reportOf('visit', (report) => report.host === 'www.orvik.example');
    assert.equal(page.scheme, 'https');
    assert.deepEqual(page.data.results.appReady, rejectedWith(READY_REFUSED));
  });

  test('refused and failed calls are not logged', {timeout: CASE_TIMEOUT}, async () => {
    await reportOf('visit', (report) => report.host === 'www.orvik.example');
    const {output} = shell;
    for (const text of ['orvik_app_ready', 'orvik_open_app_window', 'orvik_no_such_command', 'vesk_devtools',
                        'permission', 'not found', 'own page']) {
      assert.ok(!output.includes(text), `the shell wrote "${text}":\n${output}`);
    }
  });

  test('no refused call and no frame started a process', {timeout: CASE_TIMEOUT}, async () => {
    await reportOf('visit', (report) => report.host === 'www.orvik.example');
    await sleep(3000);  // a call that got through would start a shell that fetches the probe page
    const probes = server.requests.filter((entry) => entry.url.startsWith('/app/e2e/probe'));
    assert.deepEqual(probes.map((entry) => entry.url), []);
    assert.deepEqual(processesOf(SHELL).map((process) => process.pid), [shell.pid]);
  });
});

describe('user without a recorded installer language, English locale', () => {
  const SENT = 'HTTPS://PANEL.ORVIK.EXAMPLE:443/app/e2e/second?x=1';
  const NORMALISED = 'https://panel.orvik.example/app/e2e/second?x=1';
  // Quote, backslash, tab, a closing script tag, Persian letters and a right-to-left mark: the init script
  // must still parse and hand the page the argument's text unchanged.
  const START = `${PANEL}/app/e2e/main?run=en&q="\\'</script>\tسلام\u200f&open=${encodeURIComponent(SENT)}`;
  let shell;
  let main;

  before(async () => {
    shell = startShell('en', START, {lang: 'C.UTF-8', withReg: false});
    main = await reportOf('main', (report) => report.data.page.includes('run=en'));
  });

  after(async () => {
    for (const {pid} of processesOf(SHELL)) {
      if (pid !== shell.pid) process.kill(pid, 'SIGTERM');
    }
    await stop(shell);
  });

  test('without "reg" the boot language is empty, the title is "Ovel Dwell", odd characters survive', {timeout: CASE_TIMEOUT}, async () => {
    assert.deepEqual(main.data.first, {panelUrl: START, bootLang: ''});
    const properties = await assertMaximized(await mainWindowOf(shell));
    assert.equal(properties.netName, 'Ovel Dwell');
  });

  test('a cookie the panel set in the earlier run is sent again after the restart', {timeout: CASE_TIMEOUT}, async () => {
    const first = await server.waitForRequest((entry) => entry.url.startsWith('/app/e2e/main?run=fa'), 1000,
                                              'the earlier run\'s start page');
    assert.equal(first.headers.cookie, undefined, 'the earlier run starts without the cookie');
    const request = await server.waitForRequest((entry) => entry.url.startsWith('/app/e2e/main?run=en'), 1000,
                                                'this run\'s start page');
    assert.equal(request.headers.cookie, KEPT_COOKIE);
  });

  test('orvik_open_app_window starts a second instance on the normalised address', {timeout: CASE_TIMEOUT}, async () => {
    assert.deepEqual(main.data.results.openAppWindow, resolvedNull);
    const request = await server.waitForRequest((entry) => entry.url === '/app/e2e/second?x=1', 20000,
                                                'the second instance to load its page');
    assert.equal(request.host, 'panel.orvik.example');
    const second = await reportOf('second');
    assert.equal(second.data.first.panelUrl, NORMALISED);
    assert.deepEqual(second.data.results.appReady, resolvedNull, 'the second instance\'s own main window');
    const others = processesOf(SHELL).filter((process) => process.pid !== shell.pid);
    assert.equal(others.length, 1, JSON.stringify(others));
    assert.deepEqual(others[0].argv.slice(1), [NORMALISED]);
    await assertMaximized(await mainWindowOf({pid: others[0].pid}));
  });
});

describe('a start address on a foreign host, Persian through LANGUAGE', () => {
  const START = 'https://evil.example/app/e2e/main?run=foreign';
  let shell;
  let main;

  before(async () => {
    shell = startShell('foreign', START, {lang: 'C.UTF-8', language: 'fa', withReg: false});
    main = await reportOf('main', (report) => report.data.page === new URL(PANEL_ADDRESS).pathname + new URL(PANEL_ADDRESS).search);
  });

  after(() => stop(shell));

  test('the main window opens the built-in panel address instead', {timeout: CASE_TIMEOUT}, async () => {
    assert.equal(main.scheme, 'https');
    assert.equal(main.host, 'panel.orvik.example');
    assert.deepEqual(main.data.first, {panelUrl: PANEL_ADDRESS, bootLang: ''});
    assert.deepEqual(main.data.results.appReady, resolvedNull);
    assert.deepEqual(server.requests.filter((entry) => entry.url.includes('run=foreign')), []);
  });

  test('the title is Persian when LANGUAGE names Persian', {timeout: CASE_TIMEOUT}, async () => {
    const properties = await assertMaximized(await mainWindowOf(shell));
    assert.equal(properties.netName, TITLE_FA);
  });
});
