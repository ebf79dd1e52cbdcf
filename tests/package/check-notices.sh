#!/usr/bin/env bash
# Every library whose code the program carries, not only links, has its notice in the package's copyright
# file: from the headers that the compiler read for the program's objects (ninja's dependency log), the
# Debian packages that ship headers but no library are the ones compiled in, and each needs a stanza that
# names it ("Debian package NAME"). Kernel and X protocol headers only declare interfaces.
#   tests/package/check-notices.sh BUILD_DIR COPYRIGHT_FILE [PROGRAM_TARGET]
set -euo pipefail
build=$1 copyright=$2 program=${3:-src/main/orvik-desktop-shell}
interface_only=(linux-libc-dev x11proto-dev)

# The explicit and implicit inputs of a ninja target, one a line.
inputs() {
  ninja -C "$build" -t query "$1" |
    awk '/^  input:/ {on = 1; next} /^  [a-z]/ {on = 0} on && /^    / {sub(/^    (\| )?/, ""); if ($0 !~ /^\|/) print}'
}

objects=()
while read -r input; do
  case $input in
    *.o) objects+=("$input") ;;
    *.a) [ "${input#/}" = "$input" ] && while read -r member; do
           [ "${member%.o}" != "$member" ] && objects+=("$member")
         done < <(inputs "$input") ;;
  esac
done < <(inputs "$program")
[ ${#objects[@]} -gt 0 ] || { echo "check-notices: no objects found for $program in $build" >&2; exit 1; }

# The system's headers; the project's own are under its source and build folders.
headers=$(ninja -C "$build" -t deps "${objects[@]}" | awk '/^    \/usr\// {print $1}' | sort -u)
[ -n "$headers" ] || { echo "check-notices: ninja knows no headers of $program" >&2; exit 1; }
owners=$(xargs dpkg -S <<<"$headers" 2>/dev/null || true)
unowned=$(comm -23 <(echo "$headers") <(sed 's/^.*: //' <<<"$owners" | sort -u))
if [ -n "$unowned" ]; then
  echo "FAIL headers of no Debian package, their licences unknown:" >&2
  head -20 <<<"$unowned" >&2
  exit 1
fi
packages=$(sed 's/: \/.*//' <<<"$owners" | tr ',' '\n' | sed 's/^ *//; s/:.*//' | sort -u)

notices=$(tr '\n' ' ' <"$copyright" | tr -s ' ')
failed=0
compiled_in=0
for package in $packages; do
  dpkg -L "$package" | grep -qE '/lib[^/]*\.(so|a)(\.[0-9.]+)?$' && continue
  printf '%s\n' "${interface_only[@]}" | grep -qx "$package" && continue
  compiled_in=$((compiled_in + 1))
  if grep -qF "Debian package $package" <<<"$notices"; then
    echo "ok   $package: compiled in, its notice is in $(basename "$copyright")"
  else
    echo "FAIL $package: compiled into $program, but $copyright has no stanza for it" >&2
    failed=1
  fi
done
[ "$compiled_in" -gt 0 ] || { echo "check-notices: found no header-only library at all" >&2; exit 1; }
exit $failed
