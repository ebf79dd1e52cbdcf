// The framework's page API, run in the top frame of every page at document start. The framework
// appends the call "(true)" or "(false)": whether the global page object __SHELL__ is published.
// Calls travel as DOM events to a relay in an isolated script world, the only place that can reach
// native code; the internal object __SHELL_IPC__ always exists.
(function (publishGlobalApi) {
  'use strict';
  if (window.__SHELL_IPC__) {
    return;
  }
  const REQUEST_EVENT = '__shell_ipc_request';
  const RESPONSE_EVENT = '__shell_ipc_response';
  const PAGE_EVENT = '__shell_ipc_event';
  const BASE64_PIECE = 32768;
  const dispatch = EventTarget.prototype.dispatchEvent.bind(window);
  // The text travels as the data of a composition event: a DOM string, which the relay's world
  // reads without a copy (a custom event's detail is cloned between script worlds). One event
  // object, re-initialised for each request, is far cheaper across script worlds than a new event
  // per call; a request made while it is still being dispatched gets an event of its own.
  const requestEvent = new CompositionEvent(REQUEST_EVENT);
  let requestInFlight = false;
  function sendRequest(text) {
    if (requestInFlight) {
      dispatch(new CompositionEvent(REQUEST_EVENT, { data: text }));
      return;
    }
    requestInFlight = true;
    try {
      requestEvent.initCompositionEvent(REQUEST_EVENT, false, false, null, text);
      dispatch(requestEvent);
    } finally {
      requestInFlight = false;
    }
  }
  const pending = new Map();
  const handlers = new Map();
  let nextId = 1;

  window.addEventListener(RESPONSE_EVENT, (event) => {
    if (typeof event.detail !== 'string') {
      return;
    }
    let reply;
    try {
      reply = JSON.parse(event.detail);
    } catch (_) {
      return;
    }
    const call = reply && pending.get(reply.id);
    if (!call) {
      return;
    }
    pending.delete(reply.id);
    if (reply.ok) {
      call.resolve(reply.value);
    } else {
      call.reject(String(reply.error));
    }
  });

  function toBase64(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += BASE64_PIECE) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + BASE64_PIECE));
    }
    return btoa(binary);
  }

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      const message = { id, cmd: String(cmd) };
      if (args instanceof ArrayBuffer) {
        message.bytes = toBase64(new Uint8Array(args));
      } else if (ArrayBuffer.isView(args)) {
        message.bytes = toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      } else {
        message.args = args === undefined ? {} : args;
      }
      let text;
      try {
        text = JSON.stringify(message);
      } catch (error) {
        reject(String(error));
        return;
      }
      pending.set(id, { resolve, reject });
      sendRequest(text);
    });
  }

  // Called with each event this page listens for.
  function deliver(event, payload) {
    for (const [id, entry] of handlers) {
      if (entry.event === event) {
        try {
          entry.handler({ event, id, payload });
        } catch (error) {
          console.error(error);
        }
      }
    }
  }

  // The relay hands on the events native code sends to this document.
  window.addEventListener(PAGE_EVENT, (message) => {
    if (typeof message.data !== 'string') {
      return;
    }
    let parsed;
    try {
      parsed = JSON.parse(message.data);
    } catch (_) {
      return;
    }
    deliver(parsed.event, parsed.payload);
  });

  function listen(event, handler) {
    const id = nextId++;
    handlers.set(id, { event, handler });
    return invoke('event_listen', { event, handler: id }).then(
      () => () => {
        handlers.delete(id);
        return invoke('event_unlisten', { event, eventId: id });
      },
      (error) => {
        handlers.delete(id);
        throw error;
      });
  }

  function emit(event, payload) {
    return invoke('event_emit', { event, payload });
  }

  function emitTo(target, event, payload) {
    return invoke('event_emit_to', { target, event, payload });
  }

  const define = (name, value) =>
    Object.defineProperty(window, name, { value: Object.freeze(value), enumerable: false });
  define('__SHELL_IPC__', { invoke, deliver });
  if (publishGlobalApi) {
    define('__SHELL__', { invoke, listen, emit, emitTo });
  }
})
