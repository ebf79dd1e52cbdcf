#!/usr/bin/env bash
# Builds the Debian package from a configured build tree and checks it: lintian reports no error, the
# desktop entry passes desktop-file-validate, and the program unpacked with dpkg-deb -x runs end to end
# (package.test.mjs, in the test environment).
#   tests/package/check-package.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
rm -f "$build"/*.deb
cmake --build "$build" --target package
debs=("$build"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "check-package: expected one package in $build" >&2; exit 1; }
deb=$(readlink -f "${debs[0]}")
echo "== lintian $deb"
lintian --fail-on error --tag-display-limit 0 "$deb"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for entry in "$root"/usr/share/applications/*.desktop; do
  echo "== desktop-file-validate $(basename "$entry")"
  desktop-file-validate "$entry"
done
chmod 755 "$root"
echo "== the unpacked program end to end"
ORVIK_PACKAGE_DEB=$deb ORVIK_PACKAGE_ROOT=$root \
  "$here/../env/testenv" dbus-run-session -- node --test --test-reporter=spec "$here/package.test.mjs"
