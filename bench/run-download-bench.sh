#!/usr/bin/env bash
# Page-fed download throughput of the shell's add-on install bridge against the bare WebKitGTK program
# (bench/bare_webview). Builds nothing: expects build/ to hold both. Needs root (tests/env/testenv).
#   DOWNLOAD_RUNS (default 5) and DOWNLOAD_MIB (default 64) set the runs of each program and the size.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ORVIK_SHELL=${ORVIK_SHELL:-$root/build/src/main/orvik-desktop-shell}
export BARE_WEBVIEW=${BARE_WEBVIEW:-$root/build/bench/bare_webview}
for program in "$ORVIK_SHELL" "$BARE_WEBVIEW"; do
  [ -x "$program" ] || { echo "run-download-bench: $program is not built (cmake --build build)" >&2; exit 1; }
done
exec "$root/tests/env/testenv" dbus-run-session -- node "$root/bench/download_bench.mjs"
