// The add-on install bridge of the embedded bridge script, in a small fake window with a fake fetch
// and a fake shell that keeps the streamed bytes: its replies, their fields in order, the chunking,
// progress, the size tolerance and cancel.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {describe, test} from 'node:test';
import vm from 'node:vm';

const SCRIPT_FILE = process.env.ORVIK_BRIDGE_SCRIPT;
const DOMAIN = process.env.ORVIK_MAKER_DOMAIN;
const HOST = process.env.ORVIK_PANEL_HOST;
assert.ok(SCRIPT_FILE && DOMAIN && HOST, 'ORVIK_BRIDGE_SCRIPT, ORVIK_MAKER_DOMAIN and ORVIK_PANEL_HOST must be set');
const SCRIPT = fs.readFileSync(SCRIPT_FILE, 'utf8');

const PAGE = `https://${HOST}/app/fennet-desktop`;
const FILES = `https://files.${DOMAIN}/fennet`;
const MiB = 1024 * 1024;

const plain = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
const settle = async () => {
  for (let i = 0; i < 20; i++) await new Promise((resolve) => setImmediate(resolve));
};

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((yes, no) => { resolve = yes; reject = no; });
  return {promise, resolve, reject};
}

function bytesOf(length, seed = 1) {
  const bytes = new Uint8Array(length);
  for (let i = 0; i < length; i++) bytes[i] = (i * 31 + seed * 7 + (i >> 8)) & 0xff;
  return bytes;
}

// A shell that keeps the add-on download as the real one does; `answers` overrides a command.
function fakeShell(answers = {}) {
  const shell = {
    calls: [],
    chunks: [],
    file: null,
    invoke(name, args) {
      shell.calls.push({name, args: name === 'orvik_fennet_chunk' ? {data: `<${args.data.length}>`} : plain(args)});
      if (answers[name]) return Promise.resolve().then(() => answers[name](args));
      switch (name) {
        case 'orvik_fennet_begin':
          shell.file = [];
          return Promise.resolve(`/tmp/orvik-fennet/${args.filename}`);
        case 'orvik_fennet_chunk': {
          if (!shell.file) return Promise.reject('no download in progress');
          const bytes = Buffer.from(args.data, 'base64');
          assert.equal(Buffer.from(bytes).toString('base64'), args.data, 'standard padded base64');
          shell.chunks.push(bytes.length);
          shell.file.push(bytes);
          return Promise.resolve(shell.chunks.reduce((a, b) => a + b, 0));
        }
        case 'orvik_fennet_install':
          shell.file = null;
          return Promise.resolve({exit: 0});
        case 'orvik_fennet_cancel':
          shell.file = null;
          return Promise.resolve(null);
        default:
          return Promise.resolve(null);
      }
    },
    bytes() { return Buffer.concat(shell.file ?? []); },
  };
  return shell;
}

// A response whose body gives `bytes` in pieces of `piece` bytes; `gate(i)` may hold piece i back.
function response(bytes, {piece = 64 * 1024, length = bytes.length, status = 200, gate, noBody} = {}) {
  return (url, options) => {
    let at = 0;
    let index = 0;
    const signal = options.signal;
    const aborted = () => Object.assign(new Error('The operation was aborted.'), {name: 'AbortError'});
    return Promise.resolve({
      ok: status >= 200 && status < 300,
      status,
      headers: {get: (name) => (name.toLowerCase() === 'content-length' && length !== null ? String(length) : null)},
      body: noBody ? null : {
        getReader: () => ({
          read: async () => {
            if (gate) await gate(index);
            if (signal?.aborted) throw aborted();
            if (at >= bytes.length) return {done: true, value: undefined};
            const value = bytes.slice(at, at + piece);
            at += value.length;
            index++;
            return {done: false, value};
          },
        }),
      },
    });
  };
}

