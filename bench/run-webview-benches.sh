#!/usr/bin/env bash
# Start-up and invoke benchmarks of the shell against the bare WebKitGTK program (bench/bare_webview).
# Builds nothing: expects build/ to hold both. Needs root (tests/env/testenv).
#   STARTUP_RUNS (default 10) and INVOKE_RUNS (default 6) set the number of runs of each program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ORVIK_SHELL=${ORVIK_SHELL:-$root/build/src/main/orvik-desktop-shell}
export BARE_WEBVIEW=${BARE_WEBVIEW:-$root/build/bench/bare_webview}
for program in "$ORVIK_SHELL" "$BARE_WEBVIEW"; do
  [ -x "$program" ] || { echo "run-webview-benches: $program is not built (cmake --build build)" >&2; exit 1; }
done
exec "$root/tests/env/testenv" dbus-run-session -- node "$root/bench/webview_bench.mjs"
