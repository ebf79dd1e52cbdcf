// The page bridge, as the binary embeds it, run in a small fake window: speech messages, the probe and
// its cache, the launcher guard's target and its bounce counting.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {describe, test} from 'node:test';
import vm from 'node:vm';

const SCRIPT_FILE = process.env.ORVIK_BRIDGE_SCRIPT;
const DOMAIN = process.env.ORVIK_MAKER_DOMAIN;
const HOST = process.env.ORVIK_PANEL_HOST;
assert.ok(SCRIPT_FILE && DOMAIN && HOST, 'ORVIK_BRIDGE_SCRIPT, ORVIK_MAKER_DOMAIN and ORVIK_PANEL_HOST must be set');
const SCRIPT = fs.readFileSync(SCRIPT_FILE, 'utf8');

const H = `https://${HOST}`;
const START = `${H}/app/ovel-dwell-pa?standalone=1&sv=1.2.0.3`;
const BOUNCE_KEY = 'orvik.scope.bounce';

// Objects made inside the page's realm, as plain objects of this one.
const plain = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
// The panelUrl of a window without the global.
const NO_GLOBAL = Symbol('no global');

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setImmediate(resolve));
};

class FakeStorage {
  constructor(entries = {}) { this.map = new Map(Object.entries(entries)); }
  getItem(key) { return this.map.has(key) ? this.map.get(key) : null; }
  setItem(key, value) { this.map.set(key, String(value)); }
}

class FailingStorage {
  getItem() { throw new Error('SecurityError'); }
  setItem() { throw new Error('SecurityError'); }
}

// A page API whose answers the test gives: `answers[name]` is a value, a function of the arguments,
// or missing (null).
function fakeShell(answers = {}) {
  const shell = {
    calls: [],
    invoke(name, args) {
      shell.calls.push({name, args: plain(args)});
      const answer = answers[name];
      return Promise.resolve(typeof answer === 'function' ? answer(args) : answer ?? null);
    },
  };
  return shell;
}

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((yes, no) => { resolve = yes; reject = no; });
  return {promise, resolve, reject};
}

// A window of one document at `href`, with the bridge run in it (`runs` times).
function loadBridge({href = START, referrer = '', panelUrl = START, storage = new FakeStorage(), child = false,
                     shell, clock = {now: 1_700_000_000_000}, runs = 1, extra = {}} = {}) {
  const listeners = [];
  const replaced = [];
  const posted = [];
  const url = new URL(href);
  const win = {
    URL,
    location: {
      href: url.href,
      origin: url.origin,
      replace(address) { replaced.push(address); },
    },
    document: {referrer},
    addEventListener(type, listener) {
      if (type === 'message') listeners.push(listener);
    },
    postMessage(data, targetOrigin) { posted.push({data: plain(data), targetOrigin}); },
    __clock: clock,
  };
  // Copied as descriptors, so that a throwing getter throws only when the bridge reads it.
  Object.defineProperties(win, Object.getOwnPropertyDescriptors(extra));
  if (!('sessionStorage' in win)) win.sessionStorage = storage;
  win.window = win;
  win.self = win;
  win.top = child ? {} : win;
  if (panelUrl !== NO_GLOBAL) win.__OV_PANEL_URL = panelUrl;
  if (shell) win.__SHELL__ = shell;
  const context = vm.createContext(win);
  vm.runInContext('Date.now = () => __clock.now;', context);
  for (let i = 0; i < runs; i++) vm.runInContext(SCRIPT, context, {filename: SCRIPT_FILE});
  const post = (data, {origin = url.origin, source} = {}) => {
    for (const listener of listeners) listener({data, origin, source});
  };
  return {win, listeners, replaced, posted, post};
}

