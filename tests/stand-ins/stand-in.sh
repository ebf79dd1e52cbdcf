#!/bin/sh
# A stand-in for a Windows program that the shell starts (cmd, powershell, explorer.exe, xdg-open).
# Called as: stand-in.sh NAME ARGS... by the wrapper of that name. It records the call and answers:
#   ORVIK_STAND_IN_LOG           folder; each call writes <time>-<pid>.<name>.args (arguments, each
#                                ended by a NUL byte) and .files ("sha256 size path" of each argument
#                                that names a regular file, read while the call runs) and .stdin
#                                (what its standard input is)
#   ORVIK_STAND_IN_<NAME>_OUTPUT a file written to standard output
#   ORVIK_STAND_IN_<NAME>_SLEEP  seconds to wait before exiting
#   ORVIK_STAND_IN_<NAME>_EXIT   the exit code (default 0)
# <NAME> is the program's name in upper case with "." and "-" as "_" and ".exe" dropped: CMD,
# POWERSHELL, EXPLORER, XDG_OPEN.
name=$1
shift
var=$(printf '%s' "${name%.exe}" | tr 'a-z.-' 'A-Z__')
if [ -n "${ORVIK_STAND_IN_LOG:-}" ]; then
  record="$ORVIK_STAND_IN_LOG/$(date +%s%N)-$$.$name"
  : >"$record.files.part"
  for argument in "$@"; do
    if [ -f "$argument" ]; then
      printf '%s %s %s\n' "$(sha256sum <"$argument" | cut -d' ' -f1)" "$(wc -c <"$argument")" \
        "$argument" >>"$record.files.part"
    fi
  done
  mv "$record.files.part" "$record.files"
  readlink /proc/$$/fd/0 >"$record.stdin" || true
  printf '%s\0' "$@" >"$record.args.part"
  mv "$record.args.part" "$record.args"
fi
eval "output=\${ORVIK_STAND_IN_${var}_OUTPUT:-}"
eval "pause=\${ORVIK_STAND_IN_${var}_SLEEP:-}"
eval "code=\${ORVIK_STAND_IN_${var}_EXIT:-0}"
[ -n "$output" ] && cat "$output"
[ -n "$pause" ] && sleep "$pause"
exit "$code"