// One document at `href` with the bridge run in it.
function loadPage({href = PAGE, shell = fakeShell(), ipc, fetch, clock = {now: 1_000_000}} = {}) {
  const listeners = [];
  const posted = [];
  const fetches = [];
  const url = new URL(href);
  const win = {
    URL, AbortController, btoa,
    location: {href: url.href, origin: url.origin, pathname: url.pathname, replace() {}},
    document: {referrer: ''},
    sessionStorage: {getItem: () => null, setItem() {}},
    addEventListener(type, listener) { if (type === 'message') listeners.push(listener); },
    postMessage(data, targetOrigin) { posted.push({data: plain(data), keys: Object.keys(data), targetOrigin}); },
    fetch(address, options) {
      fetches.push({address, credentials: options.credentials, signal: options.signal});
      return fetch(address, options);
    },
    __clock: clock,
  };
  win.window = win;
  win.top = win;
  if (shell) win.__SHELL__ = shell;
  if (ipc) win.__SHELL_IPC__ = ipc;
  const context = vm.createContext(win);
  vm.runInContext('Date.now = () => __clock.now;', context);
  vm.runInContext(SCRIPT, context, {filename: SCRIPT_FILE});
  // The window as the page's own scripts see it.
  const self = vm.runInContext('window', context);
  const post = (data, source = self) => { for (const listener of listeners) listener({data, source, origin: url.origin}); };
  const replies = () => posted.filter((entry) => entry.data && entry.data.orvikFennetReply === 1);
  const states = (key) => replies().filter((r) => r.data.op === 'state' && r.data.key === key).map((r) => r.data.state);
  return {win, post, posted, replies, states, fetches, shell, listeners};
}

const install = (fields) => ({orvikFennet: 1, op: 'install', ...fields});

describe('start of the section', () => {
  test('on the add-on panel only, with a page API, with one hello of its own', () => {
    const starts = [
      ['/app/fennet-desktop', true], ['/app/fennet-desktop/', true], ['/app/fennet-desktop/catalogue?x', true],
      ['/app/fennet-desktop-old', false], ['/app/fennet', false], ['/app/ovel-dwell-pa', false],
      ['/fennet-desktop', false], ['/APP/fennet-desktop', false],
    ];
    for (const [path, starts_] of starts) {
      const page = loadPage({href: `https://${HOST}${path}`});
      const hello = {data: {orvikFennetReply: 1, op: 'hello', ok: true}, keys: ['orvikFennetReply', 'op', 'ok'],
                     targetOrigin: `https://${HOST}`};
      assert.deepEqual(page.replies(), starts_ ? [hello] : [], path);
    }
    assert.deepEqual(loadPage({shell: null}).replies(), []);
  });

  test('hello is answered every time; other windows, unmarked messages and unknown ops are not', async () => {
    const page = loadPage();
    page.post({orvikFennet: 1, op: 'hello'});
    page.post({orvikFennet: 1, op: 'hello'}, {});
    page.post({orvikFennet: '1', op: 'hello'});
    page.post({orvikFennet: true, op: 'hello'});
    page.post({op: 'hello'});
    page.post('hello');
    page.post(null);
    page.post({orvikFennet: 1, op: 'unknown'});
    await settle();
    assert.equal(page.replies().length, 2);
  });

  test('the internal page object serves when the global page API is missing', async () => {
    const ipc = fakeShell({orvik_fennet_installed: () => [{key: 'a'}]});
    const page = loadPage({shell: null, ipc});
    page.post({orvikFennet: 1, op: 'installed', id: 7});
    await settle();
    assert.deepEqual(ipc.calls, [{name: 'orvik_fennet_installed', args: {}}]);
    assert.deepEqual(page.replies().at(-1).data, {orvikFennetReply: 1, op: 'installed', id: 7, apps: [{key: 'a'}]});
  });
});

