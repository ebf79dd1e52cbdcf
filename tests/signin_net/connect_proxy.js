// A small HTTP proxy that only tunnels (CONNECT), for the exchange tests inside tests/env/testenv.
// Listens on 127.0.0.1:3128, appends each tunnel's target ("host:port") as a line to
// $TESTENV_DIR/proxy.log and writes $TESTENV_DIR/proxy-ready once it listens.
'use strict';
const fs = require('fs');
const net = require('net');
const path = require('path');

const dir = process.env.TESTENV_DIR;
const server = net.createServer((client) => {
  client.on('error', () => {});
  let head = '';
  const onData = (chunk) => {
    head += chunk.toString('latin1');
    const end = head.indexOf('\r\n\r\n');
    if (end < 0) return;
    client.removeListener('data', onData);
    const match = /^CONNECT ([^\s:]+):(\d+) HTTP\/1\.[01]\r\n/.exec(head);
    if (!match) {
      client.end('HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    fs.appendFileSync(path.join(dir, 'proxy.log'), `${match[1]}:${match[2]}\n`);
    const upstream = net.connect(Number(match[2]), match[1], () => {
      client.write('HTTP/1.1 200 Connection established\r\n\r\n');
      const rest = Buffer.from(head.slice(end + 4), 'latin1');
      if (rest.length > 0) upstream.write(rest);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    upstream.on('error', () => client.destroy());
    client.on('close', () => upstream.destroy());
  };
  client.on('data', onData);
});
server.listen(3128, '127.0.0.1', () => fs.writeFileSync(path.join(dir, 'proxy-ready'), ''));
