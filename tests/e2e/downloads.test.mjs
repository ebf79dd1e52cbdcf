// End-to-end tests of the page-fed downloads in the real shell: the add-on panel page streams installers
// that it downloads itself (with its cookie) into the shell through the add-on install bridge, lists and
// launches programs; a panel page streams a self-update installer, and the shell ends after starting it.
// cmd, powershell, explorer.exe and xdg-open are the test suite's stand-ins (tests/stand-ins), first on PATH.
// Run by run-e2e.sh inside tests/env/testenv and dbus-run-session.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {closeEnvironment, openEnvironment, PAGES_DIR, poll, start, stop} from './lib/harness.mjs';

const SHELL = process.env.ORVIK_SHELL;
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const STAND_INS = path.join(PAGES_DIR, '..', '..', 'stand-ins');
const CASE_TIMEOUT = 60000;
const PANEL = 'https://panel.orvik.example';
const SESSION_COOKIE = 'fennet-session=e2e-s3cret';
const MiB = 1024 * 1024;

const INSTALLER = crypto.randomBytes(5 * MiB + 4321);
const FAILING_INSTALLER = crypto.randomBytes(300 * 1000);
const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

let display;
let server;
let home;
let tmpDir;
let standInLog;
const downloads = [];

before(async () => {
  const serve = (entry, response) => {
    if (entry.method === 'GET' && entry.url.startsWith('/app/fennet-desktop?')) {
      response.setHeader('Set-Cookie', `${SESSION_COOKIE}; Path=/; Secure; HttpOnly`);
      return false;
    }
    if (!entry.url.startsWith('/dl/')) return false;
    downloads.push(entry);
    if (!(entry.headers.cookie ?? '').split('; ').includes(SESSION_COOKIE)) {
      response.writeHead(403).end('no session');
      return true;
    }
    serveDownload(entry.url.split('/')[2], response);
    return true;
  };
  ({display, server, home} = await openEnvironment({
    prefix: 'orvik-e2e-downloads-',
    extraFiles: {'/app/fennet-desktop': path.join(PAGES_DIR, 'fennet-desktop.html')},
    handlers: [serve],
  }));
  tmpDir = path.join(home.root, 'tmp');
  standInLog = path.join(home.root, 'stand-in-log');
  fs.mkdirSync(tmpDir, {mode: 0o700});
  fs.mkdirSync(standInLog);
});

after(closeEnvironment);

// Writes bytes in pieces of 64 KiB, `pause` ms apart; stops when the client goes away.
function writeSlowly(response, bytes, pause) {
  let at = 0;
  let gone = false;
  response.on('close', () => { gone = true; });
  const next = () => {
    if (gone) return;
    if (at >= bytes.length) {
      response.end();
      return;
    }
    const piece = bytes.subarray(at, at + 64 * 1024);
    at += piece.length;
    response.write(piece);
    setTimeout(next, pause);
  };
  next();
}

function serveDownload(kind, response) {
  // What the stand-in cmd answers for the install that follows this download.
  const setCmd = (exit, sleepSeconds) => {
    fs.writeFileSync(path.join(standInLog, 'cmd.exit'), String(exit));
    fs.writeFileSync(path.join(standInLog, 'cmd.sleep'), String(sleepSeconds));
  };
  if (kind === 'ok') {
    setCmd(0, 2);
    response.writeHead(200, {'Content-Type': 'application/octet-stream', 'Content-Length': INSTALLER.length});
    writeSlowly(response, INSTALLER, 0);
  } else if (kind === 'exit3') {
    setCmd(3, 0);
    response.writeHead(200, {'Content-Type': 'application/octet-stream'});
    writeSlowly(response, FAILING_INSTALLER, 0);
  } else if (kind === 'slow') {
    setCmd(0, 0);
    response.writeHead(200, {'Content-Type': 'application/octet-stream', 'Content-Length': 40 * MiB});
    writeSlowly(response, Buffer.alloc(40 * MiB, 7), 20);
  } else {
    response.writeHead(404).end();
  }
}

// What the stand-ins recorded, oldest first: {program, args, files, at (ms since 1970)}.
function standInCalls() {
  return fs.readdirSync(standInLog).filter((name) => name.endsWith('.args')).sort().map((name) => {
    const stem = name.slice(0, -'.args'.length);
    const args = fs.readFileSync(path.join(standInLog, name), 'utf8').split('\0').slice(0, -1);
    const files = fs.readFileSync(path.join(standInLog, `${stem}.files`), 'utf8');
    return {program: stem.slice(stem.indexOf('.') + 1), args, files, at: Number(stem.split('-')[0]) / 1e6};
  });
}

