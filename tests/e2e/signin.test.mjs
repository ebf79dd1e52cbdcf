// End-to-end tests of the shared sign-in: the real shell in the real engine, a real Secret Service
// (gnome-keyring in this run's D-Bus session) and the local HTTPS stand-in of the sign-in service.
// Run by run-e2e.sh inside tests/env/testenv and dbus-run-session.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {closeEnvironment, openEnvironment, PAGES_DIR, poll, run, sleep, start, stop, windowsOf}
    from './lib/harness.mjs';
import {startKeyring} from './lib/keyring.mjs';

const SHELL = process.env.ORVIK_SHELL;
const BUILD_DIR = SHELL ? path.resolve(path.dirname(SHELL), '..', '..') : '';
const RECORD_TOOL = path.join(BUILD_DIR, 'tests', 'signin_shell', 'record_tool');
const LOCK_CONTENDER = path.join(BUILD_DIR, 'tests', 'signin_lock', 'lock_contender');
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const CASE_TIMEOUT = 60000;

const PANEL = 'https://panel.orvik.example';
const PANEL_ADDRESS = `${PANEL}/app/ovel-dwell-pa?standalone=1&sv=1.2.0.3`;
// Each shell of a test opens the sign-in page under a run name of its own.
const startPath = (run) => `/app/e2e/signin?run=${run}`;
const startOf = (run) => `${PANEL}${startPath(run)}`;
const USER_AGENT = 'OrvikDesktop-Signin/0.1.0';
const SIGNED_OUT_ELSEWHERE =
    "[orvik-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall\n";
const BAD_BUS = 'unix:path=/nonexistent/bus';

let display;
let server;
let home;
let signinDir;
// Every token, ticket and refresh token that took part; none may ever be printed.
const secrets = new Set();
// Every output of the shell and of the command-line modes, for the leak check.
const outputs = [];

// The sign-in service's endpoints on the stand-in server. `status` overrides the reply of a path;
// `refreshReply` replaces the body of a renewal.
const service = {
  status: {},
  refreshReply: null,
  counter: 0,
  fresh(kind) {
    const value = `${kind}-${++this.counter}-${crypto.randomBytes(8).toString('hex')}`;
    secrets.add(value);
    return value;
  },
  serve(entry, response) {
    const pathname = entry.url.split('?')[0];
    const json = (value) => {
      response.writeHead(200, {'Content-Type': 'application/json'}).end(JSON.stringify(value));
      return true;
    };
    if (entry.method === 'POST' && pathname.startsWith('/api/')) {
      const status = this.status[pathname];
      if (status) {
        response.writeHead(status, {'Content-Type': 'application/json'}).end('{}');
        return true;
      }
      switch (pathname) {
        case '/api/sso/ticket': return json({ticket: this.fresh('ticket')});
        case '/api/sso/client-session':
          return json({user: {id: 'user-42'}, token: this.fresh('token'), refreshToken: this.fresh('refresh')});
        case '/api/auth/refresh':
          return json(this.refreshReply ?? {token: this.fresh('access'), refreshToken: this.fresh('refresh')});
        case '/api/auth/logout': return json({});
        default: return false;
      }
    }
    if (entry.method === 'GET' && pathname === '/api/sso/session') {
      const next = new URL(entry.url, PANEL).searchParams.get('next');
      const session = this.fresh('session');
      response.writeHead(302, {Location: next, 'Set-Cookie': `panel_session=${session}; Path=/; Secure; HttpOnly`});
      response.end();
      return true;
    }
    return false;
  },
  reset() {
    this.status = {};
    this.refreshReply = null;
  },
};

// By run name: the calls the sign-in page makes on each of its loads, in order, and how often it
// has loaded.
const plans = new Map();
const loads = new Map();
const plan = (run, ...calls) => plans.set(run, calls);

