// The relay between the page API and native code. Runs at document start in the top frame only, in
// an isolated script world of its own: the page and its frames cannot reach the message handler.
(() => {
  'use strict';
  const REQUEST_EVENT = '__shell_ipc_request';
  const RESPONSE_EVENT = '__shell_ipc_response';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.__shell_ipc;
  if (!channel) {
    return;
  }
  const answer = (text) => window.dispatchEvent(new CustomEvent(RESPONSE_EVENT, { detail: text }));
  window.addEventListener(REQUEST_EVENT, (event) => {
    if (typeof event.detail !== 'string') {
      return;
    }
    let id;
    try {
      id = JSON.parse(event.detail).id;
    } catch (_) {
      return;
    }
    channel.postMessage(event.detail).then(answer, (error) => {
      answer(JSON.stringify({ id, ok: false, error: String((error && error.message) || error) }));
    });
  });
})();
