// The page bridge: the last piece of every window's init script, after the page globals and before
// the document's own scripts. Each section is an immediately invoked function with its own install
// flag; it catches its own errors and never breaks the page. CMake writes the maker's domain into
// the copy that the binary embeds.

// Speech bridge: answers the panel's "orvik.tts.*" messages through the speech commands when the
// shell has a speech client, and marks the page as running in the desktop shell.
(() => {
  'use strict';
  try {
    if (window.__ORVIK_DESKTOP_BRIDGE_INSTALLED__) {
      return;
    }
    window.__ORVIK_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__ORVIK_DESKTOP__ = true;

    const MAKER_DOMAIN = '@ORVIK_MAKER_DOMAIN@';
    const MAX_TEXT = 400;
    const DEFAULT_LANG = 'fa-IR';
    const DEFAULT_RATE = 1.0;
    const MAX_RATE = 2;
    const MESSAGE_PREFIX = 'orvik.tts.';

    let nativeTtsProbed = false;
    let nativeTtsAvailable = false;

    // The framework's invoke through its global page API: its promise, or nothing when there is
    // no page API or the call throws at once.
    function invoke(name, args) {
      try {
        const api = window.__SHELL__;
        if (!api || typeof api.invoke !== 'function') {
          return undefined;
        }
        const pending = api.invoke(name, args);
        return pending && typeof pending.then === 'function' ? pending : undefined;
      } catch (_) {
        return undefined;
      }
    }

    // Fire and forget: the outcome is not awaited and a failure is not reported.
    function send(name, args) {
      const pending = invoke(name, args);
      if (pending) {
        pending.then(undefined, () => {});
      }
    }

    function isTrustedOrigin(origin) {
      // An opaque origin ("null") is never the same as another one, the document's own included.
      if (origin !== 'null' && origin === window.location.origin) {
        return true;
      }
      let host;
      try {
        host = new URL(origin).hostname;
      } catch (_) {
        return false;
      }
      return host === MAKER_DOMAIN || host.endsWith('.' + MAKER_DOMAIN) || host === 'localhost' ||
          host === '127.0.0.1';
    }

    // Whether native speech is available; asks the shell once per document. A probe asked for
    // while the first one is still out answers the cached value (false until then).
    function probeNativeTts() {
      if (nativeTtsProbed) {
        return Promise.resolve(nativeTtsAvailable);
      }
      nativeTtsProbed = true;
      const pending = invoke('tts_available', {});
      if (!pending) {
        nativeTtsAvailable = false;
        return Promise.resolve(false);
      }
      return pending.then(
          (value) => {
            nativeTtsAvailable = Boolean(value);
            return nativeTtsAvailable;
          },
          () => {
            nativeTtsAvailable = false;
            return false;
          });
    }

    // The first MAX_TEXT code units of text, less half a character at the cut: a lone surrogate
    // is no valid text for the shell, which would then refuse the whole call.
    function leadingText(text) {
      let kept = text.slice(0, MAX_TEXT);
      const last = kept.charCodeAt(kept.length - 1);
      if (kept.length < text.length && last >= 0xd800 && last <= 0xdbff) {
        kept = kept.slice(0, -1);
      }
      return kept;
    }

    function speak(data) {
      const text = typeof data.text === 'string' ? leadingText(data.text).trim() : '';
      if (!text) {
        return;
      }
      const lang = typeof data.lang === 'string' ? data.lang : DEFAULT_LANG;
      const rate = typeof data.rate === 'number' && data.rate > 0 && data.rate <= MAX_RATE ?
          data.rate :
          DEFAULT_RATE;
      probeNativeTts().then((available) => {
        if (available) {
          send('tts_speak', {text, lang, rate});
        }
      });
    }

    function answerPing(event) {
      probeNativeTts().then((available) => {
        if (!available) {
          return;
        }
        try {
          const target = event.source || window;
          target.postMessage({type: MESSAGE_PREFIX + 'pong'},
                             event.origin === 'null' ? '*' : event.origin);
        } catch (_) {
          // The sender is gone or refuses the message: no answer.
        }
      });
    }

    window.addEventListener('message', (event) => {
      try {
        const data = event.data;
        if (!data || typeof data.type !== 'string' || !data.type.startsWith(MESSAGE_PREFIX)) {
          return;
        }
        if (!isTrustedOrigin(event.origin)) {
          return;
        }
        switch (data.type) {
          case MESSAGE_PREFIX + 'speak':
            speak(data);
            break;
          case MESSAGE_PREFIX + 'stop':
            if (nativeTtsAvailable) {
              send('tts_stop', {});
            }
            break;
          case MESSAGE_PREFIX + 'ping':
            answerPing(event);
            break;
          default:
            break;
        }
      } catch (_) {
        // A malformed message is ignored.
      }
    });
  } catch (_) {
    // The page goes on without the speech bridge.
  }
})();

