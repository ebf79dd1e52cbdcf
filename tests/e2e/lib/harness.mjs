// Shared pieces of the end-to-end tests and the webview benchmarks: an X display with a window manager,
// private XDG folders, a local HTTPS (and plain HTTP) stand-in for the maker's hosts, and process helpers.
// Everything runs inside tests/env/testenv (host names, test CA) and dbus-run-session.
import assert from 'node:assert/strict';
import {spawn, execFile} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

export const PAGES_DIR = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'pages');

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The middle value of a list of numbers (the mean of the two middle ones for an even count).
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Polls `probe` (sync or async) until it returns a value other than undefined/null/false. A shell that
// has failed (see checkShell) ends the wait at once with its fault.
export async function poll(probe, {timeoutMs = 10000, intervalMs = 50, what = 'condition'} = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== null && value !== false) return value;
    if (shellFaults.length) throw new Error(`while waiting for ${what}: ${shellFaults[0].message}`);
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(intervalMs);
  }
}

export function run(file, args, options = {}) {
  return new Promise((resolve) => {
    execFile(file, args, {encoding: 'utf8', timeout: 10000, ...options}, (error, stdout, stderr) => {
      const result = {code: error ? (error.code ?? 1) : 0, stdout, stderr};
      if (isShell(file)) {
        // A run that times out is ended with SIGTERM; a run of the shell may end with any code.
        const signal = error?.signal && !(error.killed && error.signal === 'SIGTERM') ? error.signal : null;
        checkShell({args, pid: null, output: stdout + stderr, code: result.code, signal, stopping: false,
                    anyCode: true});
      }
      resolve(result);
    });
  });
}

// Every run of the shell (ORVIK_SHELL) is checked when it ends: a sanitizer report in its output, an end
// by a signal the harness did not send, or a non-zero exit code is a fault. A fault is written to stderr and
// fails the test file through its exit code, also one after the file's last assertion; stop() and stopAll()
// do not throw, so the clean-up after them still runs.
const SHELL = process.env.ORVIK_SHELL ? path.resolve(process.env.ORVIK_SHELL) : null;
const LOG_DIR = process.env.E2E_LOG_DIR || os.tmpdir();
const SANITIZER_REPORT = /AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|ThreadSanitizer|runtime error:/;
const shellFaults = [];
const shellChecks = [];
let shellRuns = 0;

function isShell(file) {
  return SHELL !== null && path.resolve(String(file)) === SHELL;
}

// Records the fault of one ended shell run, with its output in a log file; returns the fault or null.
function checkShell({args, pid, output, code, signal, stopping, anyCode = false}) {
  const problems = [];
  const report = output.split('\n').find((line) => SANITIZER_REPORT.test(line));
  if (report !== undefined) problems.push(`wrote a sanitizer report (${report.trim()})`);
  if (signal && !(stopping && (signal === 'SIGTERM' || signal === 'SIGKILL'))) problems.push(`was ended by ${signal}`);
  if (!anyCode && code !== null && code !== 0) {
    problems.push(`exited with code ${code}${stopping ? '' : ' before the test stopped it'}`);
  }
  if (problems.length === 0) return null;
  const log = path.join(LOG_DIR, `shell-${process.pid}-${++shellRuns}.log`);
  fs.mkdirSync(LOG_DIR, {recursive: true});
  fs.writeFileSync(log, `argv: ${JSON.stringify(args)}\nend: code ${code}, signal ${signal}\n${output}`);
  const fault = {message: `the shell${pid ? ` (pid ${pid})` : ''} ${problems.join('; ')}: see ${log}`,
                 written: false};
  shellFaults.push(fault);
  return fault;
}

function reportFaults() {
  for (const fault of shellFaults.filter((entry) => !entry.written)) {
    fault.written = true;
    process.stderr.write(`e2e: FAILED: ${fault.message}\n`);
  }
  if (shellFaults.length) process.exitCode = 1;
}
process.on('exit', reportFaults);

const children = new Set();