test('the embedded copy carries the maker\'s domain and runs without errors', () => {
  assert.ok(!SCRIPT.includes('@ORVIK_'), 'a build setting was left unfilled');
  assert.ok(SCRIPT.includes(`'${DOMAIN}'`));
  const {win, listeners} = loadBridge({href: `${H}/app/ovel-dwell-pa`});
  assert.equal(win.__ORVIK_DESKTOP_BRIDGE_INSTALLED__, true);
  assert.equal(win.__ORVIK_DESKTOP__, true);
  assert.equal(win.__OV_SCOPE_GUARD__, true);
  assert.equal(typeof win.__ovScopeTarget, 'function');
  assert.equal(listeners.length, 1);
});

test('a second run in the same document adds no listener and no second bounce', () => {
  const {listeners, replaced} = loadBridge({href: `${H}/`, runs: 2});
  assert.equal(listeners.length, 1);
  assert.deepEqual(replaced, [START]);
});

describe('speech bridge', () => {
  const ping = {type: 'orvik.tts.ping'};
  const pong = {type: 'orvik.tts.pong'};
  const available = () => fakeShell({tts_available: true});

  test('trusted origins', async () => {
    const cases = [
      // [document address, message origin, trusted]
      [`${H}/app/ovel-dwell-pa`, H, true],
      [`https://evil.example/page`, 'https://evil.example', true],
      [`${H}/app/ovel-dwell-pa`, `https://${DOMAIN}`, true],
      [`${H}/app/ovel-dwell-pa`, `https://sub.${DOMAIN}`, true],
      [`${H}/app/ovel-dwell-pa`, `http://a.b.${DOMAIN}:8080`, true],
      [`${H}/app/ovel-dwell-pa`, 'http://localhost:3000', true],
      [`${H}/app/ovel-dwell-pa`, 'https://127.0.0.1', true],
      [`${H}/app/ovel-dwell-pa`, `https://evil${DOMAIN}`, false],
      [`${H}/app/ovel-dwell-pa`, `https://${DOMAIN}.evil.example`, false],
      [`${H}/app/ovel-dwell-pa`, 'https://evil.example', false],
      [`${H}/app/ovel-dwell-pa`, 'https://localhost.evil.example', false],
      [`${H}/app/ovel-dwell-pa`, 'null', false],
      [`${H}/app/ovel-dwell-pa`, '', false],
      [`${H}/app/ovel-dwell-pa`, 'not an origin', false],
    ];
    for (const [href, origin, trusted] of cases) {
      const shell = available();
      const source = {messages: [], postMessage(data, targetOrigin) { this.messages.push({data: plain(data), targetOrigin}); }};
      const page = loadBridge({href, shell});
      page.post(ping, {origin, source});
      await settle();
      const what = `${origin} on ${href}`;
      assert.deepEqual(shell.calls.map((call) => call.name), trusted ? ['tts_available'] : [], what);
      assert.deepEqual(source.messages, trusted ? [{data: pong, targetOrigin: origin}] : [], what);
      assert.deepEqual(page.posted, [], what);
    }
  });

  test('a ping without a source is answered to the window itself; none without speech', async () => {
    const page = loadBridge({shell: available()});
    page.post(ping);
    await settle();
    assert.deepEqual(page.posted, [{data: pong, targetOrigin: H}]);

    for (const shell of [fakeShell({tts_available: false}), fakeShell({tts_available: 0}),
                         {invoke: () => Promise.reject('permission denied')},
                         {invoke: () => { throw new Error('at once'); }}, {invoke: () => 'no promise'},
                         {}, undefined]) {
      const without = loadBridge({shell});
      without.post(ping);
      await settle();
      assert.deepEqual(without.posted, []);
    }
  });

  test('a truthy probe answer counts as available', async () => {
    const page = loadBridge({shell: fakeShell({tts_available: 'yes'})});
    page.post(ping);
    await settle();
    assert.equal(page.posted.length, 1);
  });

  test('two pings before the probe answers: the second gets nothing, and the probe runs once', async () => {
    const answer = deferred();
    const shell = fakeShell({tts_available: () => answer.promise});
    const page = loadBridge({shell});
    page.post(ping);
    page.post(ping);
    await settle();
    assert.deepEqual(page.posted, []);
    answer.resolve(true);
    await settle();
    assert.deepEqual(page.posted, [{data: pong, targetOrigin: H}]);
    page.post(ping);
    await settle();
    assert.equal(page.posted.length, 2);
    assert.deepEqual(shell.calls, [{name: 'tts_available', args: {}}]);
  });

  test('a rejected probe is cached as false', async () => {
    let calls = 0;
    const page = loadBridge({shell: {invoke: () => { calls++; return Promise.reject('no'); }}});
    page.post(ping);
    await settle();
    page.post(ping);
    page.post({type: 'orvik.tts.speak', text: 'hello'});
    await settle();
    assert.equal(calls, 1);
    assert.deepEqual(page.posted, []);
  });

  test('speak messages: text cut and trimmed, lang and rate defaults', async () => {
    const a500 = 'a'.repeat(500);
    const emoji = '\u{1F600}';
    const cases = [
      // [message fields, tts_speak arguments or null when nothing is spoken]
      [{text: 'hello'}, {text: 'hello', lang: 'fa-IR', rate: 1}],
      [{text: a500}, {text: 'a'.repeat(400), lang: 'fa-IR', rate: 1}],
      [{text: `  ${'b'.repeat(396)}  cut`}, {text: 'b'.repeat(396), lang: 'fa-IR', rate: 1}],
      [{text: ' \n word \t'}, {text: 'word', lang: 'fa-IR', rate: 1}],
      // 400 code units, not 400 characters; a character cut in half is left out.
      [{text: emoji.repeat(300)}, {text: emoji.repeat(200), lang: 'fa-IR', rate: 1}],
      [{text: `a${emoji.repeat(300)}`}, {text: `a${emoji.repeat(199)}`, lang: 'fa-IR', rate: 1}],
      [{text: '     '}, null],
      [{text: `${' '.repeat(400)}late`}, null],
      [{text: ''}, null],
      [{text: 5}, null],
      [{}, null],
      [{text: 'x', lang: 'en-US'}, {text: 'x', lang: 'en-US', rate: 1}],
      [{text: 'x', lang: ''}, {text: 'x', lang: '', rate: 1}],
      [{text: 'x', lang: 7}, {text: 'x', lang: 'fa-IR', rate: 1}],
      [{text: 'x', lang: null}, {text: 'x', lang: 'fa-IR', rate: 1}],
      [{text: 'x', rate: 2}, {text: 'x', lang: 'fa-IR', rate: 2}],
      [{text: 'x', rate: 0.5}, {text: 'x', lang: 'fa-IR', rate: 0.5}],
      [{text: 'x', rate: 0.01}, {text: 'x', lang: 'fa-IR', rate: 0.01}],
      [{text: 'x', rate: 0}, {text: 'x', lang: 'fa-IR', rate: 1}],
      [{text: 'x', rate: -1}, {text: 'x', lang: 'fa-IR', rate: 1}],
      [{text: 'x', rate: 2.5}, {text: 'x', lang: 'fa-IR', rate: 1}],
      [{text: 'x', rate: '1.5'}, {text: 'x', lang: 'fa-IR', rate: 1}],
      [{text: 'x', rate: NaN}, {text: 'x', lang: 'fa-IR', rate: 1}],
      [{text: 'x', rate: Infinity}, {text: 'x', lang: 'fa-IR', rate: 1}],
    ];
    for (const [fields, expected] of cases) {
      const shell = fakeShell({tts_available: true});
      const page = loadBridge({shell});
      page.post({type: 'orvik.tts.speak', ...fields});
      await settle();
      const speaks = shell.calls.filter((call) => call.name === 'tts_speak').map((call) => call.args);
      assert.deepEqual(speaks, expected ? [expected] : [], JSON.stringify(fields).slice(0, 80));
    }
  });

  test('speak without speech, or from an untrusted origin, invokes nothing but the probe', async () => {
    const without = fakeShell({tts_available: false});
    const page = loadBridge({shell: without});
    page.post({type: 'orvik.tts.speak', text: 'hello'});
    await settle();
    assert.deepEqual(without.calls.map((call) => call.name), ['tts_available']);

    const shell = fakeShell({tts_available: true});
    loadBridge({shell}).post({type: 'orvik.tts.speak', text: 'hello'}, {origin: 'https://evil.example'});
    await settle();
    assert.deepEqual(shell.calls, []);
  });

  test('a failing speak command is not reported', async () => {
    const unhandled = [];
    const record = (reason) => unhandled.push(reason);
    process.on('unhandledRejection', record);
    try {
      const page = loadBridge({shell: fakeShell({tts_available: true, tts_speak: () => Promise.reject('no tts backend')})});
      page.post({type: 'orvik.tts.speak', text: 'hello'});
      await settle();
      await new Promise((resolve) => setTimeout(resolve, 10));
    } finally {
      process.off('unhandledRejection', record);
    }
    assert.deepEqual(unhandled, []);
  });

  test('stop is passed on only once the probe has said yes', async () => {
    const answer = deferred();
    const shell = fakeShell({tts_available: () => answer.promise});
    const page = loadBridge({shell});
    page.post({type: 'orvik.tts.stop'});
    page.post(ping);
    page.post({type: 'orvik.tts.stop'});
    await settle();
    assert.deepEqual(shell.calls.map((call) => call.name), ['tts_available']);
    answer.resolve(true);
    await settle();
    page.post({type: 'orvik.tts.stop'});
    await settle();
    assert.deepEqual(shell.calls, [{name: 'tts_available', args: {}}, {name: 'tts_stop', args: {}}]);

    const refused = fakeShell({tts_available: false});
    const other = loadBridge({shell: refused});
    other.post(ping);
    await settle();
    other.post({type: 'orvik.tts.stop'});
    await settle();
    assert.deepEqual(refused.calls.map((call) => call.name), ['tts_available']);
  });

  test('messages that are not speech messages are ignored', async () => {
    const shell = available();
    const page = loadBridge({shell});
    for (const data of [{type: 'orvik.ttsx'}, {type: 'orvik.tts'}, {type: 'Orvik.tts.ping'}, 'orvik.tts.ping',
                        {type: 5}, {type: 'orvik.tts.pong'}, {type: 'orvik.tts.other'}, null, 0, undefined]) {
      page.post(data);
    }
    await settle();
    assert.deepEqual(shell.calls, []);
    assert.deepEqual(page.posted, []);
  });
});