// Launcher guard: a top frame that reaches the panel host's launcher entry page, or a page that the
// launcher led to, is sent back to the window's start address (__OV_PANEL_URL), at most three times
// within 15 s of each other.
(() => {
  'use strict';
  try {
    if (window.__OV_SCOPE_GUARD__) {
      return;
    }
    window.__OV_SCOPE_GUARD__ = true;

    const LAUNCHER_ENTRY_PATHS = ['', '/', '/index.html', '/index.htm', '/home'];
    // Query keys of sign-in and hand-off addresses, which are left alone.
    const KEEP_PARAMS = ['auth', 'next', 'redirect', 'share', 'orvik_sso', 'signin', 'login', 'ticket'];
    const PANEL_PATH = /^\/app\/([^/]+)/;
    // The maker's browser panel may open any address.
    const EXEMPT_PANEL = '/app/browser';
    const BOUNCE_KEY = 'orvik.scope.bounce';
    const MAX_BOUNCES = 3;
    const BOUNCE_WINDOW_MS = 15000;
    const ADDRESS_COUNTER = 'ovb';
    const MAX_ADDRESS_BOUNCES = 2;

    function parseUrl(text) {
      try {
        return new URL(text);
      } catch (_) {
        return null;
      }
    }

    function sameOrigin(a, b) {
      return a.protocol === b.protocol && a.host === b.host;
    }

    function isLauncherEntry(path) {
      return LAUNCHER_ENTRY_PATHS.includes(path);
    }

    // The address to send the window back to, or '' to leave it where it is.
    function scopeTarget(start, here, referrer) {
      try {
        const startUrl = parseUrl(start);
        const hereUrl = parseUrl(here);
        if (!startUrl || !hereUrl || !sameOrigin(startUrl, hereUrl)) {
          return '';
        }
        const panel = PANEL_PATH.exec(startUrl.pathname);
        if (!panel) {
          return '';
        }
        const ownPanel = '/app/' + panel[1];
        if (ownPanel === EXEMPT_PANEL) {
          return '';
        }
        if (hereUrl.pathname === ownPanel || hereUrl.pathname.startsWith(ownPanel + '/')) {
          return '';
        }
        if (KEEP_PARAMS.some((key) => hereUrl.searchParams.has(key))) {
          return '';
        }
        if (isLauncherEntry(hereUrl.pathname)) {
          return startUrl.href;
        }
        const from = referrer ? parseUrl(referrer) : null;
        if (from && sameOrigin(from, startUrl) && isLauncherEntry(from.pathname)) {
          return startUrl.href;
        }
        return '';
      } catch (_) {
        return '';
      }
    }

    window.__ovScopeTarget = scopeTarget;

    if (window.top !== window) {
      return;
    }
    const start = window.__OV_PANEL_URL;
    if (typeof start !== 'string' || !start) {
      return;
    }
    const here = String(window.location.href);
    let referrer = '';
    try {
      referrer = String(window.document.referrer || '');
    } catch (_) {
      referrer = '';
    }
    const target = scopeTarget(start, here, referrer);
    if (!target) {
      return;
    }

    // The bounce count in session storage, or null when storage cannot be used.
    function countedBounce() {
      try {
        const storage = window.sessionStorage;
        const now = Date.now();
        const record = JSON.parse(storage.getItem(BOUNCE_KEY));
        let count = 0;
        if (record && typeof record.t === 'number' && now - record.t < BOUNCE_WINDOW_MS &&
            typeof record.n === 'number') {
          count = Math.trunc(record.n);
        }
        if (count >= MAX_BOUNCES) {
          return {go: false};
        }
        storage.setItem(BOUNCE_KEY, JSON.stringify({n: count + 1, t: now}));
        return {go: true};
      } catch (_) {
        return null;
      }
    }

    // Without storage the count travels in the address itself.
    function addressBounce() {
      const written = /[?&]ovb=([^&#]*)/.exec(here);
      const count = (written && parseInt(written[1], 10)) || 0;
      if (count >= MAX_ADDRESS_BOUNCES) {
        return '';
      }
      const next = new URL(target);
      next.searchParams.set(ADDRESS_COUNTER, String(count + 1));
      return next.href;
    }

    const counted = countedBounce();
    if (counted) {
      if (counted.go) {
        window.location.replace(target);
      }
      return;
    }
    const next = addressBounce();
    if (next) {
      window.location.replace(next);
    }
  } catch (_) {
    // The page goes on as if the guard were absent.
  }
})();

// Add-on install bridge: on the add-on's own panel page, answers the page's install messages
// (marked orvikFennet) through the add-on commands. The page downloads the installer itself, with
// its own cookies, and streams it into the shell in base64 chunks; the shell runs it silently.
(() => {
  'use strict';
  try {
    if (window.__ORVIK_FENNET_BRIDGE__) {
      return;
    }
    window.__ORVIK_FENNET_BRIDGE__ = true;

    const MAKER_DOMAIN = '@ORVIK_MAKER_DOMAIN@';
    const PANEL_PATH = /^\/app\/fennet-desktop(\/|$)/;
    const CHUNK_BYTES = 2097152;
    const PROGRESS_INTERVAL_MS = 500;
    const SIZE_TOLERANCE = 4096;
    const BASE64_PIECE = 32768;
    const MAKER_ADDRESS = new RegExp(
        '^https://([a-z0-9-]+\\.)*' + MAKER_DOMAIN.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '/',
        'i');

    if (!PANEL_PATH.test(String(window.location.pathname))) {
      return;
    }
    const pageApi = () => window.__SHELL__;
    const internalApi = () => window.__SHELL_IPC__;
    if (!pageApi() && !internalApi()) {
      return;
    }

    const jobs = new Map();

    function invoke(name, args) {
      try {
        const api = pageApi();
        if (api && typeof api.invoke === 'function') {
          return Promise.resolve(api.invoke(name, args || {}));
        }
        const internal = internalApi();
        if (internal && typeof internal.invoke === 'function') {
          return Promise.resolve(internal.invoke(name, args || {}));
        }
        return Promise.reject(new Error('no shell'));
      } catch (error) {
        return Promise.reject(error);
      }
    }

    function reply(fields) {
      try {
        window.postMessage(Object.assign({orvikFennetReply: 1}, fields), window.location.origin);
      } catch (_) {
        // The page cannot be answered.
      }
    }

    function reasonOf(error) {
      return error && typeof error.message === 'string' && error.message ? error.message :
                                                                         String(error);
    }

    function fileNameOf(url, key) {
      const piece = url.split('?')[0].split('/').pop();
      return piece ? decodeURIComponent(piece) : String(key) + '.exe';
    }

    // Standard padded base64 of bytes; the text behind it is built BASE64_PIECE bytes at a time.
    function toBase64(bytes) {
      const pieces = [];
      for (let at = 0; at < bytes.length; at += BASE64_PIECE) {
        pieces.push(String.fromCharCode.apply(null, bytes.subarray(at, at + BASE64_PIECE)));
      }
      return btoa(pieces.join(''));
    }

    function joined(pieces, length) {
      if (pieces.length === 1) {
        return pieces[0];
      }
      const bytes = new Uint8Array(length);
      let at = 0;
      for (const piece of pieces) {
        bytes.set(piece, at);
        at += piece.length;
      }
      return bytes;
    }

    async function download(job, key, url, size) {
      const response = await fetch(url, {credentials: 'include', signal: job.signal});
      const arrived = Date.now();
      if (!response.ok || !response.body) {
        throw new Error('download ' + response.status);
      }
      const length = Number(response.headers.get('Content-Length'));
      const total = length > 0 ? length : (size ? size : 0);
      await invoke('orvik_fennet_begin', {filename: job.filename, total: total || null});

      let pieces = [];
      let buffered = 0;
      let received = 0;
      let lastTime = arrived;
      let lastReceived = 0;
      // Sends the buffer in chunks of CHUNK_BYTES, the rest too when `all`; a network piece may be
      // far larger than a chunk, and no message to the shell may grow with it.
      const send = async (all) => {
        if (buffered === 0) {
          return;
        }
        const bytes = joined(pieces, buffered);
        let at = 0;
        while (bytes.length - at >= CHUNK_BYTES || (all && at < bytes.length)) {
          const chunk = bytes.subarray(at, Math.min(at + CHUNK_BYTES, bytes.length));
          at += chunk.length;
          await invoke('orvik_fennet_chunk', {data: toBase64(chunk)});
        }
        pieces = at < bytes.length ? [bytes.subarray(at)] : [];
        buffered = bytes.length - at;
      };
      const reader = response.body.getReader();
      for (;;) {
        const {done, value} = await reader.read();
        if (done) {
          break;
        }
        if (job.cancelled) {
          throw new Error('cancelled');
        }
        pieces.push(value);
        buffered += value.length;
        received += value.length;
        const now = Date.now();
        if (now - lastTime >= PROGRESS_INTERVAL_MS) {
          const rate = (received - lastReceived) * 1000 / (now - lastTime);
          reply({op: 'progress', key, received, total, rate});
          lastTime = now;
          lastReceived = received;
        }
        if (buffered >= CHUNK_BYTES) {
          await send(false);
        }
      }
      await send(true);
      reply({op: 'progress', key, received, total: total || received, rate: 0});
      return received;
    }

    async function install(data) {
      const key = data.key;
      const url = typeof data.url === 'string' ? data.url : '';
      if (!MAKER_ADDRESS.test(url)) {
        reply({op: 'state', key, state: 'failed', reason: 'not a Orvik address'});
        return;
      }
      const controller = typeof AbortController === 'function' ? new AbortController() : null;
      const job = {cancelled: false, controller, signal: controller ? controller.signal : undefined};
      const id = String(key);
      jobs.set(id, job);
      const end = () => {
        if (jobs.get(id) === job) {
          jobs.delete(id);
        }
      };
      try {
        job.filename = fileNameOf(url, key);
      } catch (error) {
        // An address whose file name is no valid percent-encoding.
        end();
        reply({op: 'state', key, state: 'failed', reason: reasonOf(error)});
        return;
      }
      reply({op: 'state', key, state: 'downloading'});
      try {
        const received = await download(job, key, url, data.size);
        reply({op: 'state', key, state: 'verifying'});
        if (data.size && Math.abs(received - data.size) > SIZE_TOLERANCE) {
          throw new Error('size differs from the catalogue');
        }
        reply({op: 'state', key, state: 'installing'});
        const result =
            await invoke('orvik_fennet_install', {kind: data.kind === undefined ? null : data.kind});
        end();
        if (result && result.exit === 0) {
          const path = typeof result.path === 'string' ? result.path : '';
          reply({op: 'state', key, state: 'installed', path});
        } else {
          reply({op: 'state', key, state: 'failed',
                 reason: 'installer exit ' + (result ? result.exit : '?')});
        }
      } catch (error) {
        const cancelled = job.cancelled;
        end();
        invoke('orvik_fennet_cancel', {}).catch(() => {});
        reply({op: 'state', key, state: cancelled ? 'cancelled' : 'failed', reason: reasonOf(error)});
      }
    }

    function cancel(data) {
      const job = jobs.get(String(data.key));
      if (!job) {
        return;
      }
      job.cancelled = true;
      try {
        if (job.controller) {
          job.controller.abort();
        }
      } catch (_) {
        // The download ends at its next piece all the same.
      }
    }

    function listInstalled(data) {
      invoke('orvik_fennet_installed', {})
          .then((apps) => reply({op: 'installed', id: data.id, apps: apps || []}),
                () => reply({op: 'installed', id: data.id, apps: []}));
    }

    function launch(data) {
      const path = data.path ? String(data.path) : '';
      invoke('orvik_fennet_launch', {path})
          .then(() => reply({op: 'launched', id: data.id}),
                (error) => reply({op: 'launched', id: data.id, error: String(error)}));
    }

    window.addEventListener('message', (event) => {
      try {
        const data = event.data;
        if (event.source !== window || !data || data.orvikFennet !== 1) {
          return;
        }
        switch (data.op) {
          case 'hello':
            reply({op: 'hello', ok: true});
            break;
          case 'install':
            install(data).catch(() => {});
            break;
          case 'cancel':
            cancel(data);
            break;
          case 'installed':
            listInstalled(data);
            break;
          case 'launch':
            launch(data);
            break;
          default:
            break;
        }
      } catch (_) {
        // A malformed message is ignored.
      }
    });
    reply({op: 'hello', ok: true});
  } catch (_) {
    // The page goes on without the add-on install bridge.
  }
})();
