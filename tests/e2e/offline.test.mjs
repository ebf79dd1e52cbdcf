// End to end: the main window's offline page for a panel that cannot be reached, under Xvfb + openbox against
// the local stand-in server. What the page shows is read as its user would copy it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import os from 'node:os';
import {after, before, describe, test} from 'node:test';

import {closeEnvironment, openEnvironment, PAGES_DIR, pageText, poll, run, sleep, start, stop, typeKeys, windowsOf}
    from './lib/harness.mjs';

const SHELL = process.env.ORVIK_SHELL;
const LOG_DIR = process.env.E2E_LOG_DIR ?? process.cwd();
const CASE_TIMEOUT = 60000;
const PANEL = 'https://panel.orvik.example';
const ENGLISH = 'The Orvik server cannot be reached. Check the internet connection — we retry every 10 seconds.';
const PERSIAN = 'به کارسازِ Orvik دسترسی نیست.';

let display;
let server;
let home;

before(async () => {
  ({display, server, home} = await openEnvironment());
});

after(closeEnvironment);

function startShell(name, address) {
  const env = {...process.env, ...home.env, DISPLAY: display.display};
  for (const key of Object.keys(env)) {
    if (key === 'LANG' || key === 'LANGUAGE' || key.startsWith('LC_')) delete env[key];
  }
  env.LANG = 'C.UTF-8';
  const shell = start(SHELL, address === undefined ? [] : [address], {env});
  const log = path.join(LOG_DIR, `e2e-offline-${name}.log`);
  shell.stdout.pipe(fs.createWriteStream(log));
  shell.stderr.pipe(fs.createWriteStream(`${log}.stderr`));
  return shell;
}

async function windowOf(shell) {
  return poll(async () => (await windowsOf(shell.pid, display.display))[0],
              {timeoutMs: 15000, what: `a window of pid ${shell.pid}`});
}

// Polls the page's text until it holds `wanted`.
async function waitForText(id, wanted) {
  let text = '';
  try {
    await poll(async () => {
      text = await pageText(id, display.display);
      return text.includes(wanted);
    }, {timeoutMs: 15000, intervalMs: 500, what: `"${wanted}" on the page`});
  } catch {
    assert.fail(`the page never showed "${wanted}"; it shows:\n${text}`);
  }
  return text;
}

