#!/usr/bin/env bash
# The packaging step's mark writer on copies of a program that prints its bundle-type answer: the kind it
# writes is the answer; a refused kind or a program without the mark's section is left unchanged.
#   bundle_mark_writer_test.sh PROBE WRITER_SCRIPT OBJCOPY
set -euo pipefail
probe=$1 writer=$2 objcopy=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected $2, got $3" >&2
    failed=1
  else
    echo "ok   $1"
  fi
}
mark() {  # file kind
  cmake -DEXECUTABLE="$1" -DBUNDLE_TYPE="$2" -DOBJCOPY="$objcopy" -P "$writer" >"$work/writer.log" 2>&1
}

check "unmarked answer" null "$("$probe")"

for kind in deb nsis 0123456789abcdefghijklmnopqrstu; do
  cp "$probe" "$work/marked"
  mark "$work/marked" "$kind" || { cat "$work/writer.log" >&2; failed=1; }
  check "marked $kind" "\"$kind\"" "$("$work/marked")"
done

# Marking again replaces the kind; nothing of the longer one is left behind.
mark "$work/marked" deb
check "marked again" '"deb"' "$("$work/marked")"

for kind in "" Deb "de b" "deb;rpm" 0123456789abcdefghijklmnopqrstuv; do
  cp "$probe" "$work/refused"
  if mark "$work/refused" "$kind"; then
    check "kind \"$kind\" refused" refused written
  else
    check "kind \"$kind\" refused, program unchanged" same \
      "$(cmp -s "$probe" "$work/refused" && echo same || echo changed)"
  fi
done

# A program without the mark's section.
cp "$(type -P true)" "$work/other"
if mark "$work/other" deb; then
  check "program without the section refused" refused written
else
  check "program without the section unchanged" same \
    "$(cmp -s "$(type -P true)" "$work/other" && echo same || echo changed)"
fi
check "no work files left" "" "$(ls "$work" | grep -v -x -e marked -e refused -e other -e writer.log || true)"

exit "$failed"
