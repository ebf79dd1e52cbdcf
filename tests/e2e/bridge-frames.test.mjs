// End-to-end tests of the speech bridge's trust rule in the real engine: frames of other origins inside the
// panel page post the panel's speech messages to it; only a frame on the maker's domain is answered and
// heard, and the answer goes to that frame with its own origin as the target. The init script and the relay
// to native code run in the top frame only, so the frames themselves carry no bridge and reach no native code.
// Run by run-e2e.sh inside tests/env/testenv and dbus-run-session.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {closeEnvironment, openEnvironment, poll, sleep, start} from './lib/harness.mjs';

const SHELL = process.env.ORVIK_SHELL;
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const CASE_TIMEOUT = 60000;
const PANEL = 'https://panel.orvik.example';
const TRUSTED = 'https://sub.orvik.example';
const UNTRUSTED = ['https://evilorvik.example', 'https://orvik.example.evil.example', 'https://evil.example'];

let display;
let server;
let home;

before(async () => {
  ({display, server, home} = await openEnvironment({prefix: 'orvik-e2e-bridge-frames-'}));
});

after(closeEnvironment);

// Stand-ins first on PATH: a "which" that finds programs in their folder only, and a recording "spd-say".
function standIns() {
  const dir = path.join(home.root, 'bin');
  fs.mkdirSync(dir);
  const record = path.join(dir, 'record');
  const recording = (program) => `#!/bin/sh\nprintf '%s\\037' ${program} "$@" "$(printf '\\036')" >> '${record}'\n`;
  fs.writeFileSync(path.join(dir, 'which'), `${recording('which')}[ -x '${dir}/'"$1" ] && exit 0\nexit 1\n`,
                   {mode: 0o755});
  fs.writeFileSync(path.join(dir, 'spd-say'), `${recording('spd-say')}exit 0\n`, {mode: 0o755});
  const runs = () => {
    const text = fs.existsSync(record) ? fs.readFileSync(record, 'utf8') : '';
    return text.split('\x1e\x1f').filter(Boolean).map((fields) => fields.split('\x1f').slice(0, -1));
  };
  return {dir, runs};
}

test('only a frame on the maker\'s domain gets a pong and is spoken', {timeout: CASE_TIMEOUT}, async () => {
  const bin = standIns();
  const page = `/app/e2e/speech-frames?frames=${[TRUSTED, ...UNTRUSTED].join(',')}`;
  const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'C.UTF-8',
               PATH: `${bin.dir}:${process.env.PATH}`};
  const shell = start(SHELL, [`${PANEL}${page}`], {env});
  shell.stdout.pipe(fs.createWriteStream(path.join(LOG_DIR, 'e2e-bridge-frames.log')));
  shell.stderr.pipe(fs.createWriteStream(path.join(LOG_DIR, 'e2e-bridge-frames.log.stderr')));

  const panel = await server.waitForReport((report) => report.data.kind === 'speech-frames', 30000,
                                           'the panel page\'s report');
  assert.deepEqual(panel.data.pongs, [{origin: PANEL}]);
  assert.deepEqual(panel.data.relay, {id: 987654321, ok: false, error: 'Command e2e_relay_probe not found'},
                   'the top frame\'s relay answers');
  const frames = {};
  for (const origin of [TRUSTED, ...UNTRUSTED]) {
    const host = new URL(origin).host;
    const report = await server.waitForReport((entry) => entry.data.kind === 'speech-frame' && entry.host === host,
                                              30000, `the frame report of ${host}`);
    frames[origin] = report.data;
  }
  for (const [origin, data] of Object.entries(frames)) {
    assert.equal(data.desktop, false, `${origin}: the bridge runs in the top frame only`);
    assert.equal(data.guard, false, origin);
    assert.equal(data.relay, null, `${origin}: the relay runs in the top frame only`);
    assert.deepEqual(data.pongs, origin === TRUSTED ? [{origin: PANEL}] : [], origin);
  }
  const speech = await poll(() => {
    const found = bin.runs().filter((run) => run[0] === 'spd-say' && run[1] !== '-C');
    return found.length >= 1 ? found : null;
  }, {timeoutMs: 10000, what: 'the speech run'});
  await sleep(1000);
  assert.deepEqual(bin.runs().filter((run) => run[0] === 'spd-say' && run[1] !== '-C'),
                   [['spd-say', '-r', '0', '-l', 'fa', '--', 'from sub.orvik.example']], JSON.stringify(speech));
});