describe('the panel answers 503, later it is back, later a navigation inside it fails', () => {
  // The built-in panel address, with "&" in its query.
  const PAGE = '/app/ovel-dwell-pa?standalone=1&sv=1.2.0.3';
  const START = PANEL + PAGE;
  const requestsOf = () => server.requests.filter((entry) => entry.url.startsWith('/app/ovel-dwell-pa'));
  let up = false;
  let shell;
  let id;

  before(async () => {
    server.handle((entry, response) => {
      if (!entry.url.startsWith('/app/ovel-dwell-pa') || up) return false;
      response.writeHead(503, {'Content-Type': 'text/html'}).end('<p>panel error body</p>');
      return true;
    });
    server.extraFiles['/app/ovel-dwell-pa'] = path.join(PAGES_DIR, 'offline-panel.html');
    shell = startShell('503');
    id = await windowOf(shell);
  });

  after(() => stop(shell));

  test('an HTTP error of the panel shows the offline page with the error status 0', {timeout: CASE_TIMEOUT}, async () => {
    const text = await waitForText(id, 'error 0');
    for (const part of ['Ovel Dwell', PERSIAN, ENGLISH, 'دوباره بکوش · Retry', '📡', 'کدِ خطا · error 0']) {
      assert.ok(text.includes(part), `"${part}" missing in:\n${text}`);
    }
    assert.ok(!text.includes('panel error body'), text);
  });

  test('it retries every 10 seconds, to the start address with every query parameter', {timeout: CASE_TIMEOUT}, async () => {
    await poll(() => requestsOf().length >= 3, {timeoutMs: 30000, what: 'two retries'});
    const times = requestsOf().map((entry) => entry.time);
    for (let i = 1; i < 3; i++) {
      const spacing = times[i] - times[i - 1];
      assert.ok(spacing >= 9800 && spacing <= 11500, `retry ${i} came after ${Math.round(spacing)} ms`);
    }
    assert.deepEqual([...new Set(requestsOf().map((entry) => `${entry.host}${entry.url}`))],
                     [`panel.orvik.example${PAGE}`]);
  });

  test('the button retries at once', {timeout: CASE_TIMEOUT}, async () => {
    const before = requestsOf().length;
    await waitForText(id, 'error 0');
    const last = requestsOf().at(-1).time;
    await typeKeys(id, display.display, ['Tab', 'Return']);
    const pressed = performance.now();
    await poll(() => requestsOf().length > before, {timeoutMs: 5000, what: 'the retry of the button'});
    const retry = requestsOf()[before];
    assert.ok(retry.time - pressed < 2000, `the retry came ${Math.round(retry.time - pressed)} ms after the key`);
    assert.ok(retry.time - last < 8000, 'the button did not wait for the timer');
    assert.equal(retry.url, PAGE);
  });

  test('the panel replaces the page once it is back; a failed navigation inside it retries to the start address',
       {timeout: CASE_TIMEOUT}, async () => {
    server.sendOn(PAGE, 'https://nowhere.orvik.example/gone?x=1');
    up = true;
    const first = await server.waitForReport((report) => report.data.kind === 'offline-panel', 15000, 'the panel page');
    assert.equal(first.data.href, START);
    assert.equal(first.data.globals.panelUrl, START);
    server.next.delete(PAGE);
    const text = await waitForText(id, 'error 13');
    assert.ok(text.includes('Ovel Dwell'), text);
    const reports = () => server.reports.filter((report) => report.data.kind === 'offline-panel');
    await poll(() => reports().length >= 2, {timeoutMs: 15000, what: 'the retry after the failed navigation'});
    assert.equal(reports()[1].data.href, START);
    assert.equal(requestsOf().at(-1).url, PAGE);
    assert.deepEqual(server.requests.filter((entry) => entry.url.startsWith('/gone')), []);
  });

  test('once the panel page is shown, no retry follows', {timeout: CASE_TIMEOUT}, async () => {
    const count = requestsOf().length;
    await sleep(11000);
    assert.equal(requestsOf().length, count);
  });
});

describe('nothing listens on the start address\'s port', () => {
  const PAGE = '/app/e2e/offline-panel?port=8444';
  const START = `${PANEL}:8444${PAGE}`;
  let shell;
  let late;

  before(() => {
    shell = startShell('refused', START);
  });

  after(async () => {
    await stop(shell);
    late?.closeAllConnections?.();
    late?.close();
  });

  test('a refused connection shows the offline page with the error status 12, until the server is up',
       {timeout: CASE_TIMEOUT}, async () => {
    const id = await windowOf(shell);
    const text = await waitForText(id, 'error 12');
    assert.ok(text.includes(ENGLISH), text);
    late = https.createServer({cert: fs.readFileSync(process.env.TESTENV_CERT), key: fs.readFileSync(process.env.TESTENV_KEY)},
                              server.https.listeners('request')[0]);
    await new Promise((resolve) => late.listen(8444, '127.0.0.1', resolve));
    const report = await server.waitForReport((entry) => entry.data.page === PAGE, 15000, 'the panel page on port 8444');
    assert.equal(report.data.href, START);
  });
});

describe('the panel host does not resolve until it is back in the hosts file', () => {
  const PAGE = '/app/e2e/offline-panel?dns=1';
  const START = PANEL + PAGE;
  let shell;
  let mounted = false;

  before(async () => {
    // This test's own mount namespace: a hosts file without the panel host over the test network's one.
    const hosts = path.join(home.root, 'hosts-without-panel');
    fs.writeFileSync(hosts, fs.readFileSync('/etc/hosts', 'utf8').split('\n')
      .filter((line) => !/\spanel\.orvik\.example(\s|$)/.test(line)).join('\n'));
    const {code, stderr} = await run('mount', ['--bind', hosts, '/etc/hosts']);
    assert.equal(code, 0, stderr);
    mounted = true;
    shell = startShell('dns', START);
  });

  after(async () => {
    await stop(shell);
    if (mounted) await run('umount', ['/etc/hosts']);
  });

  test('a name that does not resolve shows the error status 13; the panel follows once it resolves',
       {timeout: CASE_TIMEOUT}, async () => {
    const id = await windowOf(shell);
    const text = await waitForText(id, 'error 13');
    assert.ok(text.includes(ENGLISH), text);
    assert.deepEqual(server.requests.filter((entry) => entry.url === PAGE), []);
    const {code, stderr} = await run('umount', ['/etc/hosts']);
    assert.equal(code, 0, stderr);
    mounted = false;
    const report = await server.waitForReport((entry) => entry.data.page === PAGE, 15000, 'the panel page');
    assert.equal(report.data.href, START);
  });
});