before(async () => {
  assert.ok(fs.existsSync(RECORD_TOOL), `the record tool must be built (${RECORD_TOOL})`);
  const extraFiles = {[new URL(PANEL_ADDRESS).pathname]: path.join(PAGES_DIR, 'signin.html')};
  const serveService = (entry, response) => service.serve(entry, response);
  const servePlans = (entry, response) => {
    if (entry.method === 'POST' && entry.url.startsWith('/e2e/signin-plan')) {
      const run = new URL(entry.url, PANEL).searchParams.get('run') ?? '';
      const load = (loads.get(run) ?? 0) + 1;
      loads.set(run, load);
      response.writeHead(200, {'Content-Type': 'application/json'})
        .end(JSON.stringify({load, calls: plans.get(run)?.[load - 1] ?? []}));
      return true;
    }
    // The start page leaves a cookie of "the old session" behind.
    if (entry.method === 'GET' && entry.url.startsWith('/app/e2e/signin?')) {
      response.setHeader('Set-Cookie', 'e2e_old=from-the-start-page; Path=/; Secure; HttpOnly');
    }
    return false;
  };
  ({display, server, home} = await openEnvironment({prefix: 'orvik-e2e-signin-', extraFiles,
                                                     handlers: [serveService, servePlans]}));
  signinDir = path.join(home.root, 'signin');
  await startKeyring(home);
});

after(closeEnvironment);

function shellEnv(extra = {}) {
  return {...process.env, ...home.env, DISPLAY: display.display, ORVIK_SIGNIN_DIR: signinDir, ...extra};
}

function startShell(run, {env = {}} = {}) {
  const shell = start(SHELL, [startOf(run)], {env: shellEnv({NO_AT_BRIDGE: '1', ...env})});
  shell.stderrText = '';
  shell.stderr.on('data', (data) => { shell.stderrText += data; });
  // The sign-in log: the lines of stderr with its prefix (GTK may add warnings of its own).
  Object.defineProperty(shell, 'signinLog', {
    get: () => shell.stderrText.split('\n').filter((line) => line.startsWith('[orvik-signin] '))
      .map((line) => `${line}\n`).join(''),
  });
  outputs.push(shell);
  shell.log = path.join(LOG_DIR, `e2e-signin-${run}.log`);
  shell.exited.then(() => fs.writeFileSync(shell.log, shell.output));
  return shell;
}

async function runMode(args, env = {}) {
  const result = await run(SHELL, args, {env: shellEnv(env), timeout: 20000});
  outputs.push({output: result.stdout + result.stderr});
  return result;
}

const record = {
  async get() {
    const result = await run(RECORD_TOOL, ['get'], {env: shellEnv()});
    assert.ok(result.code === 0 || result.code === 1, `record tool failed: ${result.stderr}`);
    return result.code === 0 ? result.stdout : null;
  },
  async put(text) {
    const result = await run(RECORD_TOOL, ['put', text], {env: shellEnv()});
    assert.equal(result.code, 0, result.stderr);
  },
  async remove() {
    const result = await run(RECORD_TOOL, ['delete'], {env: shellEnv()});
    assert.equal(result.code, 0, result.stderr);
  },
};

const validRecord = (refresh) => JSON.stringify({v: 1, user_id: 'user-42', refresh_token: refresh, updated_at: 1});

async function storeValidRecord() {
  const refresh = service.fresh('refresh');
  await record.put(validRecord(refresh));
  return refresh;
}

const signinReport = (run, load) =>
  server.waitForReport((report) => report.data.kind === 'signin' && report.data.page.endsWith(`run=${run}`) &&
                       report.data.load === load, 20000, `load ${load} of the sign-in page of run ${run}`);
const panelReport = () =>
  server.waitForReport((report) => report.data.kind === 'signin' && report.data.href === PANEL_ADDRESS, 20000,
                       'the panel page');

const since = (time) => (entry) => entry.time > time;
const apiRequests = (from, pathname) => server.requests.filter((entry) =>
  entry.time > from && entry.method === 'POST' && entry.url === pathname);

const countOf = (text, part) => text.split(part).length - 1;

// Takes the device lock from a process of its own and holds it until stopped.
// Its end leaves the lock file behind, fresh for 20 s: it goes with the holder.
async function holdLock() {
  const holder = start(LOCK_CONTENDER, ['hold', signinDir]);
  await poll(() => holder.output.includes('held\n'), {timeoutMs: 5000, what: 'the lock holder'});
  return {
    async release() {
      await stop(holder);
      fs.rmSync(path.join(signinDir, 'device.lock'), {force: true});
    },
  };
}

const resolved = (value) => ({outcome: 'resolved', value});

