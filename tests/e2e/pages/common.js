// Helpers of the end-to-end test pages: call commands, read the shell's globals, report to the server.
'use strict';
window.E2E = (() => {
  const describe = (value) => (value === undefined ? '<undefined>' : value);

  function globals() {
    return {
      panelUrl: describe(window.__OV_PANEL_URL),
      bootLang: describe(window.__OV_BOOT_LANG),
      shell: typeof window.__SHELL__,
      shellIpc: typeof window.__SHELL_IPC__,
      webkit: typeof window.webkit,
    };
  }

  // One command call through `api` (the page API object), settled within `timeoutMs`.
  async function callWith(api, name, args, timeoutMs = 5000) {
    if (!api || typeof api.invoke !== 'function') return {outcome: 'no-api'};
    let timer;
    const timeout = new Promise((resolve) => {
      timer = setTimeout(() => resolve({outcome: 'timeout'}), timeoutMs);
    });
    const attempt = (async () => {
      try {
        const value = await api.invoke(name, args);
        return {outcome: 'resolved', value: describe(value)};
      } catch (error) {
        return {outcome: 'rejected', type: typeof error, error: typeof error === 'string' ? error : String(error)};
      }
    })();
    const result = await Promise.race([attempt, timeout]);
    clearTimeout(timer);
    return result;
  }

  const call = (name, args, timeoutMs) => callWith(window.__SHELL__, name, args, timeoutMs);

  function param(name) {
    return new URLSearchParams(location.search).get(name);
  }

  // Posts what the page saw; the server answers with the address to go to next, if any.
  async function report(data) {
    const response = await fetch('/e2e/report', {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({page: location.pathname + location.search, href: location.href, ...data}),
    });
    const {next} = await response.json();
    if (next) location.href = next;
  }

  return {globals, call, callWith, param, report};
})();