describe('install jobs', () => {
  test('a download streamed in 2 MiB chunks and installed', async () => {
    const bytes = bytesOf(5 * MiB);
    const page = loadPage({fetch: response(bytes)});
    page.post(install({key: 'fennet', url: `${FILES}/Fennet%20Setup.exe?v=2`, size: 5 * MiB, kind: 'exe'}));
    await settle();
    await new Promise((resolve) => setTimeout(resolve, 200));
    await settle();
    const {shell} = page;
    assert.deepEqual(page.fetches.map((f) => [f.address, f.credentials]), [[`${FILES}/Fennet%20Setup.exe?v=2`, 'include']]);
    assert.deepEqual(shell.calls.map((c) => c.name), ['orvik_fennet_begin', 'orvik_fennet_chunk', 'orvik_fennet_chunk',
                                                     'orvik_fennet_chunk', 'orvik_fennet_install']);
    assert.deepEqual(shell.calls[0].args, {filename: 'Fennet Setup.exe', total: 5 * MiB});
    assert.deepEqual(shell.calls[4].args, {kind: 'exe'});
    assert.deepEqual(shell.chunks, [2 * MiB, 2 * MiB, MiB]);
    assert.deepEqual(page.states('fennet'), ['downloading', 'verifying', 'installing', 'installed']);
    const finalProgress = page.replies().filter((r) => r.data.op === 'progress').at(-1);
    assert.deepEqual(finalProgress.keys, ['orvikFennetReply', 'op', 'key', 'received', 'total', 'rate']);
    assert.deepEqual(finalProgress.data, {orvikFennetReply: 1, op: 'progress', key: 'fennet', received: 5 * MiB,
                                          total: 5 * MiB, rate: 0});
    const installed = page.replies().at(-1);
    assert.deepEqual(installed.keys, ['orvikFennetReply', 'op', 'key', 'state', 'path']);
    assert.deepEqual(installed.data.path, '');
  });

  test('a network piece larger than a chunk is sent in chunks of 2 MiB', async () => {
    const bytes = bytesOf(9 * MiB + 10);
    let kept;
    const shell = fakeShell({orvik_fennet_install: () => { kept = shell.bytes(); return {exit: 0}; }});
    const page = loadPage({shell, fetch: response(bytes, {piece: 7 * MiB})});
    page.post(install({key: 'big', url: `${FILES}/a.exe`}));
    for (let i = 0; i < 50 && !page.states('big').includes('installed'); i++) await settle();
    assert.deepEqual(shell.chunks, [2 * MiB, 2 * MiB, 2 * MiB, 2 * MiB, MiB + 10]);
    assert.ok(kept.equals(Buffer.from(bytes)));
  });

  test('the bytes reach the shell unchanged, whatever the network pieces', async () => {
    for (const [length, piece] of [[1, 1], [1000, 7], [3 * MiB + 5, 1000 * 1000], [2 * MiB, 2 * MiB], [0, 1]]) {
      const bytes = bytesOf(length, length);
      let kept;
      const shell = fakeShell({orvik_fennet_install: () => { kept = shell.bytes(); return {exit: 0}; }});
      const page = loadPage({shell, fetch: response(bytes, {piece})});
      page.post(install({key: 1, url: `${FILES}/a.exe`}));
      for (let i = 0; i < 50 && !page.states(1).includes('installed'); i++) await settle();
      assert.deepEqual(page.states(1).at(-1), 'installed', `${length} in ${piece}`);
      assert.ok(kept.equals(Buffer.from(bytes)), `${length} in ${piece}`);
    }
  });

  test('the address must be https on the maker\'s domain', async () => {
    const refused = [`https://evil.example/a.exe`, `http://files.${DOMAIN}/a.exe`, `https://files.${DOMAIN}:8443/a.exe`,
                     `https://evil${DOMAIN}/a.exe`, `https://${DOMAIN}.evil.example/a.exe`, `https://a_b.${DOMAIN}/x.exe`,
                     `https://${DOMAIN}`, '', undefined, 5, `https://files.${DOMAIN}@evil.example/a.exe`];
    for (const url of refused) {
      const page = loadPage({fetch: response(bytesOf(10))});
      page.post(install({key: 'k', url}));
      await settle();
      assert.deepEqual(page.replies().slice(1).map((r) => r.data),
                       [{orvikFennetReply: 1, op: 'state', key: 'k', state: 'failed', reason: 'not a Orvik address'}], String(url));
      assert.equal(page.fetches.length, 0);
      assert.deepEqual(page.shell.calls, []);
    }
    for (const url of [`https://${DOMAIN}/a.exe`, `HTTPS://Files.A-1.${DOMAIN.toUpperCase()}/a.exe`]) {
      const page = loadPage({fetch: response(bytesOf(10))});
      page.post(install({key: 'k', url}));
      await settle();
      assert.equal(page.states('k').at(-1), 'installed', url);
    }
  });

  test('file names', async () => {
    const cases = [
      [`${FILES}/setup%20v2.exe?x=1`, 'setup v2.exe'],
      [`${FILES}/`, 'job7.exe'],
      [`${FILES}/?name=a.exe`, 'job7.exe'],
      [`${FILES}/dir/%D9%81.msi`, '\u0641.msi'],
    ];
    for (const [url, filename] of cases) {
      const page = loadPage({fetch: response(bytesOf(10))});
      page.post(install({key: 'job7', url}));
      await settle();
      assert.deepEqual(page.shell.calls[0], {name: 'orvik_fennet_begin', args: {filename, total: 10}}, url);
    }
  });

  test('a file name that is no valid percent-encoding ends the job failed, at once', async () => {
    const page = loadPage({fetch: response(bytesOf(10))});
    page.post(install({key: 'bad', url: `${FILES}/setup%E0%A4%A.exe`}));
    await settle();
    const replies = page.replies().slice(1);
    assert.equal(replies.length, 1);
    assert.equal(replies[0].data.state, 'failed');
    assert.equal(replies[0].data.reason, 'URI malformed');
    assert.equal(page.fetches.length, 0);
    assert.deepEqual(page.shell.calls, []);
    // The key is free again: a cancel for it does nothing, a new job under it runs.
    page.post({orvikFennet: 1, op: 'cancel', key: 'bad'});
    page.post(install({key: 'bad', url: `${FILES}/a.exe`}));
    await settle();
    assert.equal(page.states('bad').at(-1), 'installed');
  });

  test('a name the shell refuses ends the job with the shell\'s text', async () => {
    const shell = fakeShell({orvik_fennet_begin: () => Promise.reject('unsupported installer kind')});
    const page = loadPage({shell, fetch: response(bytesOf(10))});
    page.post(install({key: 'z', url: `${FILES}/a.zip`}));
    await settle();
    assert.deepEqual(page.replies().at(-1).data,
                     {orvikFennetReply: 1, op: 'state', key: 'z', state: 'failed', reason: 'unsupported installer kind'});
    assert.deepEqual(page.replies().at(-1).keys, ['orvikFennetReply', 'op', 'key', 'state', 'reason']);
    assert.deepEqual(shell.calls.map((c) => c.name), ['orvik_fennet_begin', 'orvik_fennet_cancel']);
  });

  test('expected total: the header, else the message\'s size, else nothing', async () => {
    const cases = [
      [{length: 1000}, 900, 1000],
      [{length: null}, 900, 900],
      [{length: 0}, 900, 900],
      [{length: null}, undefined, null],
      [{length: 'x'}, 0, null],
    ];
    for (const [options, size, total] of cases) {
      const page = loadPage({fetch: response(bytesOf(1000), {...options, length: options.length})});
      page.post(install({key: 'k', url: `${FILES}/a.exe`, size}));
      await settle();
      assert.deepEqual(page.shell.calls[0].args.total, total, JSON.stringify(options));
      const last = page.replies().filter((r) => r.data.op === 'progress').at(-1).data;
      assert.equal(last.total, total ?? 1000);
    }
  });

  test('progress every 500 ms with the rate since the last one', async () => {
    const clock = {now: 1_000_000};
    const page = loadPage({clock, fetch: response(bytesOf(10 * 1000), {piece: 1000, length: null, gate: () => { clock.now += 200; }})});
    page.post(install({key: 'p', url: `${FILES}/a.exe`, size: 0}));
    await settle();
    const progress = page.replies().filter((r) => r.data.op === 'progress').map((r) => r.data);
    // Pieces arrive 200 ms apart from the response on; a reply goes out with the first piece 500 ms or
    // more after the last reply: every third piece, 3000 bytes in 600 ms.
    assert.deepEqual(progress.map((p) => [p.received, p.total, p.rate]),
                     [[3000, 0, 5000], [6000, 0, 5000], [9000, 0, 5000], [10000, 10000, 0]]);
  });

  test('the size tolerance is 4096 bytes either way', async () => {
    for (const [size, passes] of [[11000, true], [9000, true], [10000 + 4096, true], [10000 - 4097, false],
                                  [15000, false], [5000, false]]) {
      const page = loadPage({fetch: response(bytesOf(10000), {length: null})});
      page.post(install({key: 's', url: `${FILES}/a.exe`, size}));
      await settle();
      const last = page.replies().at(-1).data;
      if (passes) {
        assert.equal(last.state, 'installed', String(size));
      } else {
        assert.deepEqual([last.state, last.reason], ['failed', 'size differs from the catalogue'], String(size));
        assert.deepEqual(page.states('s'), ['downloading', 'verifying', 'failed']);
        assert.equal(page.shell.calls.at(-1).name, 'orvik_fennet_cancel');
      }
    }
  });

  test('installer exit codes and a refused install', async () => {
    const cases = [
      [() => ({exit: 3}), 'failed', 'installer exit 3'],
      [() => ({exit: -1}), 'failed', 'installer exit -1'],
      [() => null, 'failed', 'installer exit ?'],
      [() => Promise.reject('incomplete download'), 'failed', 'incomplete download'],
      [() => ({exit: 0, path: 'C:\\Fennet'}), 'installed', undefined],
    ];
    for (const [answer, state, reason] of cases) {
      const page = loadPage({shell: fakeShell({orvik_fennet_install: answer}), fetch: response(bytesOf(10))});
      page.post(install({key: 'i', url: `${FILES}/a.exe`}));
      await settle();
      const last = page.replies().at(-1).data;
      assert.equal(last.state, state);
      assert.equal(last.reason, reason);
      if (state === 'installed') assert.equal(last.path, 'C:\\Fennet');
      assert.deepEqual(page.shell.calls.find((c) => c.name === 'orvik_fennet_install').args, {kind: null});
    }
  });

  test('a failed download', async () => {
    for (const [options, reason] of [[{status: 404}, 'download 404'], [{noBody: true}, 'download 200']]) {
      const page = loadPage({fetch: response(bytesOf(10), options)});
      page.post(install({key: 'f', url: `${FILES}/a.exe`}));
      await settle();
      assert.deepEqual(page.states('f'), ['downloading', 'failed']);
      assert.equal(page.replies().at(-1).data.reason, reason);
      assert.deepEqual(page.shell.calls.map((c) => c.name), ['orvik_fennet_cancel']);
    }
    const page = loadPage({fetch: () => Promise.reject(new TypeError('Load failed'))});
    page.post(install({key: 'f', url: `${FILES}/a.exe`}));
    await settle();
    assert.equal(page.replies().at(-1).data.reason, 'Load failed');
  });
});