describe('commands from the panel page', () => {
  test('mint, then share with a ticket: the service sees the exact requests and the record lands in the vault',
       {timeout: CASE_TIMEOUT}, async () => {
    await record.remove();
    const from = performance.now();
    const handedTicket = 'handed-over-ticket-0123456789';
    secrets.add('panel-access-1');
    secrets.add(handedTicket);
    plan('mint', [
      {name: 'orvik_signin_state', args: {}},
      {name: 'orvik_signin_mint', args: {access: ' panel-access-1 '}},
      {name: 'orvik_signin_state', args: {}},
      {name: 'orvik_signin_share', args: {ticket: handedTicket}},
    ]);
    const shell = startShell('mint');
    const report = await signinReport('mint', 1);
    assert.deepEqual(report.data.results, [
      resolved({signed_in: false}), resolved(true), resolved({signed_in: true}), resolved(true),
    ]);

    const [ticketRequest] = apiRequests(from, '/api/sso/ticket');
    // Sent untrimmed (the parser here drops the trailing space; the wire test sees it).
    assert.equal(ticketRequest.headers.authorization, 'Bearer  panel-access-1');
    assert.equal(ticketRequest.headers['user-agent'], USER_AGENT);
    assert.match(ticketRequest.headers['content-type'], /^application\/json/);
    assert.equal(ticketRequest.body, '{"panel":"vesk-desktop"}');
    const sessions = apiRequests(from, '/api/sso/client-session');
    assert.equal(sessions.length, 2);
    assert.match(sessions[0].body, /^\{"ticket":"ticket-\d+-[0-9a-f]+"\}$/);
    assert.equal(sessions[1].body, JSON.stringify({ticket: handedTicket}));
    for (const request of sessions) assert.equal(request.headers.authorization, undefined);

    const stored = JSON.parse(await record.get());
    assert.equal(stored.v, 1);
    assert.equal(stored.user_id, 'user-42');
    assert.match(stored.refresh_token, /^refresh-\d+-[0-9a-f]+$/);
    assert.equal(shell.signinLog, '[orvik-signin] start: own sign-in (no-record)\n' +
                 '[orvik-signin] mint: shared record written\n[orvik-signin] adopt: shared record written\n');
    await stop(shell);
  });
});

describe('start-up hand-off and sign-out from another process', () => {
  let shell;
  after(() => stop(shell));

  test('a second start signs in through the hand-off address; the page global keeps the start address',
       {timeout: CASE_TIMEOUT}, async () => {
    const refresh = await storeValidRecord();
    const from = performance.now();
    shell = startShell('handoff');
    const report = await signinReport('handoff', 1);
    assert.equal(report.data.first.panelUrl, startOf('handoff'));
    assert.equal(report.data.href, startOf('handoff'));

    const [renewal] = apiRequests(from, '/api/auth/refresh');
    assert.equal(renewal.body, JSON.stringify({refreshToken: refresh}));
    const [ticketRequest] = apiRequests(from, '/api/sso/ticket');
    assert.match(ticketRequest.headers.authorization, /^Bearer access-\d+-[0-9a-f]+$/);
    const handoff = server.requests.find((entry) => entry.time > from && entry.url.startsWith('/api/sso/session'));
    assert.equal(handoff.method, 'GET');
    assert.match(handoff.url,
                 /^\/api\/sso\/session\?ticket=ticket-\d+-[0-9a-f]+&next=%2Fapp%2Fe2e%2Fsignin%3Frun%3Dhandoff$/);
    const page = server.requests.find((entry) => entry.time > handoff.time && entry.url === startPath('handoff'));
    assert.match(page.headers.cookie ?? '', /panel_session=session-/);
    assert.equal(shell.signinLog, '[orvik-signin] start: shared session \u2192 ticket hand-off\n');
    // The vault holds the renewed record.
    const stored = JSON.parse(await record.get());
    assert.notEqual(stored.refresh_token, refresh);
  });

  test('--orvik-signout elsewhere: within 1.5 s the shell logs, forgets its cookies and loads the start address',
       {timeout: CASE_TIMEOUT}, async () => {
    const current = JSON.parse(await record.get()).refresh_token;
    const from = performance.now();
    const mode = await runMode(['--orvik-signout']);
    assert.deepEqual(mode, {code: 0, stdout: 'shared sign-in: signed out (record removed)\n', stderr: ''});
    const [logout] = apiRequests(from, '/api/auth/logout');
    assert.equal(logout.body, JSON.stringify({everywhere: true, refreshToken: current}));
    const ended = performance.now();
    await poll(() => shell.output.includes(SIGNED_OUT_ELSEWHERE), {timeoutMs: 3000, intervalMs: 10,
                                                                    what: 'the watcher\'s line'});
    // Within one watcher step (1.5 s), with a little room for a busy machine.
    assert.ok(performance.now() - ended < 1900, `logged after ${performance.now() - ended} ms`);
    const reload = await server.waitForRequest(
        (entry) => entry.time > ended && entry.url === startPath('handoff'), 5000, 'the start page again');
    // The clear was done before the navigation: its first request carries no cookie of the old session.
    assert.equal(reload.headers.cookie, undefined);
    assert.equal(shell.signinLog, '[orvik-signin] start: shared session \u2192 ticket hand-off\n' + SIGNED_OUT_ELSEWHERE);
    assert.equal(await record.get(), null);
  });
});

