// Stand-in for the sign-in service on port 443 (and plain HTTP on port 80), for the exchange tests.
//
// Each request is answered from $TESTENV_DIR/scenario.json, an object keyed by path:
//   { "/api/sso/ticket": { "status": 200, "headers": { "Location": "/x" }, "body": "{...}",
//                          "headerDelayMs": 0, "bodyDelayMs": 0 } }
// ("bodyBase64" in place of "body" gives bytes that are not UTF-8.)
// A path without an entry gets 404. Every byte received on any connection is appended, in order, to
// $TESTENV_DIR/wire-https.raw (port 80: wire-http.raw), so tests can read back the exact requests.
// Usage: node service.js [trusted|untrusted UNTRUSTED_CERT UNTRUSTED_KEY|silent]; writes
// $TESTENV_DIR/ready. "silent" accepts connections on port 443 and never says a word (no TLS).
'use strict';
const fs = require('fs');
const https = require('https');
const net = require('net');
const path = require('path');

const dir = process.env.TESTENV_DIR;
const [mode = 'trusted', untrustedCert, untrustedKey] = process.argv.slice(2);
const tls = mode === 'silent' ? {} : mode === 'untrusted'
  ? { cert: fs.readFileSync(untrustedCert), key: fs.readFileSync(untrustedKey) }
  : { cert: fs.readFileSync(process.env.TESTENV_CERT), key: fs.readFileSync(process.env.TESTENV_KEY) };

function scenarioFor(url) {
  let scenario = {};
  try {
    scenario = JSON.parse(fs.readFileSync(path.join(dir, 'scenario.json'), 'utf8'));
  } catch (error) {
    // no scenario: every path is unknown
  }
  return scenario[url.split('?')[0]];
}

function answer(request, response) {
  const entry = scenarioFor(request.url);
  response.on('error', () => {});
  if (!entry) {
    response.writeHead(404, { 'Content-Type': 'text/plain' });
    response.end('no scenario');
    return;
  }
  const sendHeaders = () => {
    if (response.destroyed) return;
    response.writeHead(entry.status ?? 200, entry.headers ?? {});
    response.flushHeaders();
    const body = entry.bodyBase64 !== undefined ? Buffer.from(entry.bodyBase64, 'base64')
                                                 : (entry.body ?? '');
    const sendBody = () => {
      if (!response.destroyed) response.end(body);
    };
    if (entry.bodyDelayMs) setTimeout(sendBody, entry.bodyDelayMs); else sendBody();
  };
  if (entry.headerDelayMs) setTimeout(sendHeaders, entry.headerDelayMs); else sendHeaders();
}

function record(socket, file) {
  socket.on('error', () => {});
  socket.on('data', (chunk) => fs.appendFileSync(path.join(dir, file), chunk));
}

// The HTTP parser sees each chunk before `record` does; a reply waits for the whole request and then
// one more turn, so the bytes are on record before any reply leaves.
const secure = mode === 'silent'
  ? net.createServer((socket) => record(socket, 'wire-https.raw'))
  : https.createServer(tls, (request, response) => {
    request.on('end', () => setImmediate(answer, request, response));
    request.resume();
  });
secure.on('secureConnection', (socket) => record(socket, 'wire-https.raw'));
// Plain HTTP only records: nothing should ever arrive here.
const plain = net.createServer((socket) => {
  record(socket, 'wire-http.raw');
  socket.once('data', () => setImmediate(() => {
    socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
  }));
});

let listening = 0;
const ready = () => {
  if (++listening === 2) fs.writeFileSync(path.join(dir, 'ready'), '');
};
secure.listen(443, '127.0.0.1', ready);
plain.listen(80, '127.0.0.1', ready);