describe('cancel', () => {
  test('during the download: cancelled, the partial download dropped', async () => {
    const held = deferred();
    const page = loadPage({fetch: response(bytesOf(5 * MiB), {gate: (i) => (i === 40 ? held.promise : undefined)})});
    page.post(install({key: 'c', url: `${FILES}/a.exe`}));
    await settle();
    assert.equal(page.shell.chunks.length, 1);
    page.post({orvikFennet: 1, op: 'cancel', key: 'other'});
    page.post({orvikFennet: 1, op: 'cancel', key: 'c'});
    held.resolve();
    await settle();
    assert.deepEqual(page.states('c'), ['downloading', 'cancelled']);
    assert.equal(page.replies().at(-1).data.reason, 'The operation was aborted.');
    assert.deepEqual(page.shell.calls.map((c) => c.name),
                     ['orvik_fennet_begin', 'orvik_fennet_chunk', 'orvik_fennet_cancel']);
    assert.equal(page.fetches[0].signal.aborted, true);
  });

  test('seen at the next piece even without an abort controller', async () => {
    const held = deferred();
    const page = loadPage({fetch: response(bytesOf(100), {piece: 10, gate: (i) => (i === 3 ? held.promise : undefined)})});
    delete page.win.AbortController;
    page.post(install({key: 'c', url: `${FILES}/a.exe`}));
    await settle();
    page.post({orvikFennet: 1, op: 'cancel', key: 'c'});
    page.fetches[0].signal = undefined;
    held.resolve();
    await settle();
    assert.equal(page.states('c').at(-1), 'cancelled');
  });

  test('while installing it changes nothing', async () => {
    const installing = deferred();
    const page = loadPage({shell: fakeShell({orvik_fennet_install: () => installing.promise}),
                           fetch: response(bytesOf(10))});
    page.post(install({key: 'c', url: `${FILES}/a.exe`}));
    await settle();
    page.post({orvikFennet: 1, op: 'cancel', key: 'c'});
    installing.resolve({exit: 0});
    await settle();
    assert.deepEqual(page.states('c'), ['downloading', 'verifying', 'installing', 'installed']);
    assert.ok(!page.shell.calls.some((c) => c.name === 'orvik_fennet_cancel'));
  });
});