function startShell(name, address, extraEnv = {}) {
  const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'C.UTF-8', TMPDIR: tmpDir,
               PATH: `${STAND_INS}:${process.env.PATH}`, ORVIK_STAND_IN_LOG: standInLog, ...extraEnv};
  const shell = start(SHELL, [address], {env});
  shell.log = path.join(LOG_DIR, `e2e-downloads-${name}.log`);
  shell.stdout.pipe(fs.createWriteStream(shell.log));
  shell.stderr.pipe(fs.createWriteStream(`${shell.log}.stderr`));
  return shell;
}

const reportOf = (kind) =>
  server.waitForReport((report) => report.data.kind === kind, 60000, `the ${kind} page's report`);

describe('the add-on panel', () => {
  let shell;
  let report;
  let replies;
  let appsDir;
  const stateOf = (key) => replies.filter((r) => r.op === 'state' && r.key === key);

  before(async () => {
    appsDir = path.join(home.root, 'apps', 'Orvik Fennet');
    fs.mkdirSync(appsDir, {recursive: true});
    for (const name of ['unins000.exe', 'Uninstall.exe', 'Launcher.exe', 'app.exe']) {
      fs.writeFileSync(path.join(appsDir, name), '');
    }
    const listing = path.join(home.root, 'listing.json');
    fs.writeFileSync(listing, '\ufeff' + JSON.stringify([
      {key: '{F3NN37}', name: 'Orvik Fennet', version: '2.1.0', location: '', icon: '"C:\\Program Files\\Orvik Fennet\\fennet.exe",0'},
      {key: 'orvik-tools', name: 'Tools', version: '', location: 'D:\\Tools', icon: ''},
    ]) + '\r\n');
    const page = `${PANEL}/app/fennet-desktop?size=${INSTALLER.length}&launch=${encodeURIComponent(appsDir)}`;
    shell = startShell('fennet', page, {ORVIK_STAND_IN_POWERSHELL_OUTPUT: listing});
    report = await reportOf('fennet');
    replies = report.data.replies;
    fs.writeFileSync(path.join(LOG_DIR, 'e2e-fennet-replies.json'), JSON.stringify(replies, null, 1));
  });

  after(() => stop(shell));

  test('the page ran to its end', () => {
    assert.deepEqual(report.data.errors, []);
  });

  test('hello: one unasked and one per hello message', () => {
    const hellos = replies.filter((r) => r.op === 'hello');
    assert.equal(hellos.length, 2, JSON.stringify(hellos));
    for (const hello of hellos) assert.deepEqual(hello.keys, ['orvikFennetReply', 'op', 'ok']);
  });

  test('an installer downloaded with the page\'s cookie reaches the installer byte for byte', {timeout: CASE_TIMEOUT}, () => {
    assert.deepEqual(stateOf('ok').map((r) => r.state), ['downloading', 'verifying', 'installing', 'installed']);
    assert.deepEqual(stateOf('ok').at(-1).keys, ['orvikFennetReply', 'op', 'key', 'state', 'path']);
    assert.equal(stateOf('ok').at(-1).path, '');
    const progress = replies.filter((r) => r.op === 'progress' && r.key === 'ok');
    assert.deepEqual(progress.at(-1), {orvikFennetReply: 1, op: 'progress', key: 'ok', received: INSTALLER.length,
                                       total: INSTALLER.length, rate: 0, keys: progress.at(-1).keys,
                                       at: progress.at(-1).at});
    assert.ok(downloads.some((entry) => entry.url === '/dl/ok/Fennet%20Setup.exe?v=2'));
    const file = path.join(tmpDir, 'orvik-fennet', 'FennetSetup.exe');
    const cmd = standInCalls().filter((call) => call.program === 'cmd');
    // It runs under its own name from a folder of its own in the download folder.
    const ran = cmd[0].args[4];
    assert.match(path.relative(path.join(tmpDir, 'orvik-fennet'), ran), /^\.install-\d+-\d+\/FennetSetup\.exe$/);
    assert.deepEqual(cmd[0].args, ['/C', 'start', '', '/wait', ran, '/S']);
    assert.equal(cmd[0].files, `${sha256(INSTALLER)} ${INSTALLER.length} ${ran}\n`);
    assert.equal(fs.existsSync(file), false, 'the installer is deleted after its run');
    assert.equal(fs.existsSync(path.dirname(ran)), false, 'and so is its folder');
    const folder = fs.statSync(path.join(tmpDir, 'orvik-fennet'));
    assert.equal(folder.mode & 0o777, 0o700);
  });

  test('a listing asked while the installer runs is answered before the install ends', () => {
    const during = replies.find((r) => r.op === 'installed' && r.id === 'during');
    assert.ok(during, 'no listing reply');
    assert.ok(during.at < stateOf('ok').at(-1).at, 'the listing waited for the installer');
    assert.deepEqual(during.keys, ['orvikFennetReply', 'op', 'id', 'apps']);
    assert.deepEqual(during.apps, [
      {icon: '"C:\\Program Files\\Orvik Fennet\\fennet.exe",0', key: '{F3NN37}', location: 'C:\\Program Files\\Orvik Fennet',
       name: 'Orvik Fennet', version: '2.1.0'},
      {icon: '', key: 'orvik-tools', location: 'D:\\Tools', name: 'Tools', version: ''},
    ]);
    assert.deepEqual(Object.keys(during.apps[0]), ['icon', 'key', 'location', 'name', 'version']);
    const powershell = standInCalls().filter((call) => call.program === 'powershell');
    assert.equal(powershell.length, 1);
    assert.deepEqual(powershell[0].args.slice(0, 5), ['-NoProfile', '-NonInteractive', '-ExecutionPolicy', 'Bypass', '-Command']);
  });

  test('an installer that exits 3 ends the job failed', () => {
    assert.deepEqual(stateOf('bad').map((r) => [r.state, r.reason]),
                     [['downloading', undefined], ['verifying', undefined], ['installing', undefined],
                      ['failed', 'installer exit 3']]);
    // Without a size from the server or the message, the last progress gives what arrived.
    const last = replies.filter((r) => r.op === 'progress' && r.key === 'bad').at(-1);
    assert.deepEqual([last.received, last.total], [FAILING_INSTALLER.length, FAILING_INSTALLER.length]);
    const cmd = standInCalls().filter((call) => call.program === 'cmd');
    assert.equal(cmd.length, 2);
    assert.match(cmd[1].files, new RegExp(`^${sha256(FAILING_INSTALLER)} ${FAILING_INSTALLER.length} `));
  });

  test('a cancel during a slow download ends it cancelled and deletes the partial file', () => {
    const states = stateOf('slow');
    assert.deepEqual(states.map((r) => r.state), ['downloading', 'cancelled']);
    assert.deepEqual(states.at(-1).keys, ['orvikFennetReply', 'op', 'key', 'state', 'reason']);
    const progress = replies.filter((r) => r.op === 'progress' && r.key === 'slow');
    assert.ok(progress.length >= 1);
    for (const entry of progress) {
      assert.equal(entry.total, 40 * MiB);
      assert.equal(typeof entry.rate, 'number');
    }
    assert.equal(fs.existsSync(path.join(tmpDir, 'orvik-fennet', 'SlowSetup.exe')), false);
    assert.equal(standInCalls().filter((call) => call.program === 'cmd').length, 2);
  });

  test('launch: a folder of the maker starts its program through explorer.exe; another path is refused', () => {
    assert.deepEqual(replies.find((r) => r.op === 'launched' && r.id === 'go'),
                     {orvikFennetReply: 1, op: 'launched', id: 'go', keys: ['orvikFennetReply', 'op', 'id'],
                      at: replies.find((r) => r.op === 'launched' && r.id === 'go').at});
    const refused = replies.find((r) => r.op === 'launched' && r.id === 'no');
    assert.equal(refused.error, 'not a Orvik program');
    const explorer = standInCalls().filter((call) => call.program === 'explorer.exe');
    assert.deepEqual(explorer.map((call) => call.args), [[path.join(appsDir, 'Launcher.exe')]]);
  });
});

