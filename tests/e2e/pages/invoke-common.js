// Helpers of the invoke test pages: raw request texts past the page API, and waiting for events.
'use strict';
window.INVOKE = (() => {
  const REQUEST_EVENT = '__shell_ipc_request';
  const RESPONSE_EVENT = '__shell_ipc_response';
  const PAGE_EVENT = '__shell_ipc_event';
  let nextId = 1e9;

  // Sends `build(id)` as the request text, as the page API would; settles with what the relay answers.
  function raw(build, timeoutMs = 10000) {
    const id = nextId++;
    const text = build(id);
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        window.removeEventListener(RESPONSE_EVENT, onResponse);
        resolve({outcome: 'timeout'});
      }, timeoutMs);
      function onResponse(event) {
        let reply;
        try {
          reply = JSON.parse(event.detail);
        } catch {
          return;
        }
        if (!reply || reply.id !== id) return;
        window.removeEventListener(RESPONSE_EVENT, onResponse);
        clearTimeout(timer);
        resolve(reply.ok ? {outcome: 'resolved', value: reply.value} : {outcome: 'rejected', error: reply.error});
      }
      window.addEventListener(RESPONSE_EVENT, onResponse);
      window.dispatchEvent(new CompositionEvent(REQUEST_EVENT, {data: text}));
    });
  }

  // Every event of these names that reaches this page's listeners, in order.
  const received = new Map();
  const waiters = [];
  async function listenAll(names) {
    for (const name of names) {
      received.set(name, []);
      await window.__SHELL__.listen(name, ({payload}) => {
        received.get(name).push(payload);
        for (const waiter of [...waiters]) waiter();
      });
    }
  }
  // The next payload of `name` after the `seen` ones already taken, or '<none>' within the time.
  function nextEvent(name, seen, timeoutMs = 5000) {
    return new Promise((resolve) => {
      const check = () => {
        const list = received.get(name);
        if (list.length > seen) {
          waiters.splice(waiters.indexOf(check), 1);
          clearTimeout(timer);
          resolve(list[seen]);
        }
      };
      const timer = setTimeout(() => {
        waiters.splice(waiters.indexOf(check), 1);
        resolve('<none>');
      }, timeoutMs);
      waiters.push(check);
      check();
    });
  }

  // Counts every event the relay hands to this document, whoever listens.
  let handed = 0;
  window.addEventListener(PAGE_EVENT, () => { handed++; }, true);
  const handedCount = () => handed;

  return {raw, listenAll, nextEvent, received, handedCount};
})();