describe('listing and launch', () => {
  test('installed: the list, or an empty one', async () => {
    const cases = [[() => [{key: 'a'}], [{key: 'a'}]], [() => null, []], [() => [], []], [() => Promise.reject('x'), []]];
    for (const [answer, apps] of cases) {
      const page = loadPage({shell: fakeShell({orvik_fennet_installed: answer})});
      page.post({orvikFennet: 1, op: 'installed', id: {n: 1}});
      await settle();
      const last = page.replies().at(-1);
      assert.deepEqual(last.keys, ['orvikFennetReply', 'op', 'id', 'apps']);
      assert.deepEqual(last.data, {orvikFennetReply: 1, op: 'installed', id: {n: 1}, apps});
    }
  });

  test('launch: the path as a text; an error when it fails', async () => {
    const shell = fakeShell({orvik_fennet_launch: (args) => (args.path === '' ? Promise.reject('not a Orvik program') : null)});
    const page = loadPage({shell});
    page.post({orvikFennet: 1, op: 'launch', id: 1, path: 'C:\\Orvik\\app.exe'});
    page.post({orvikFennet: 1, op: 'launch', id: 2});
    page.post({orvikFennet: 1, op: 'launch', id: 3, path: 12});
    await settle();
    assert.deepEqual(shell.calls.map((c) => c.args.path), ['C:\\Orvik\\app.exe', '', '12']);
    const replies = page.replies().slice(1).sort((a, b) => a.data.id - b.data.id);
    assert.deepEqual(replies.map((r) => r.data), [
      {orvikFennetReply: 1, op: 'launched', id: 1},
      {orvikFennetReply: 1, op: 'launched', id: 2, error: 'not a Orvik program'},
      {orvikFennetReply: 1, op: 'launched', id: 3},
    ]);
    assert.deepEqual(replies[1].keys, ['orvikFennetReply', 'op', 'id', 'error']);
  });
});
