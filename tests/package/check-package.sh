#!/usr/bin/env bash
# Builds the Debian package from a configured build tree and checks it: lintian (-I --pedantic) reports no
# tag, the notices of the libraries compiled in are in its copyright file, the desktop entry passes
# desktop-file-validate and the AppStream metadata appstreamcli validate, a second packing gives the same
# bytes with every file dated by the last commit, and the program unpacked with dpkg-deb -x runs end to end
# (package.test.mjs, in the test environment).
#   tests/package/check-package.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=${1:-build}
rm -f "$build"/*.deb
cmake --build "$build" --target package
debs=("$build"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "check-package: expected one package in $build" >&2; exit 1; }
deb=$(readlink -f "${debs[0]}")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

echo "== lintian -I --pedantic $deb"
lintian -I --pedantic --fail-on error,warning,info,pedantic --tag-display-limit 0 "$deb"

echo "== the same bytes from a second packing"
cp "$deb" "$root/first.deb"
sleep 1  # a packing dated by the clock would now differ
cmake --build "$build" --target package >/dev/null
cmp "$root/first.deb" "$deb"
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}
dates=$(dpkg-deb --fsys-tarfile "$deb" | tar --list --verbose --full-time --utc | awk '{print $4 " " $5}' | sort -u)
expected=$(date --utc --date "@$epoch" '+%Y-%m-%d %H:%M:%S')
[ "$dates" = "$expected" ] || { echo "check-package: files dated $dates, not $expected (SOURCE_DATE_EPOCH $epoch)" >&2; exit 1; }
echo "every file dated $expected"
rm "$root/first.deb"

dpkg-deb -x "$deb" "$root"
echo "== notices of the libraries compiled in"
"$here/check-notices.sh" "$build" "$root/usr/share/doc/$(dpkg-deb --field "$deb" Package)/copyright"
for entry in "$root"/usr/share/applications/*.desktop; do
  echo "== desktop-file-validate $(basename "$entry")"
  desktop-file-validate "$entry"
done
for metainfo in "$root"/usr/share/metainfo/*.xml; do
  # --no-net: the addresses it names are the maker's, not reachable from here.
  # Its one note is the hyphen of the identifier, which the product's name fixes.
  echo "== appstreamcli validate $(basename "$metainfo")"
  notes=$(appstreamcli validate --no-net --pedantic "$metainfo") || { echo "$notes" >&2; exit 1; }
  echo "$notes"
  if grep -E '^[EWIP]: ' <<<"$notes" | grep -qv ' cid-contains-hyphen '; then
    echo "check-package: appstreamcli has notes beyond the identifier's hyphen" >&2
    exit 1
  fi
done
chmod 755 "$root"
echo "== the unpacked program end to end"
ORVIK_PACKAGE_DEB=$deb ORVIK_PACKAGE_ROOT=$root \
  "$here/../env/testenv" dbus-run-session -- node --test --test-reporter=spec "$here/package.test.mjs"
