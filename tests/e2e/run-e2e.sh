#!/usr/bin/env bash
# Runs one end-to-end test file (default: shell.test.mjs): the shell ORVIK_SHELL under Xvfb + openbox, in the
# private test network and a private D-Bus session. Exit code 77 (skipped) without root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
file=${1:-shell.test.mjs}
: "${ORVIK_SHELL:?ORVIK_SHELL must name the shell binary}"
if [ ! -x "$ORVIK_SHELL" ]; then
  echo "e2e: $ORVIK_SHELL is not built" >&2
  exit 1
fi
exec "$here/../env/testenv" dbus-run-session -- node --test --test-reporter=spec "$here/$file"