describe('forget commands and the watcher of this shell', () => {
  test('orvik_signin_forget is noticed by the own watcher; orvik_signin_forget_here is not',
       {timeout: CASE_TIMEOUT}, async () => {
    await record.remove();
    plan('forget', [{name: 'orvik_signin_forget', args: {}}], [{name: 'orvik_signin_forget_here', args: {}}]);
    const shell = startShell('forget');
    const first = await signinReport('forget', 1);
    assert.deepEqual(first.data.results, [resolved(false)]);
    // The watcher reacts and loads the start address; its first request carries no old cookie.
    const reload = await server.waitForRequest(
        (entry) => entry.time > first.time && entry.url === startPath('forget'), 5000, 'the start page again');
    assert.ok(reload.time - first.time < 2500, `reloaded after ${reload.time - first.time} ms`);
    assert.equal(reload.headers.cookie, undefined);
    // There forget_here answers false and loads the panel address, cleared first.
    const third = await panelReport();
    assert.ok(third.time > reload.time);
    const panelLoad = server.requests.findLast((entry) => PANEL + entry.url === PANEL_ADDRESS);
    assert.equal(panelLoad.headers.cookie, undefined);
    // Two watcher steps later the shell has not reacted to its own forget_here.
    await sleep(3200);
    assert.equal(shell.signinLog, '[orvik-signin] start: own sign-in (no-record)\n' +
                 '[orvik-signin] forget: no record\n' + SIGNED_OUT_ELSEWHERE +
                 '[orvik-signin] forget: no record\n[orvik-signin] forget: this app clears its cookies now\n');
    await stop(shell);
  });
});

describe('the focus hook', () => {
  test('a focus gain of the main window checks at once, between two watcher steps', {timeout: CASE_TIMEOUT}, async () => {
    await record.remove();
    const shell = startShell('focus');
    try {
      await signinReport('focus', 1);
      const env = {...process.env, DISPLAY: display.display};
      const [id] = await poll(async () => {
        const found = await windowsOf(shell.pid, display.display);
        return found.length > 0 ? found : null;
      }, {what: 'the main window'});
      const stampFile = path.join(signinDir, 'signed-out-at');
      let stamp = Date.now() + 1000000;
      // One watcher reaction gives the phase of its steps.
      fs.writeFileSync(stampFile, String(++stamp));
      const written = performance.now();
      const watched = await server.waitForRequest(
          (entry) => entry.time > written && entry.url === startPath('focus'), 3000, 'the watcher\'s reload');
      await run('xdotool', ['windowminimize', '--sync', id], {env});
      await sleep(Math.max(0, watched.time + 300 - performance.now()));
      fs.writeFileSync(stampFile, String(++stamp));
      const focused = performance.now();
      await run('xdotool', ['windowactivate', '--sync', id], {env});
      const reload = await server.waitForRequest(
          (entry) => entry.time > focused && entry.url === startPath('focus'), 3000, 'the focus hook\'s reload');
      // The watcher's next step comes 1.5 s after its last.
      assert.ok(reload.time - watched.time < 1200,
                `reloaded ${reload.time - watched.time} ms after the watcher's step`);
      assert.equal(countOf(shell.signinLog, SIGNED_OUT_ELSEWHERE), 2);
    } finally {
      await stop(shell);
    }
  });
});