describe('launcher guard', () => {
  const target = (here, referrer = '', start = START) => {
    const {win} = loadBridge({child: true});
    return win.__ovScopeTarget(start, here, referrer);
  };

  test('scopeTarget', () => {
    const cases = [
      // [current address, referrer, expected]
      [`${H}/`, '', START],
      [H, '', START],
      [`${H}/index.html`, '', START],
      [`${H}/index.htm`, '', START],
      [`${H}/home`, '', START],
      [`${H}/#top`, '', START],
      [`${H}/?x=1`, '', START],
      [`${H}/HOME`, '', ''],
      [`${H}/home/`, '', ''],
      [`${H}/?auth=1&next=%2F`, '', ''],
      [`${H}/?ticket=abc`, '', ''],
      [`${H}/?ticket`, '', ''],
      [`${H}/index.html?login=`, '', ''],
      [`${H}/?ticket=t&next=%2Fapp%2Fovel-dwell-pa`, '', ''],
      [`${H}/api/sso/session?ticket=t&next=${encodeURIComponent(START)}`, `${H}/`, ''],
      [`${H}/app/ovel-dwell-pa`, `${H}/`, ''],
      [`${H}/app/ovel-dwell-pa/settings`, `${H}/`, ''],
      [`${H}/app/ovel-dwell-pa-old`, '', ''],
      [`${H}/app/ovel-dwell-pa-old`, `${H}/`, START],
      [`${H}/app/other`, `${H}/`, START],
      [`${H}/app/other`, `${H}/index.html?from=1`, START],
      [`${H}/app/other`, `${H}/app/ovel-dwell-pa`, ''],
      [`${H}/app/other`, `https://www.${DOMAIN}/`, ''],
      [`${H}/app/other`, `http://${HOST}/`, ''],
      [`${H}/app/other`, 'not a url', ''],
      [`${H}/api/sso/session`, '', ''],
      [`${H}/auth`, '', ''],
      [`${H}/photos`, '', ''],
      [`https://www.${DOMAIN}/`, '', ''],
      [`${H}:8443/`, '', ''],
      [`http://${HOST}/`, '', ''],
      ['not a url', '', ''],
    ];
    for (const [here, referrer, expected] of cases) {
      assert.equal(target(here, referrer), expected, `${here} from '${referrer}'`);
    }
    for (const key of ['auth', 'next', 'redirect', 'share', 'orvik_sso', 'signin', 'login', 'ticket']) {
      assert.equal(target(`${H}/?${key}=1`), '', key);
      assert.equal(target(`${H}/app/other?${key}`, `${H}/`), '', key);
    }
  });

  test('scopeTarget with other start addresses', () => {
    const cases = [
      // [start, current address, expected]
      [`${H}/app/browser`, `${H}/`, ''],
      [`${H}/app/browser/tab?x=1`, `${H}/`, ''],
      [`${H}/app/browser-x`, `${H}/`, `${H}/app/browser-x`],
      [`${H}/other/page`, `${H}/`, ''],
      [`${H}/app/`, `${H}/`, ''],
      [`${H}/`, `${H}/`, ''],
      ['not a url', `${H}/`, ''],
      ['', `${H}/`, ''],
      // Written back as the URL parser writes it.
      [`https://${HOST.toUpperCase()}/app/ovel-dwell-pa?a=b c`, `${H}/`, `${H}/app/ovel-dwell-pa?a=b%20c`],
      [`${H}/app/ovel-dwell-pa/deep`, `${H}/app/ovel-dwell-pa/other`, ''],
      [`${H}:8443/app/x`, `${H}:8443/`, `${H}:8443/app/x`],
    ];
    for (const [start, here, expected] of cases) {
      assert.equal(target(here, '', start), expected, `${start} at ${here}`);
    }
  });

  test('the top frame on the launcher is sent back and the bounce recorded', () => {
    const storage = new FakeStorage();
    const {replaced} = loadBridge({href: `${H}/`, storage, clock: {now: 5000}});
    assert.deepEqual(replaced, [START]);
    assert.deepEqual(JSON.parse(storage.getItem(BOUNCE_KEY)), {n: 1, t: 5000});
  });

  test('a page the launcher led to is sent back', () => {
    const {replaced} = loadBridge({href: `${H}/app/other`, referrer: `${H}/`});
    assert.deepEqual(replaced, [START]);
  });

  test('child frames, missing start addresses and pages of the own panel stay', () => {
    const cases = [
      {href: `${H}/`, child: true},
      {href: `${H}/`, panelUrl: NO_GLOBAL},
      {href: `${H}/`, panelUrl: ''},
      {href: `${H}/`, panelUrl: 42},
      {href: `${H}/app/ovel-dwell-pa/x`},
      {href: `${H}/?ticket=1`},
    ];
    for (const options of cases) {
      const storage = new FakeStorage();
      const {win, replaced} = loadBridge({...options, storage});
      assert.deepEqual(replaced, [], String(options.panelUrl?.toString()) + JSON.stringify(options));
      assert.equal(storage.getItem(BOUNCE_KEY), null);
      assert.equal(win.__OV_SCOPE_GUARD__, true);
      assert.equal(typeof win.__ovScopeTarget, 'function');
    }
  });

  test('three bounces within 15 s of each other, then the launcher stays; counting restarts after 15 s', () => {
    const storage = new FakeStorage();
    const clock = {now: 1_000_000};
    const arrive = () => loadBridge({href: `${H}/`, storage, clock}).replaced.length;
    assert.equal(arrive(), 1);
    clock.now += 14_999;
    assert.equal(arrive(), 1);
    clock.now += 14_999;
    assert.equal(arrive(), 1);
    assert.deepEqual(JSON.parse(storage.getItem(BOUNCE_KEY)), {n: 3, t: clock.now});
    clock.now += 14_999;
    assert.equal(arrive(), 0);
    // The stay does not renew the record: 15 s after the last bounce counting starts again.
    clock.now += 1;
    assert.equal(arrive(), 1);
    assert.deepEqual(JSON.parse(storage.getItem(BOUNCE_KEY)), {n: 1, t: clock.now});
  });

  test('stored records that do not count', () => {
    const clock = {now: 100_000};
    for (const stored of [{n: 3, t: 100_000 - 15_000}, {n: '3', t: 100_000}, {n: 3, t: '100000'}, {n: 3},
                          [3, 100_000], 7, null]) {
      const storage = new FakeStorage({[BOUNCE_KEY]: JSON.stringify(stored)});
      const {replaced} = loadBridge({href: `${H}/`, storage, clock});
      assert.deepEqual(replaced, [START], JSON.stringify(stored));
      assert.deepEqual(JSON.parse(storage.getItem(BOUNCE_KEY)), {n: 1, t: 100_000});
    }
    const fraction = new FakeStorage({[BOUNCE_KEY]: JSON.stringify({n: 2.9, t: 99_000})});
    assert.deepEqual(loadBridge({href: `${H}/`, storage: fraction, clock}).replaced, [START]);
    assert.equal(JSON.parse(fraction.getItem(BOUNCE_KEY)).n, 3);
  });

  test('a record that is not JSON switches to the address counter', () => {
    const storage = new FakeStorage({[BOUNCE_KEY]: '{not json'});
    const {replaced} = loadBridge({href: `${H}/`, storage});
    assert.deepEqual(replaced, [`${START}&ovb=1`]);
    assert.equal(storage.getItem(BOUNCE_KEY), '{not json');
  });

  test('failing storage counts in the address', () => {
    const cases = [
      // [current address, expected target or none]
      [`${H}/`, `${START}&ovb=1`],
      [`${H}/?ovb=1`, `${START}&ovb=2`],
      [`${H}/index.html?x=1&ovb=1`, `${START}&ovb=2`],
      [`${H}/?ovb=2`, null],
      [`${H}/?x=1&ovb=7`, null],
      [`${H}/?ovb=junk`, `${START}&ovb=1`],
      [`${H}/?xovb=5`, `${START}&ovb=1`],
    ];
    const failures = [
      {storage: new FailingStorage()},
      {storage: {getItem: () => null, setItem: () => { throw new Error('QuotaExceededError'); }}},
      {extra: Object.defineProperty({}, 'sessionStorage', {get() { throw new Error('SecurityError'); }, enumerable: true})},
    ];
    for (const failure of failures) {
      for (const [href, expected] of cases) {
        const {replaced} = loadBridge({href, ...failure});
        assert.deepEqual(replaced, expected ? [expected] : [], href);
      }
    }
    // The start address's own ovb is replaced, not repeated.
    const {replaced} = loadBridge({href: `${H}/?ovb=1`, panelUrl: `${START}&ovb=9`, storage: new FailingStorage()});
    assert.deepEqual(replaced, [`${START}&ovb=2`]);
  });

  test('a failing navigation or referrer does not break the page', () => {
    const noDocument = Object.defineProperty({}, 'document', {get() { throw new Error('no document'); }});
    assert.deepEqual(loadBridge({href: `${H}/`, extra: noDocument}).replaced, [START]);
    const blocked = {location: {href: `${H}/`, origin: H, replace() { throw new Error('blocked'); }}};
    const {win} = loadBridge({href: `${H}/`, extra: blocked});
    assert.equal(win.__OV_SCOPE_GUARD__, true);
  });
});
