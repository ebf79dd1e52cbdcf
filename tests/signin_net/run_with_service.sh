#!/usr/bin/env bash
# Inside tests/env/testenv: starts the stand-in sign-in service, then runs the test binary.
#   run_with_service.sh trusted|untrusted|silent|none TEST_BINARY [ARGS...]
# "untrusted" serves a self-signed certificate that the test CA did not sign; "silent" accepts
# connections and never answers; "none" starts no service.
set -euo pipefail
mode=$1
shift
here=$(dirname "$(readlink -f "$0")")
if [ "$mode" != none ]; then
  args=("$mode")
  if [ "$mode" = untrusted ]; then
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
      -keyout "$TESTENV_DIR/untrusted.key" -out "$TESTENV_DIR/untrusted.pem" \
      -subj "/CN=panel.orvik.example" -addext "subjectAltName=DNS:panel.orvik.example" 2>/dev/null
    args=(untrusted "$TESTENV_DIR/untrusted.pem" "$TESTENV_DIR/untrusted.key")
  fi
  node "$here/service.js" "${args[@]}" &
  for _ in $(seq 200); do
    [ -e "$TESTENV_DIR/ready" ] && break
    sleep 0.05
  done
  [ -e "$TESTENV_DIR/ready" ] || { echo "the stand-in service did not start" >&2; exit 1; }
fi
SIGNIN_SERVICE_MODE=$mode "$@"