// Starts a long-running child; it is killed by stopAll() if still running.
export function start(file, args, options = {}) {
  const child = spawn(file, args, {stdio: ['ignore', 'pipe', 'pipe'], ...options});
  child.output = '';
  child.stdout?.on('data', (data) => { child.output += data; });
  child.stderr?.on('data', (data) => { child.output += data; });
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({code, signal})));
  child.on('error', (error) => { child.output += String(error); });
  children.add(child);
  child.exited.then(() => children.delete(child));
  if (isShell(file)) {
    // 'close' comes once the output is read to its end; a web process that holds the pipe open a while
    // after the shell has ended is not waited for longer than 5 s.
    const closed = new Promise((resolve) => child.on('close', resolve));
    child.check = child.exited.then(async ({code, signal}) => {
      await Promise.race([closed, sleep(5000)]);
      return checkShell({args, pid: child.pid, output: child.output, code, signal, stopping: child.stopping});
    });
    shellChecks.push(child.check);
  }
  return child;
}

// Ends a child (SIGTERM, then SIGKILL after timeoutMs); reports the fault of a shell's run.
export async function stop(child, timeoutMs = 3000) {
  if (!child) return;
  if (child.exitCode === null && child.signalCode === null) {
    child.stopping = true;
    child.kill('SIGTERM');
    const ended = await Promise.race([child.exited, sleep(timeoutMs).then(() => null)]);
    if (!ended) {
      child.kill('SIGKILL');
      await child.exited;
    }
  }
  if (child.check) {
    await child.check;
    reportFaults();
  }
}

export async function stopAll() {
  await Promise.allSettled([...children].reverse().map((child) => stop(child)));
  await Promise.all(shellChecks);
  reportFaults();
}

// Private HOME and XDG folders, so no state of the machine's user is read or written.
export function makeHome(prefix = 'orvik-e2e-') {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const folders = {
    HOME: path.join(root, 'home'),
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CACHE_HOME: path.join(root, 'cache'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_RUNTIME_DIR: path.join(root, 'runtime'),
  };
  for (const folder of Object.values(folders)) fs.mkdirSync(folder, {recursive: true, mode: 0o700});
  return {root, env: folders, remove: () => fs.rmSync(root, {recursive: true, force: true})};
}

// How long the display and the window manager get to start: a loaded machine can take long; a test waits for
// them instead of failing, and one that never comes fails the file with what the programs said.
const ENVIRONMENT_TIMEOUT_MS = 90000;

// Xvfb with openbox (maximize needs a window manager). Xvfb gets a /tmp of its own: its lock files and socket
// file in the shared /tmp would meet those of other test environments, whose processes its pid namespace cannot
// see (it would take their display numbers as stale). Clients reach it through its abstract socket, which
// belongs to the test environment's network namespace. Each environment's first display is :0, so the keymap
// Xvfb compiles into /var/lib/xkb/server-0.xkm would be written by several at once (one then fails with "Failed
// to compile keymap"): that folder is its own too. With -noreset the server does not reset when its last client
// leaves: the first xprop poll leaving would otherwise reset it while openbox is still connecting, and openbox
// ends with "Failed to open the display".
const PRIVATE_XVFB = 'mount -t tmpfs tmpfs /tmp && ' +
                     '{ [ ! -d /var/lib/xkb ] || mount -t tmpfs tmpfs /var/lib/xkb; } && exec Xvfb "$@"';

export async function startDisplay({width = 1600, height = 1000} = {}) {
  const xvfb = start('unshare', ['--mount', '--propagation', 'private', 'sh', '-c', PRIVATE_XVFB, 'Xvfb',
                                 '-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp',
                                 '-noreset'],
                     {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
  let number = '';
  xvfb.stdio[3].on('data', (data) => { number += data; });
  await poll(() => {
    if (xvfb.exitCode !== null) throw new Error(`Xvfb ended (exit ${xvfb.exitCode}): ${xvfb.output}`);
    return number.includes('\n');
  }, {timeoutMs: ENVIRONMENT_TIMEOUT_MS, what: 'Xvfb to report its display'});
  const display = `:${number.trim()}`;
  const env = {...process.env, DISPLAY: display};
  const openbox = start('openbox', ['--sm-disable'], {env});
  let xprop = {};
  try {
    await poll(async () => {
      if (openbox.exitCode !== null) throw new Error('openbox ended');
      xprop = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], {env});
      return /window id/.test(xprop.stdout);
    }, {timeoutMs: ENVIRONMENT_TIMEOUT_MS, what: 'openbox to manage the display'});
  } catch (error) {
    error.message += `; openbox said ${JSON.stringify(openbox.output)}, exit ${openbox.exitCode}; ` +
                     `xprop said ${JSON.stringify(xprop)}`;
    throw error;
  }
  return {display, width, height, xvfb, openbox};
}

// The visible top-level windows of a process (its _NET_WM_PID), as X window ids.
export async function windowsOf(pid, display) {
  const {stdout} = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)],
                             {env: {...process.env, DISPLAY: display}});
  return stdout.split('\n').filter(Boolean);
}