describe('self-update', () => {
  test('progress events reach the page, and the shell ends with code 0 about 900 ms after the start',
       {timeout: CASE_TIMEOUT}, async () => {
    const shell = startShell('update', `${PANEL}/app/e2e/self-update`);
    try {
      const streamed = await reportOf('update');
      const file = path.join(tmpDir, 'orvik-update', 'OrvikSetup.exe');
      assert.deepEqual(streamed.data.errors, []);
      assert.equal(streamed.data.path, file);
      assert.deepEqual(streamed.data.counts, [1000, 2000, 3000]);
      assert.deepEqual(streamed.data.events, [
        {received: 1000, total: 3000, percent: 33},
        {received: 2000, total: 3000, percent: 67},
        {received: 3000, total: 3000, percent: 100},
      ]);
      const installed = await reportOf('update-installed');
      assert.deepEqual(installed.data.installed, {outcome: 'resolved', value: file});
      const {code, signal} = await shell.exited;
      const exitedAt = Date.now();
      assert.deepEqual({code, signal}, {code: 0, signal: null});
      const cmd = standInCalls().filter((call) => call.program === 'cmd' && call.args.includes('/UPDATE'));
      assert.equal(cmd.length, 1);
      assert.deepEqual(cmd[0].args, ['/C', 'start', '', file, '/S', '/UPDATE', '/R']);
      const expected = Buffer.alloc(3000);
      for (let i = 0; i < 3000; i++) expected[i] = i & 0xff;
      assert.equal(cmd[0].files, `${sha256(expected)} 3000 ${file}\n`);
      const delay = exitedAt - cmd[0].at;
      assert.ok(delay > 700 && delay < 3000, `exited ${delay} ms after the installer's start`);
      assert.equal(fs.readFileSync(file).length, 3000, 'the self-update file stays');
    } finally {
      await stop(shell);
    }
  });
});
