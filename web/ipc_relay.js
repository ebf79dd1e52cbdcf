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
  // As in the page API: one reusable response event, a fresh one only while it is in dispatch.
  const responseEvent = new CustomEvent(RESPONSE_EVENT);
  let answering = false;
  function answer(text) {
    if (answering) {
      window.dispatchEvent(new CustomEvent(RESPONSE_EVENT, { detail: text }));
      return;
    }
    answering = true;
    try {
      responseEvent.initCustomEvent(RESPONSE_EVENT, false, false, text);
      window.dispatchEvent(responseEvent);
    } finally {
      answering = false;
    }
  }
  // Native code reads the request; only a refused message needs its id here.
  function answerFailure(text, error) {
    let id;
    try {
      id = JSON.parse(text).id;
    } catch (_) {
      return;
    }
    answer(JSON.stringify({ id, ok: false, error: String((error && error.message) || error) }));
  }
  window.addEventListener(REQUEST_EVENT, (event) => {
    const text = event.detail;
    if (typeof text !== 'string') {
      return;
    }
    channel.postMessage(text).then(answer, (error) => answerFailure(text, error));
  });
})();