export async function windowProperties(id, display) {
  const env = {...process.env, DISPLAY: display};
  const {stdout} = await run('xprop', ['-id', id, '_NET_WM_STATE', '_NET_WM_NAME', 'WM_NAME'], {env});
  const state = (/_NET_WM_STATE\(ATOM\) = (.*)/.exec(stdout)?.[1] ?? '').split(', ').filter(Boolean);
  const netName = /_NET_WM_NAME\(UTF8_STRING\) = "(.*)"/.exec(stdout)?.[1];
  const wmName = /WM_NAME\([A-Z_]+\) = "(.*)"/.exec(stdout)?.[1];
  const geometry = await run('xdotool', ['getwindowgeometry', '--shell', id], {env});
  const size = Object.fromEntries(geometry.stdout.split('\n').filter((line) => line.includes('='))
    .map((line) => line.split('=')).map(([key, value]) => [key, Number(value)]));
  return {state, netName, wmName, width: size.WIDTH, height: size.HEIGHT};
}

// The test stand-in for the maker's hosts: HTTPS on 443 (test certificate) and plain HTTP on 80.
//   GET  /app/e2e/<name>...  pages/<name>.html     GET  /e2e/<file>.js  pages/<file>.js
//   POST /e2e/report         JSON from a page; answered with {next: address or null}
// Every request is recorded. A handler of a test can claim any other path first (server.handle).
export class StandInServer {
  constructor({cert, key, extraFiles = {}}) {
    this.requests = [];
    this.reports = [];
    this.waiters = [];
    this.next = new Map();
    this.handlers = [];
    this.extraFiles = extraFiles;
    const listener = (request, response) => this.#serve(request, response);
    this.https = https.createServer({cert: fs.readFileSync(cert), key: fs.readFileSync(key)}, listener);
    this.http = http.createServer(listener);
  }

  async listen() {
    await Promise.all([
      new Promise((resolve, reject) => this.https.once('error', reject).listen(443, '127.0.0.1', resolve)),
      new Promise((resolve, reject) => this.http.once('error', reject).listen(80, '127.0.0.1', resolve)),
    ]);
  }

  close() {
    this.https.closeAllConnections?.();
    this.http.closeAllConnections?.();
    this.https.close();
    this.http.close();
  }

  handle(handler) { this.handlers.push(handler); }

  // After a page whose path + query equals `page` reports, it is sent on to `address`.
  sendOn(page, address) { this.next.set(page, address); }

  // Resolves with the first report (past or future) for which `match` is true.
  waitForReport(match, timeoutMs = 15000, what = 'a page report') {
    return this.#waitFor(this.reports, match, timeoutMs, what);
  }

  waitForRequest(match, timeoutMs = 15000, what = 'a request') {
    return this.#waitFor(this.requests, match, timeoutMs, what);
  }

