// The demonstration that ./run gives: the real shell, unmodified, against a local stand-in of the panel host
// that serves a demonstration page under every address of the host, the shell's built-in start address
// included. The page shows the globals the shell gives it, calls a few native commands and reports their
// answers, which the stand-in logs.
//
//   node tests/demo/demo.mjs --shell BINARY --out FOLDER [--panel-host HOST] [--local] [-- SHELL ARGS...]
//
// Runs inside tests/env/testenv (test host names, test CA) and dbus-run-session, as ./run starts it.
// Without --local it starts its own Xvfb + openbox, saves FOLDER/panel.png once the page has reported,
// stops the stand-in, and saves FOLDER/offline.png of what the main window shows then. With --local it
// uses the display in DISPLAY and runs until the shell's window is closed.
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {makeHome, run, sleep, start, StandInServer, startDisplay, stop, stopAll} from '../e2e/lib/harness.mjs';

const DEMO_PAGE = path.join(path.dirname(fileURLToPath(import.meta.url)), 'pages', 'panel.html');
const REPORT_TIMEOUT_MS = 45000;
const PAINT_SETTLE_MS = 700;
const OFFLINE_SETTLE_MS = 4000;

function parseArguments(argv) {
  const options = {panelHost: 'panel.orvik.example', local: false, shellArgs: []};
  for (let index = 0; index < argv.length; index++) {
    const argument = argv[index];
    if (argument === '--') {
      options.shellArgs = argv.slice(index + 1);
      break;
    }
    if (argument === '--local') {
      options.local = true;
    } else if (['--shell', '--out', '--panel-host'].includes(argument) && index + 1 < argv.length) {
      const key = {'--shell': 'shell', '--out': 'out', '--panel-host': 'panelHost'}[argument];
      options[key] = argv[++index];
    } else {
      throw new Error(`unknown argument ${argument}`);
    }
  }
  if (!options.shell || !options.out) throw new Error('--shell and --out are required');
  return options;
}

// One line per global and per command answer, as the stand-in received them.
function describeReport(report) {
  const lines = [`page ${report.scheme}://${report.host}${report.data.page}`];
  for (const [name, value] of Object.entries(report.data.globals ?? {})) {
    lines.push(`global ${name} = ${value === undefined ? 'undefined' : JSON.stringify(value)}`);
  }
  for (const [name, result] of Object.entries(report.data.results ?? {})) {
    if (result.outcome === 'resolved') {
      lines.push(`answer ${name} = ${JSON.stringify(result.value)}`);
    } else if (result.outcome === 'rejected') {
      lines.push(`error  ${name}: ${result.error}`);
    } else {
      lines.push(`none   ${name}: ${result.outcome}`);
    }
  }
  return lines;
}

async function screenshot(file, display) {
  const {code, stderr} = await run('import', ['-window', 'root', file], {env: {...process.env, DISPLAY: display}});
  if (code !== 0) throw new Error(`screenshot ${file} failed: ${stderr}`);
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const hosts = (process.env.TESTENV_HOSTS ?? '').split(' ');
  if (!process.env.TESTENV_CERT) throw new Error('run inside tests/env/testenv');
  if (!hosts.includes(options.panelHost)) {
    throw new Error(`the build's panel host ${options.panelHost} is not a host of the test environment ` +
                    `(${hosts.join(' ')}); the demonstration needs a build with the default panel host`);
  }
  fs.mkdirSync(options.out, {recursive: true});
  const panelShot = path.join(options.out, 'panel.png');
  const offlineShot = path.join(options.out, 'offline.png');
  for (const file of [panelShot, offlineShot]) fs.rmSync(file, {force: true});
  const logFile = path.join(options.out, 'stand-in.log');
  const log = fs.createWriteStream(logFile);
  const say = (line) => {
    log.write(`${line}\n`);
    console.log(`stand-in: ${line}`);
  };

  const server = new StandInServer({cert: process.env.TESTENV_CERT, key: process.env.TESTENV_KEY});
  server.handle((entry, response) => {
    const pathname = entry.url.split('?')[0];
    if (entry.method === 'GET' && pathname === '/demo/alive') {
      response.writeHead(204, {'Cache-Control': 'no-store'}).end();
      return true;
    }
    if (entry.method === 'GET' && entry.host === options.panelHost && pathname.startsWith('/app/') &&
        !pathname.startsWith('/app/e2e/')) {
      say(`served the demonstration page for ${entry.url}`);
      response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store'})
          .end(fs.readFileSync(DEMO_PAGE));
      return true;
    }
    return false;
  });
  await server.listen();
  let serverOpen = true;

  const display = options.local ? process.env.DISPLAY : (await startDisplay()).display;
  if (!display) throw new Error('--local needs a display in DISPLAY');
  const home = makeHome('orvik-run-');
  const env = {...process.env, ...home.env, DISPLAY: display, NO_AT_BRIDGE: '1'};
  const shell = start(options.shell, options.shellArgs, {env});
  const shellLog = path.join(options.out, 'shell.log');
  shell.stdout.pipe(fs.createWriteStream(shellLog));
  shell.stderr.pipe(fs.createWriteStream(`${shellLog}.stderr`));

  let failure = null;
  try {
    const reported =
        server.waitForReport((entry) => entry.data.kind === 'demo', REPORT_TIMEOUT_MS, 'the demonstration page');
    reported.catch(() => {});  // settled by the race below when the shell ends first
    const report = await Promise.race([
      reported,
      shell.exited.then(({code, signal}) => {
        throw new Error(`the shell ended (code ${code}, signal ${signal}) before the page reported`);
      }),
    ]);
    for (const line of describeReport(report)) say(line);
  } catch (error) {
    failure = error;
    say(`no report: ${error.message}`);
  }

  if (options.local) {
    if (!failure) console.log('run: the demonstration runs on your display; close its window to end it.');
    await shell.exited;
  } else {
    await sleep(PAINT_SETTLE_MS);
    await screenshot(panelShot, display);
    server.close();
    serverOpen = false;
    say('stopped');
    await sleep(OFFLINE_SETTLE_MS);
    await screenshot(offlineShot, display);
  }
  if (!options.local && !failure) {
    console.log(`run: no display; the shell ran under Xvfb in the test environment against a local stand-in of ` +
                `${options.panelHost}.`);
    console.log(`  ${panelShot}: the demonstration panel page, with the page globals and the answers of the ` +
                'native commands it called');
    console.log(`  ${offlineShot}: the main window after the stand-in stopped and the page loaded again ` +
                '(the shell\'s offline page in a build that has one, else WebKit\'s own error page)');
    console.log(`  ${logFile}: what the stand-in served and the answers the page reported`);
  }
  await stop(shell);
  if (serverOpen) server.close();
  await stopAll();
  home.remove();
  await new Promise((resolve) => log.end(resolve));
  if (failure) {
    const shown = options.local ? '' : `, what the screen showed in ${panelShot}`;
    console.error(`run: the demonstration failed: ${failure.message}; the shell's output is in ${shellLog}${shown}`);
  }
  process.exit(failure ? 1 : 0);
}

main().catch(async (error) => {
  console.error(`run: ${error.message}`);
  await stopAll();
  process.exit(1);
});
