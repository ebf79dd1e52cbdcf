// The reply to a request for an unknown command sent as the page API sends it, or null when no
// relay to native code answers within timeoutMs.
'use strict';
function relayReply(timeoutMs) {
  const id = 987654321;
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), timeoutMs);
    window.addEventListener('__shell_ipc_response', (event) => {
      let reply;
      try {
        reply = JSON.parse(event.detail);
      } catch (_) {
        return;
      }
      if (reply && reply.id === id) {
        clearTimeout(timer);
        resolve(reply);
      }
    });
    const request = JSON.stringify({id, cmd: 'e2e_relay_probe', args: {}});
    window.dispatchEvent(new CompositionEvent('__shell_ipc_request', {data: request}));
  });
}
