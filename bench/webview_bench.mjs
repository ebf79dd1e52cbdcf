// Start-up and invoke round-trip benchmarks of the shell against the bare WebKitGTK program.
// Run by run-webview-benches.sh inside tests/env/testenv and dbus-run-session.
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {makeHome, median, StandInServer, start, startDisplay, stop, stopAll} from '../tests/e2e/lib/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const programs = {shell: process.env.ORVIK_SHELL, bare: process.env.BARE_WEBVIEW};
const STARTUP_RUNS = Number(process.env.STARTUP_RUNS ?? 10);
const INVOKE_RUNS = Number(process.env.INVOKE_RUNS ?? 6);
const ORIGIN = 'https://panel.orvik.example';

const display = await startDisplay();
const home = makeHome('orvik-bench-');
const server = new StandInServer({
  cert: process.env.TESTENV_CERT, key: process.env.TESTENV_KEY,
  extraFiles: {'/app/bench/startup': path.join(here, 'pages', 'startup.html'),
               '/app/bench/invoke': path.join(here, 'pages', 'invoke.html')},
});
await server.listen();
const env = {...process.env, ...home.env, DISPLAY: display.display, LANG: 'C.UTF-8'};

async function launch(program, address) {
  const child = start(programs[program], [address], {env});
  return {child, began: performance.now()};
}

// Milliseconds from process start to the page's load beacon.
async function startupOnce(program, run) {
  const query = `?prog=${program}&run=${run}`;
  const {child, began} = await launch(program, `${ORIGIN}/app/bench/startup${query}`);
  const beacon = await server.waitForRequest((entry) => entry.url === `/bench/loaded${query}`, 30000,
                                             `${program} start-up beacon`);
  await stop(child);
  return beacon.time - began;
}

async function invokeOnce(program, run) {
  const query = `?prog=${program}&run=${run}&calls=1000&batches=5`;
  const {child} = await launch(program, `${ORIGIN}/app/bench/invoke${query}`);
  const entry = await server.waitForRequest((request) => request.url === `/bench/invoke-result${query}`, 60000,
                                            `${program} invoke result`);
  await stop(child);
  const result = JSON.parse(entry.body);
  if (result.error) throw new Error(`${program}: ${result.error}`);
  return result.batches;
}

try {
  const startup = {shell: [], bare: []};
  await startupOnce('shell', 'warm');
  await startupOnce('bare', 'warm');
  for (let run = 0; run < STARTUP_RUNS; run++) {
    const order = run % 2 ? ['bare', 'shell'] : ['shell', 'bare'];
    for (const program of order) startup[program].push(await startupOnce(program, run));
  }
  const invoke = {shell: [], bare: []};
  for (let run = 0; run < INVOKE_RUNS; run++) {
    const order = run % 2 ? ['bare', 'shell'] : ['shell', 'bare'];
    for (const program of order) invoke[program].push(...await invokeOnce(program, run));
  }
  const format = (values) => values.map((value) => value.toFixed(1)).join(' ');
  const report = (name, samples, unit, goal) => {
    const shell = median(samples.shell);
    const bare = median(samples.bare);
    console.log(`${name}: shell median ${shell.toFixed(1)} ${unit}, bare median ${bare.toFixed(1)} ${unit}, ` +
                `ratio ${(shell / bare).toFixed(3)} (goal <= ${goal})`);
    console.log(`  shell: ${format(samples.shell)}`);
    console.log(`  bare:  ${format(samples.bare)}`);
  };
  report(`start-up to first load (${STARTUP_RUNS} runs each)`, startup, 'ms', '1.10');
  report(`invoke, 1000 sequential round trips (${invoke.shell.length} batches each)`, invoke, 'ms', '1.25');
} finally {
  await stopAll();
  server.close();
  home.remove();
}
