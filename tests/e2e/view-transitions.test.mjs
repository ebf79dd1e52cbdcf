// End to end: view transitions in the real engine. With the engine's DMA-BUF renderer or compositing turned
// off (the shell turns both off unless told otherwise), a view transition ends the engine's process: the shell
// then offers no view transitions, and pages take their path for browsers without them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {makeHome, sleep, start, StandInServer, startDisplay, stop, stopAll} from './lib/harness.mjs';

const SHELL = process.env.ORVIK_SHELL;
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const CASE_TIMEOUT = 60000;
const START = 'https://panel.orvik.example/app/e2e/view-transition?who=main';

let display;
let server;

before(async () => {
  assert.ok(SHELL && fs.existsSync(SHELL), `ORVIK_SHELL must name the built shell (got ${SHELL})`);
  display = await startDisplay();
  server = new StandInServer({cert: process.env.TESTENV_CERT, key: process.env.TESTENV_KEY});
  await server.listen();
});

after(async () => {
  await stopAll();
  if (server) {
    fs.writeFileSync(path.join(LOG_DIR, 'e2e-view-transitions-reports.json'),
                     JSON.stringify(server.reports.map(({data}) => data), null, 1));
  }
  server?.close();
});

// What the main window and the further window report, step by step, and how the shell ended if it did.
async function runShell(name, variables) {
  const home = makeHome(`orvik-e2e-vt-${name}-`);
  const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'C.UTF-8'};
  delete env.WEBKIT_DISABLE_DMABUF_RENDERER;
  delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  Object.assign(env, variables);
  const first = server.reports.length;
  const shell = start(SHELL, [START], {env});
  const log = path.join(LOG_DIR, `e2e-view-transitions-${name}.log`);
  shell.stdout.pipe(fs.createWriteStream(log));
  shell.stderr.pipe(fs.createWriteStream(`${log}.stderr`));
  const mine = () => server.reports.slice(first).filter((report) => report.data.kind === 'view-transition');
  const ended = shell.exited.then((end) => ({ended: end}));
  try {
    const last = server.waitForReport((report) => server.reports.indexOf(report) >= first &&
                                                  report.data.who === 'further' && report.data.step === 'second',
                                      30000, `the further window's second step (${name})`);
    const outcome = await Promise.race([last.then(() => ({})), ended]);
    if (outcome.ended) {
      assert.fail(`the shell ended with ${JSON.stringify(outcome.ended)} (${name}); reports: ` +
                  JSON.stringify(mine().map((report) => report.data)));
    }
    // A crash comes about a second after the transition.
    await sleep(1500);
    assert.equal(shell.exitCode, null, `the shell ended (${name})`);
    assert.equal(shell.signalCode, null, `the shell was ended by a signal (${name})`);
    return Object.fromEntries(mine().map(({data}) => [`${data.who} ${data.step}`, data]));
  } finally {
    await stop(shell);
    home.remove();
  }
}

const steps = ['main first', 'main second', 'further first', 'further second'];

describe('view transitions', () => {
  const off = [
    ['neither variable set (the shell sets both to "1")', 'unset', {}],
    ['WEBKIT_DISABLE_DMABUF_RENDERER=1 alone', 'dmabuf', {WEBKIT_DISABLE_DMABUF_RENDERER: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '0'}],
    ['WEBKIT_DISABLE_COMPOSITING_MODE=1 alone', 'compositing', {WEBKIT_DISABLE_DMABUF_RENDERER: '0', WEBKIT_DISABLE_COMPOSITING_MODE: '1'}],
    ['WEBKIT_DISABLE_COMPOSITING_MODE empty', 'empty', {WEBKIT_DISABLE_DMABUF_RENDERER: '0', WEBKIT_DISABLE_COMPOSITING_MODE: ''}],
  ];
  for (const [title, name, variables] of off) {
    test(`${title}: no view transitions in the main window or a further one, and the shell runs on`,
         {timeout: CASE_TIMEOUT}, async () => {
      const reports = await runShell(name, variables);
      assert.deepEqual(Object.keys(reports).sort(), [...steps].sort());
      for (const step of steps) {
        const {same, finished, revealed, text} = reports[step];
        assert.deepEqual({same, finished, text}, {same: 'undefined', finished: 'not started', text: 'after'}, step);
        assert.notEqual(revealed, 'with a transition', step);
      }
      assert.deepEqual(reports['main second'].opened, {outcome: 'resolved', value: null});
    });
  }

  test('with both variables "0" view transitions run and finish', {timeout: CASE_TIMEOUT}, async () => {
    const reports = await runShell('zero', {WEBKIT_DISABLE_DMABUF_RENDERER: '0', WEBKIT_DISABLE_COMPOSITING_MODE: '0'});
    for (const step of steps) {
      const {same, finished, revealed, text} = reports[step];
      assert.deepEqual({same, finished, text}, {same: 'function', finished: 'finished', text: 'after'}, step);
      // The second step is reached by a navigation within the origin: a cross-document transition.
      assert.equal(revealed, step.endsWith('second') ? 'with a transition' : 'without a transition', step);
    }
  });
});
