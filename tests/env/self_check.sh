#!/usr/bin/env bash
# Runs inside tests/env/testenv: every test name resolves to loopback and is served with a certificate
# that the system bundle trusts; other names do not resolve; the machine's own trust variables are gone.
set -euo pipefail
fail() { echo "self_check: $*" >&2; exit 1; }

for variable in SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE; do
  [ -z "${!variable+set}" ] || fail "$variable is set"
done
for file in "$TESTENV_CERT" "$TESTENV_KEY" "$TESTENV_CA"; do
  [ -s "$file" ] || fail "missing $file"
done

node -e '
  const https = require("https"), fs = require("fs");
  https.createServer({cert: fs.readFileSync(process.env.TESTENV_CERT), key: fs.readFileSync(process.env.TESTENV_KEY)},
    (request, response) => response.end("host=" + request.headers.host)).listen(443, "127.0.0.1",
    () => fs.writeFileSync(process.env.TESTENV_DIR + "/ready", ""));
' &
for _ in $(seq 100); do [ -e "$TESTENV_DIR/ready" ] && break; sleep 0.05; done

hosts=$(awk '$1 == "127.0.0.1" && $2 != "localhost" { print $2 }' /etc/hosts)
[ -n "$hosts" ] || fail "no test names in /etc/hosts"
[ "$(echo $hosts)" = "$TESTENV_HOSTS" ] || fail "TESTENV_HOSTS differs from /etc/hosts"
for host in $hosts; do
  reply=$(curl --silent --show-error --max-time 5 "https://$host/") || fail "curl https://$host/ failed"
  [ "$reply" = "host=$host" ] || fail "unexpected reply from $host: $reply"
done
if curl --silent --max-time 5 https://not-a-test-name.example/ >/dev/null 2>&1; then
  fail "a name outside the list resolved"
fi
echo "self_check: ok ($(echo $hosts | wc -w) names)"