  #waitFor(list, match, timeoutMs, what) {
    const found = list.find(match);
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const waiter = {list, match, resolve};
      const end = (error) => {
        clearTimeout(timer);
        clearInterval(watch);
        this.waiters = this.waiters.filter((entry) => entry !== waiter);
        reject(error);
      };
      const timer = setTimeout(() => end(new Error(`timed out after ${timeoutMs} ms waiting for ${what}`)),
                               timeoutMs);
      // A failed shell sends nothing more.
      const watch = setInterval(() => {
        if (shellFaults.length) end(new Error(`while waiting for ${what}: ${shellFaults[0].message}`));
      }, 100);
      waiter.resolve = (value) => { clearTimeout(timer); clearInterval(watch); resolve(value); };
      this.waiters.push(waiter);
    });
  }

  #record(list, entry) {
    list.push(entry);
    for (const waiter of [...this.waiters]) {
      if (waiter.list === list && waiter.match(entry)) {
        this.waiters = this.waiters.filter((other) => other !== waiter);
        waiter.resolve(entry);
      }
    }
  }

  #serve(request, response) {
    const scheme = request.socket.encrypted ? 'https' : 'http';
    const host = (request.headers.host ?? '').toLowerCase();
    const entry = {time: performance.now(), scheme, host, method: request.method, url: request.url,
                   headers: request.headers};
    let body = '';
    request.setEncoding('utf8');
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      entry.body = body;
      this.#record(this.requests, entry);
      for (const handler of this.handlers) {
        if (handler(entry, response)) return;
      }
      const pathname = request.url.split('?')[0];
      response.setHeader('Cache-Control', 'no-store');
      if (request.method === 'POST' && pathname === '/e2e/report') {
        let data;
        try {
          data = JSON.parse(body);
        } catch {
          response.writeHead(400).end();
          return;
        }
        const next = this.next.get(data.page) ?? null;
        this.#record(this.reports, {time: entry.time, scheme, host, data});
        response.writeHead(200, {'Content-Type': 'application/json'}).end(JSON.stringify({next}));
        return;
      }
      const file = this.#fileFor(pathname);
      if (request.method === 'GET' && file && fs.existsSync(file)) {
        const type = file.endsWith('.js') ? 'text/javascript' : 'text/html; charset=utf-8';
        response.writeHead(200, {'Content-Type': type}).end(fs.readFileSync(file));
        return;
      }
      response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found');
    });
  }

  #fileFor(pathname) {
    if (this.extraFiles[pathname]) return this.extraFiles[pathname];
    let match = /^\/app\/e2e\/([a-z0-9-]+)$/.exec(pathname);
    if (match) return path.join(PAGES_DIR, `${match[1]}.html`);
    match = /^\/e2e\/([a-z0-9-]+\.js)$/.exec(pathname);
    if (match) return path.join(PAGES_DIR, match[1]);
    return null;
  }
}

// What most test files run in: a display, the stand-in server (with `extraFiles` and the test's `handlers`)
// and a private home made with `prefix`. closeEnvironment() ends what was opened, also after a failed start;
// a file may call stopAll() before it, to look at what the stopped shells left.
const environment = {};

export async function openEnvironment({prefix, extraFiles, handlers = []} = {}) {
  const shell = process.env.ORVIK_SHELL;
  assert.ok(shell && fs.existsSync(shell), `ORVIK_SHELL must name the built shell (got ${shell})`);
  environment.display = await startDisplay();
  environment.server = new StandInServer({cert: process.env.TESTENV_CERT, key: process.env.TESTENV_KEY, extraFiles});
  for (const handler of handlers) environment.server.handle(handler);
  await environment.server.listen();
  environment.home = makeHome(prefix);
  return {...environment};
}

export async function closeEnvironment() {
  await stopAll();
  environment.server?.close();
  environment.home?.remove();
}

// The processes (pids) whose executable is `binary`, read from /proc of this pid namespace.
export function processesOf(binary) {
  const wanted = fs.realpathSync(binary);
  const found = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (fs.readlinkSync(`/proc/${name}/exe`) !== wanted) continue;
      const argv = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0');
      if (argv.at(-1) === '') argv.pop();
      found.push({pid: Number(name), argv});
    } catch {
      // The process ended while we looked.
    }
  }
  return found;
}

// Gives the window the input focus through the window manager and types the keys (xdotool key names).
export async function typeKeys(id, display, keys) {
  const env = {...process.env, DISPLAY: display};
  await run('xdotool', ['windowactivate', '--sync', id], {env});
  await run('xdotool', ['key', '--clearmodifiers', ...keys], {env});
}

// The text of the page a window shows, as its user would copy it: select all, copy, read the clipboard.
export async function pageText(id, display) {
  await typeKeys(id, display, ['ctrl+a', 'ctrl+c']);
  const {stdout} = await run('/usr/bin/python3', ['-c', `
import gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk
print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '', end='')
`], {env: {...process.env, DISPLAY: display}});
  return stdout;
}