describe('certificates that are not accepted', () => {
  const servers = [];

  // An HTTPS server on `port` with a self-signed certificate for `name`.
  async function selfSigned(port, name) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orvik-cert-'));
    const {code, stderr} = await run('openssl', [
      'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
      '-keyout', path.join(dir, 'key.pem'), '-out', path.join(dir, 'cert.pem'), '-subj', `/CN=${name}`,
      '-addext', `subjectAltName=DNS:${name}`]);
    assert.equal(code, 0, stderr);
    const listening = https.createServer({cert: fs.readFileSync(path.join(dir, 'cert.pem')),
                                          key: fs.readFileSync(path.join(dir, 'key.pem'))},
                                         server.https.listeners('request')[0]);
    await new Promise((resolve) => listening.listen(port, '127.0.0.1', resolve));
    servers.push(listening);
    fs.rmSync(dir, {recursive: true, force: true});
  }

  after(() => {
    for (const listening of servers) {
      listening.closeAllConnections?.();
      listening.close();
    }
  });

  const cases = [
    {what: 'an unknown issuer gives 5', port: 8447, name: 'panel.orvik.example', status: 5},
    {what: 'another host\'s name gives 1', port: 8448, name: 'other.orvik.example', status: 1},
  ];
  for (const {what, port, name, status} of cases) {
    test(what, {timeout: CASE_TIMEOUT}, async () => {
      await selfSigned(port, name);
      const shell = startShell(`tls-${port}`, `${PANEL}:${port}/app/e2e/offline-panel?tls=${port}`);
      try {
        const text = await waitForText(await windowOf(shell), `error ${status}`);
        assert.ok(text.includes(ENGLISH), text);
        assert.deepEqual(server.reports.filter((report) => report.data.page.includes(`tls=${port}`)), []);
      } finally {
        await stop(shell);
      }
    });
  }
});

describe('a navigation that another one replaces', () => {
  let shell;

  before(() => {
    server.handle((entry, response) => {
      if (entry.url !== '/e2e/slow-page') return false;
      setTimeout(() => response.writeHead(200, {'Content-Type': 'text/html'}).end('<p>slow</p>'), 8000);
      return true;
    });
    shell = startShell('cancel', `${PANEL}/app/e2e/offline-cancel`);
  });

  after(() => stop(shell));

  test('is cancelled and leaves the page that replaced it alone', {timeout: CASE_TIMEOUT}, async () => {
    await server.waitForRequest((entry) => entry.url === '/e2e/slow-page', 15000, 'the slow navigation');
    await server.waitForReport((report) => report.data.page === '/app/e2e/offline-panel?after=cancel', 15000,
                               'the page that replaced it');
    const id = await windowOf(shell);
    await sleep(1500);
    const text = await pageText(id, display.display);
    assert.ok(text.includes('the panel page'), text);
    assert.ok(!text.includes(ENGLISH), text);
  });
});

describe('a start address with a fragment', () => {
  const PAGE = '/app/e2e/offline-panel?fragment=1';
  const START = `${PANEL}:8446${PAGE}#home`;
  let shell;
  let late;

  before(() => {
    shell = startShell('fragment', START);
  });

  after(async () => {
    await stop(shell);
    late?.closeAllConnections?.();
    late?.close();
  });

  test('is loaded again by the retry, not only scrolled to', {timeout: CASE_TIMEOUT}, async () => {
    const id = await windowOf(shell);
    await waitForText(id, 'error 12');
    late = https.createServer({cert: fs.readFileSync(process.env.TESTENV_CERT), key: fs.readFileSync(process.env.TESTENV_KEY)},
                              server.https.listeners('request')[0]);
    await new Promise((resolve) => late.listen(8446, '127.0.0.1', resolve));
    const report = await server.waitForReport((entry) => entry.data.page === PAGE, 15000, 'the panel page on port 8446');
    assert.equal(report.data.href, START);
  });
});
