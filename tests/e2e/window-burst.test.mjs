// End to end: a panel page that fires many orvik_open_window calls at once gets no more windows than the
// bound, however the calls meet on the runtime's workers; the shell's process tree is measured meanwhile.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {closeEnvironment, openEnvironment, poll, start, windowsOf} from './lib/harness.mjs';

const SHELL = process.env.ORVIK_SHELL;
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const PANEL = 'https://panel.orvik.example';
const CALLS = 45;
const MAX_WINDOWS = 32;
const GiB = 1024 ** 3;

let display;
let server;
let home;

before(async () => {
  ({display, server, home} = await openEnvironment({prefix: 'orvik-e2e-burst-'}));
});

after(closeEnvironment);

// The process and all its descendants, from /proc of this pid namespace.
function processTree(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // The process ended while we looked.
    }
  }
  const tree = [];
  for (const queue = [root]; queue.length > 0;) {
    const pid = queue.shift();
    tree.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return tree;
}

// Resident and proportional memory of the tree, in bytes: {rss, pss, processes}.
function treeMemory(root) {
  let rss = 0;
  let pss = 0;
  let processes = 0;
  for (const pid of processTree(root)) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0) * 1024;
      pss += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0) * 1024;
      processes += 1;
    } catch {
      // Ended, or a kernel thread without memory of its own.
    }
  }
  return {rss, pss, processes};
}

test(`${CALLS} orvik_open_window calls at once open ${MAX_WINDOWS} windows and refuse the rest`, {timeout: 300000},
     async (t) => {
  const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'C.UTF-8'};
  const shell = start(SHELL, [`${PANEL}/app/e2e/window-burst?count=${CALLS}`], {env});
  shell.stdout.pipe(fs.createWriteStream(path.join(LOG_DIR, 'e2e-window-burst-shell.log')));
  shell.stderr.pipe(fs.createWriteStream(path.join(LOG_DIR, 'e2e-window-burst-shell.log.stderr')));
  const peak = {rss: 0, pss: 0, processes: 0};
  const sampler = setInterval(() => {
    const now = treeMemory(shell.pid);
    for (const key of Object.keys(peak)) peak[key] = Math.max(peak[key], now[key]);
  }, 250);
  try {
    const report = await server.waitForReport((entry) => entry.data.kind === 'burst', 180000, 'the burst page\'s report');
    const {results, labels} = report.data;
    const opened = results.filter((result) => result.outcome === 'resolved');
    const refused = results.filter((result) => result.outcome !== 'resolved');
    assert.equal(opened.length, MAX_WINDOWS - 1, JSON.stringify(results));
    assert.deepEqual(new Set(refused.map(JSON.stringify)),
                     new Set([JSON.stringify({outcome: 'rejected', type: 'string', error: 'orvik_open_window: too many windows'})]));
    assert.equal(labels.outcome, 'resolved');
    assert.equal(labels.value.length, MAX_WINDOWS, JSON.stringify(labels.value));
    // Every window made loads its page; then the display shows exactly that many.
    await poll(() => server.requests.filter((entry) => entry.url === '/app/e2e/window-burst-child').length >= MAX_WINDOWS - 1,
               {timeoutMs: 120000, intervalMs: 250, what: 'every further window to load its page'});
    await poll(async () => (await windowsOf(shell.pid, display.display)).length >= MAX_WINDOWS,
               {timeoutMs: 60000, intervalMs: 500, what: `${MAX_WINDOWS} windows on the display`});
    await new Promise((resolve) => setTimeout(resolve, 3000));
    assert.equal((await windowsOf(shell.pid, display.display)).length, MAX_WINDOWS);
    assert.equal(server.requests.filter((entry) => entry.url === '/app/e2e/window-burst-child').length, MAX_WINDOWS - 1);
    assert.equal(shell.exitCode, null, 'the shell ended');
  } finally {
    clearInterval(sampler);
    const line = `peak memory of the shell's process tree: RSS ${(peak.rss / GiB).toFixed(2)} GiB, ` +
                 `PSS ${(peak.pss / GiB).toFixed(2)} GiB, ${peak.processes} processes`;
    t.diagnostic(line);
    fs.writeFileSync(path.join(LOG_DIR, 'e2e-window-burst-memory.txt'), `${line}\n`);
  }
});
