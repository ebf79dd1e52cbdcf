#!/usr/bin/env bash
# Runs the end-to-end tests: the shell ORVIK_SHELL under Xvfb + openbox, in the private test network and a
# private D-Bus session. Exit code 77 (skipped) without root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${ORVIK_SHELL:?ORVIK_SHELL must name the shell binary}"
if [ ! -x "$ORVIK_SHELL" ]; then
  echo "e2e: $ORVIK_SHELL is not built" >&2
  exit 1
fi
exec "$here/../env/testenv" dbus-run-session -- node --test --test-reporter=spec "$here/shell.test.mjs"