describe('start-up outcomes', () => {
  const cases = [
    {name: 'no record', code: 'no-record', setUp: () => record.remove(), after: null, requests: 0},
    {name: 'a record that breaks the rules', code: 'no-record', requests: 0,
     setUp: () => record.put('{"v":2,"user_id":"user-42","refresh_token":"refresh-token-0123456789"}'),
     after: '{"v":2,"user_id":"user-42","refresh_token":"refresh-token-0123456789"}'},
    {name: 'the lock held by another process', code: 'busy', requests: 0, holdLock: true, after: 'same'},
    {name: 'refused at renewal', code: 'refused', status: {'/api/auth/refresh': 401}, requests: 1, after: null},
    {name: 'offline at renewal', code: 'offline', status: {'/api/auth/refresh': 500}, requests: 1, after: 'same'},
    {name: 'refused at the ticket', code: 'refused', status: {'/api/sso/ticket': 403}, requests: 2, after: null},
    {name: 'offline at the ticket', code: 'offline', status: {'/api/sso/ticket': 503}, requests: 2, after: 'renewed'},
    {name: 'a renewed record that breaks the rules', code: 'no-vault', refreshReply: {token: 'a', refreshToken: ''},
     requests: 1, after: 'same'},
  ];
  for (const c of cases) {
    test(`${c.name}: one line "start: own sign-in (${c.code})", the start address, the vault as it should be`,
         {timeout: CASE_TIMEOUT}, async () => {
      service.reset();
      let stored = null;
      if (c.setUp) {
        await c.setUp();
      } else {
        await storeValidRecord();
      }
      stored = await record.get();
      Object.assign(service.status, c.status ?? {});
      service.refreshReply = c.refreshReply ?? null;
      const holder = c.holdLock ? await holdLock() : null;
      const from = performance.now();
      const run = `start-${cases.indexOf(c)}`;
      const shell = startShell(run);
      try {
        const report = await signinReport(run, 1);
        assert.equal(report.data.href, startOf(run));
        assert.equal(shell.signinLog, `[orvik-signin] start: own sign-in (${c.code})\n`);
        const sent = server.requests.filter((entry) => entry.time > from && entry.url.startsWith('/api/'));
        assert.equal(sent.length, c.requests, sent.map((entry) => entry.url).join(' '));
        const now = await record.get();
        if (c.after === 'same') assert.equal(now, stored);
        else if (c.after === 'renewed') {
          assert.notEqual(now, stored);
          assert.equal(JSON.parse(now).user_id, 'user-42');
        } else assert.equal(now, c.after);
      } finally {
        await stop(shell);
        await holder?.release();
        service.reset();
      }
    });
  }
});

describe('command-line modes', () => {
  const stateLine = (state) => ({code: 0, stdout: `shared sign-in: ${state}\n`, stderr: ''});
  const signoutLine = (what) => ({code: 0, stdout: `shared sign-in: signed out (${what})\n`, stderr: ''});
  const failedLine = (code) => ({code: 2, stdout: '', stderr: `shared sign-in: sign-out failed (${code})\n`});

  test('the state mode in every state', {timeout: CASE_TIMEOUT}, async () => {
    await record.remove();
    assert.deepEqual(await runMode(['--orvik-signin-state']), stateLine('signed out'));
    await storeValidRecord();
    assert.deepEqual(await runMode(['--orvik-signin-state']), stateLine('signed in'));
    // The state switch wins wherever it stands; shared sign-in switched off does not matter.
    assert.deepEqual(await runMode(['--orvik-signout', '--orvik-signin-state'], {ORVIK_SHARED_SIGNIN: '0'}),
                     stateLine('signed in'));
    assert.notEqual(await record.get(), null);
    await record.put('{"v":1,"user_id":"user 42","refresh_token":"refresh-token-0123456789"}');
    assert.deepEqual(await runMode(['--orvik-signin-state']), stateLine('signed out'));
    await record.put('not json');
    assert.deepEqual(await runMode(['--orvik-signin-state']), stateLine('signed out'));
    assert.deepEqual(await runMode(['--orvik-signin-state'], {DBUS_SESSION_BUS_ADDRESS: BAD_BUS}),
                     stateLine('signed out'));
  });

  test('the sign-out mode in every state', {timeout: CASE_TIMEOUT}, async () => {
    const refresh = await storeValidRecord();
    const from = performance.now();
    assert.deepEqual(await runMode([PANEL_ADDRESS, '--orvik-signout'], {ORVIK_SHARED_SIGNIN: '0'}),
                     signoutLine('record removed'));
    assert.equal(apiRequests(from, '/api/auth/logout')[0].body, JSON.stringify({everywhere: true, refreshToken: refresh}));
    const stamp = Number(fs.readFileSync(path.join(signinDir, 'signed-out-at'), 'utf8'));
    assert.deepEqual(await runMode(['--orvik-signout']), signoutLine('no record'));
    assert.ok(Number(fs.readFileSync(path.join(signinDir, 'signed-out-at'), 'utf8')) > stamp);
    assert.deepEqual(await runMode(['--orvik-signout'], {DBUS_SESSION_BUS_ADDRESS: BAD_BUS}), failedLine('no-vault'));

    const kept = validRecord(service.fresh('refresh'));
    await record.put(kept);
    const holder = await holdLock();
    try {
      const started = performance.now();
      assert.deepEqual(await runMode(['--orvik-signout']), failedLine('busy'));
      assert.ok(performance.now() - started >= 3000);
    } finally {
      await holder?.release();
    }
    assert.equal(await record.get(), kept);
  });
});

