// Payload scaling of the invoke path: round trips carrying a string of N bytes, the shell against the
// bare WebKitGTK program answering null, alternating runs. Run by run-payload-bench.sh inside
// tests/env/testenv and dbus-run-session.
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {makeHome, median, StandInServer, start, startDisplay, stop, stopAll} from '../tests/e2e/lib/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
// BEFORE_SHELL, when set, names an earlier build of the shell, run in the same rotation.
const programs = {shell: process.env.ORVIK_SHELL, bare: process.env.BARE_WEBVIEW};
if (process.env.BEFORE_SHELL) programs.before = process.env.BEFORE_SHELL;
const names = Object.keys(programs);
const RUNS = Number(process.env.PAYLOAD_RUNS ?? 4);
const KiB = 1024;
const MiB = 1024 * KiB;
const SIZES = [0, KiB, 64 * KiB, MiB, 8 * MiB];
// Bytes carried per size and batch (at least 8 calls each).
const BUDGET = Number(process.env.PAYLOAD_MIB ?? 64) * MiB;
const ORIGIN = 'https://panel.orvik.example';

const display = await startDisplay();
const home = makeHome('orvik-bench-');
const server = new StandInServer({
  cert: process.env.TESTENV_CERT, key: process.env.TESTENV_KEY,
  extraFiles: {'/app/bench/payload': path.join(here, 'pages', 'payload.html')},
});
await server.listen();
const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'C.UTF-8'};

// Microseconds per call for each size, one run of one program.
async function runOnce(program, run) {
  const query = `?prog=${program === 'bare' ? 'bare' : 'shell'}&as=${program}&run=${run}` +
                `&sizes=${SIZES.join(',')}&bytes=${BUDGET}`;
  const child = start(programs[program], [`${ORIGIN}/app/bench/payload${query}`], {env});
  const entry = await server.waitForRequest((request) => request.url === `/bench/payload-result${query}`, 300000,
                                            `${program} payload result`);
  await stop(child);
  const result = JSON.parse(entry.body);
  if (result.error) throw new Error(`${program}: ${result.error}`);
  return result.sizes;
}

const label = (size) => (size >= MiB ? `${size / MiB} MiB` : size >= KiB ? `${size / KiB} KiB` : `${size}`);

try {
  const samples = {};
  for (const program of names) {
    samples[program] = {};
    for (const size of SIZES) samples[program][size] = [];
  }
  for (let run = 0; run < RUNS; run++) {
    const order = run % 2 ? [...names].reverse() : names;
    for (const program of order) {
      const sizes = await runOnce(program, run);
      for (const size of SIZES) samples[program][size].push(...sizes[size]);
    }
  }
  const per = {};
  for (const program of names) {
    per[program] = {};
    for (const size of SIZES) per[program][size] = median(samples[program][size]);
  }
  const largest = SIZES.at(-1);
  const perMiB = (program) => (per[program][largest] - per[program][0]) / (largest / MiB) / 1000;
  const shells = names.filter((name) => name !== 'bare');
  console.log(`payload round trips (${RUNS} alternating runs of each program, medians of the batches)`);
  for (const shell of shells) {
    console.log(`\n${shell === 'shell' ? 'the shell' : 'the earlier build (BEFORE_SHELL)'} against the bare program`);
    console.log('| N | shell µs per call | bare µs per call | ratio | shell MB/s | bare MB/s |');
    console.log('|---|---|---|---|---|---|');
    for (const size of SIZES) {
      const rate = (program) => (size === 0 ? '-' : (size / per[program][size]).toFixed(0));
      console.log(`| ${label(size)} | ${per[shell][size].toFixed(0)} | ${per.bare[size].toFixed(0)} | ` +
                  `${(per[shell][size] / per.bare[size]).toFixed(2)} | ${rate(shell)} | ${rate('bare')} |`);
    }
    console.log(`cost per extra MiB: shell ${perMiB(shell).toFixed(2)} ms, bare ${perMiB('bare').toFixed(2)} ms, ` +
                `ratio ${(perMiB(shell) / perMiB('bare')).toFixed(2)} (goal <= 1.5)`);
  }
} finally {
  await stopAll();
  server.close();
  home.remove();
}
