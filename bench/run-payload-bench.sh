#!/usr/bin/env bash
# Payload-scaling benchmark of the invoke path: the shell against the bare WebKitGTK program
# (bench/bare_webview). Builds nothing: expects build/ to hold both. Needs root (tests/env/testenv).
#   PAYLOAD_RUNS (default 4) sets the number of runs of each program and PAYLOAD_MIB (default 64) the
#   bytes carried per size and batch; BEFORE_SHELL may name an earlier build of the shell to run in the
#   same rotation.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ORVIK_SHELL=${ORVIK_SHELL:-$root/build/src/main/orvik-desktop-shell}
export BARE_WEBVIEW=${BARE_WEBVIEW:-$root/build/bench/bare_webview}
for program in "$ORVIK_SHELL" "$BARE_WEBVIEW"; do
  [ -x "$program" ] || { echo "run-payload-bench: $program is not built (cmake --build build)" >&2; exit 1; }
done
exec "$root/tests/env/testenv" dbus-run-session -- node "$root/bench/payload_bench.mjs"
