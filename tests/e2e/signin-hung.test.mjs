// End to end: the shared sign-in with a Secret Service that hangs (gnome-keyring of this run stopped with
// SIGSTOP). Every credential-store call gives up after 5 s; the window, its other commands and the
// command-line modes go on. In a file of its own: it waits out the limit several times.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {closeEnvironment, openEnvironment, PAGES_DIR, run, start, stop, stopAll} from './lib/harness.mjs';
import {startKeyring} from './lib/keyring.mjs';

const SHELL = process.env.ORVIK_SHELL;
const BUILD_DIR = SHELL ? path.resolve(path.dirname(SHELL), '..', '..') : '';
const RECORD_TOOL = path.join(BUILD_DIR, 'tests', 'signin_shell', 'record_tool');
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const CASE_TIMEOUT = 60000;
const LIMIT_MS = 5000;
const PANEL = 'https://panel.orvik.example';
const START_PAGE = '/app/e2e/signin-hung?run=1';
const RECORD = JSON.stringify({v: 1, user_id: 'user-42', refresh_token: 'refresh-token-0123456789', updated_at: 1});

let display;
let server;
let home;
let keyringPid = 0;
let stopped = false;

function shellEnv(extra = {}) {
  return {...process.env, ...home.env, DISPLAY: display.display, ORVIK_SIGNIN_DIR: path.join(home.root, 'signin'),
          NO_AT_BRIDGE: '1', ...extra};
}

async function recordTool(...args) {
  return run(RECORD_TOOL, args, {env: shellEnv()});
}

before(async () => {
  ({display, server, home} = await openEnvironment({prefix: 'orvik-e2e-signin-hung-'}));
  await startKeyring(home);
  // The daemon that owns the service's name on this run's session bus.
  const owner = await run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
                                    '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID',
                                    'org.freedesktop.secrets']);
  keyringPid = Number(/\(uint32 (\d+),\)/.exec(owner.stdout)?.[1] ?? 0);
  assert.ok(keyringPid > 0, `no owner of org.freedesktop.secrets: ${owner.stdout}${owner.stderr}`);
  const put = await recordTool('put', RECORD);
  assert.equal(put.code, 0, put.stderr);
  process.kill(keyringPid, 'SIGSTOP');
  stopped = true;
});

after(async () => {
  await stopAll();
  if (stopped) process.kill(keyringPid, 'SIGCONT');
  await closeEnvironment();
});

describe('a stopped keyring daemon', () => {
  test('the start-up hand-off gives up within the limit; in the window the state command does too, and ' +
       'another command answers at once meanwhile', {timeout: CASE_TIMEOUT}, async () => {
    const extraFiles = {'/app/e2e/signin-hung': path.join(PAGES_DIR, 'signin-hung.html')};
    Object.assign(server.extraFiles, extraFiles);
    const started = performance.now();
    const shell = start(SHELL, [PANEL + START_PAGE], {env: shellEnv()});
    shell.exited.then(() => fs.writeFileSync(path.join(LOG_DIR, 'e2e-signin-hung.log'), shell.output));
    try {
      const request = await server.waitForRequest((entry) => entry.url === START_PAGE, 20000, 'the start page');
      const waited = request.time - started;
      assert.ok(waited < LIMIT_MS + 1000, `the start page was requested ${Math.round(waited)} ms after the start`);
      assert.match(shell.output, /^\[orvik-signin\] start: own sign-in \(no-vault\)$/m);

      const report = await server.waitForReport((entry) => entry.data.kind === 'signin-hung', 20000, 'the page report');
      const {name, state} = report.data;
      assert.equal(name.outcome, 'resolved', JSON.stringify(name));
      assert.ok(name.ms < 500, `app_name took ${Math.round(name.ms)} ms`);
      assert.ok(state.ms < LIMIT_MS + 1000, `orvik_signin_state took ${Math.round(state.ms)} ms`);
      assert.deepEqual({outcome: state.outcome, value: state.value}, {outcome: 'resolved', value: {signed_in: false}});
    } finally {
      await stop(shell);
    }
  });

  test('the command-line modes end within the limit plus a second, with their failure lines', {timeout: CASE_TIMEOUT},
       async () => {
    const cases = [
      {args: ['--orvik-signin-state'], expected: {code: 0, stdout: 'shared sign-in: signed out\n', stderr: ''}},
      {args: ['--orvik-signout'], expected: {code: 2, stdout: '', stderr: 'shared sign-in: sign-out failed (no-vault)\n'}},
    ];
    for (const {args, expected} of cases) {
      const started = performance.now();
      const result = await run(SHELL, args, {env: shellEnv(), timeout: 60000});
      const took = performance.now() - started;
      assert.deepEqual(result, expected, args.join(' '));
      assert.ok(took < LIMIT_MS + 1000, `${args.join(' ')} took ${Math.round(took)} ms`);
    }
  });

  test('once the daemon goes on, the record is there as before', {timeout: CASE_TIMEOUT}, async () => {
    process.kill(keyringPid, 'SIGCONT');
    stopped = false;
    const got = await recordTool('get');
    assert.deepEqual(got, {code: 0, stdout: RECORD, stderr: ''});
  });
});
