// The relay between the page API and native code. Runs at document start in the top frame only, in
// an isolated script world of its own: the page and its frames cannot reach the message handler.
(() => {
  'use strict';
  const REQUEST_EVENT = '__shell_ipc_request';
  const RESPONSE_EVENT = '__shell_ipc_response';
  const PAGE_EVENT = '__shell_ipc_event';
  // Native code reads at most 32 MiB of UTF-8; a text of more code units is surely longer.
  const MAX_REQUEST_LENGTH = 32 * 1024 * 1024;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.__shell_ipc;
  if (!channel) {
    return;
  }
  // This document's identity. Native code files the page's event listeners under it and hands
  // events to this relay with it; an event for another document is not this page's.
  const DOCUMENT = Array.from(crypto.getRandomValues(new Uint32Array(4)),
                              (word) => word.toString(16).padStart(8, '0')).join('');
  Object.defineProperty(window, '__shellDeliverEvent', {
    value: (document, event, payload) => {
      if (document !== DOCUMENT) {
        return false;
      }
      // As a composition event's data, like the page API's requests: no copy between worlds.
      const text = JSON.stringify({ event, payload });
      window.dispatchEvent(new CompositionEvent(PAGE_EVENT, { data: text }));
      return true;
    },
  });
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
  // Native code answers what it could read itself; a refused text needs its id read here. The page
  // API writes the id first.
  const LEADING_ID = /^\{"id":(\d+),/;
  const MAX_PARSED_FAILURE = 1024 * 1024;
  function answerFailure(text, error) {
    let id;
    const leading = LEADING_ID.exec(text.slice(0, 40));
    if (leading) {
      id = Number(leading[1]);
    } else if (text.length <= MAX_PARSED_FAILURE) {
      try {
        id = JSON.parse(text).id;
      } catch (_) {
        return;
      }
    } else {
      return;
    }
    answer(JSON.stringify({ id, ok: false, error: String((error && error.message) || error) }));
  }
  window.addEventListener(REQUEST_EVENT, (event) => {
    // The page API sends a composition event's data; a custom event's detail is read as well.
    const text = typeof event.data === 'string' ? event.data : event.detail;
    if (typeof text !== 'string') {
      return;
    }
    if (text.length > MAX_REQUEST_LENGTH) {
      answerFailure(text, 'IPC message too large');
      return;
    }
    // Unpaired surrogate halves become U+FFFD here, as when the web platform turns script strings
    // into Unicode text; native code gets the text whole.
    channel.postMessage({ document: DOCUMENT, request: text.toWellFormed() })
      .then(answer, (error) => answerFailure(text, error));
  });
})();