describe('the sign-in folder', () => {
  // FNV-1a 64 of the text's UTF-8 bytes, low 32 bits as 8 hex digits: the default folder's name.
  const homeHash = (text) => {
    let hash = 0xcbf29ce484222325n;
    for (const byte of Buffer.from(text, 'utf8')) hash = ((hash ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
    return (hash & 0xffffffffn).toString(16).padStart(8, '0');
  };

  test('one the user names is used as it is, though everyone may write to it and another user owns it: ' +
       'mint, the watcher and the sign-out work there', {timeout: CASE_TIMEOUT}, async () => {
    await record.remove();
    const named = path.join(home.root, 'named-signin');
    fs.mkdirSync(named);
    fs.chmodSync(named, 0o1777);
    fs.chownSync(named, 65534, 65534);
    secrets.add('panel-access-named');
    plan('named', [{name: 'orvik_signin_mint', args: {access: 'panel-access-named'}}]);
    const shell = startShell('named', {env: {ORVIK_SIGNIN_DIR: named}});
    try {
      const report = await signinReport('named', 1);
      assert.deepEqual(report.data.results, [resolved(true)]);
      // A sign-out made elsewhere, seen by the watcher in that folder.
      fs.writeFileSync(path.join(named, 'signed-out-at'), String(Date.now() + 1000000));
      await poll(() => shell.output.includes(SIGNED_OUT_ELSEWHERE), {timeoutMs: 3000, what: 'the watcher\'s line'});
      assert.equal(shell.signinLog, '[orvik-signin] start: own sign-in (no-record)\n' +
                   '[orvik-signin] mint: shared record written\n' + SIGNED_OUT_ELSEWHERE);
    } finally {
      await stop(shell);
    }
    const stamp = Number(fs.readFileSync(path.join(named, 'signed-out-at'), 'utf8'));
    assert.deepEqual(await runMode(['--orvik-signout'], {ORVIK_SIGNIN_DIR: named}),
                     {code: 0, stdout: 'shared sign-in: signed out (record removed)\n', stderr: ''});
    assert.ok(Number(fs.readFileSync(path.join(named, 'signed-out-at'), 'utf8')) > stamp);
    assert.equal(await record.get(), null);
  });

  test('a default one that others can write to is refused, and the log says why', {timeout: CASE_TIMEOUT}, async () => {
    const temp = path.join(home.root, 'shared-temp');
    const folder = path.join(temp, `orvik-signin-${homeHash(home.env.HOME)}`);
    fs.mkdirSync(folder, {recursive: true});
    fs.chmodSync(folder, 0o777);
    const env = {ORVIK_SIGNIN_DIR: '', XDG_RUNTIME_DIR: '', TMPDIR: temp};
    assert.deepEqual(await runMode(['--orvik-signout'], env), {
      code: 2, stdout: '',
      stderr: `[orvik-signin] sign-in folder refused: ${folder}: writable by other users\n` +
              'shared sign-in: sign-out failed (busy)\n',
    });
    assert.deepEqual(fs.readdirSync(folder), []);
  });
});

test('no token, ticket or refresh token ever appears in the output', {timeout: CASE_TIMEOUT}, () => {
  assert.ok(secrets.size > 10);
  for (const {output} of outputs) {
    for (const secret of secrets) assert.ok(!output.includes(secret), `output holds ${secret}: ${output}`);
  }
});
