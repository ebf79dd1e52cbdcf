#!/bin/sh
# A stand-in for a Windows program that the shell starts (cmd, powershell, explorer.exe, xdg-open).
# Called as: stand-in.sh NAME ARGS... by the wrapper of that name. It records the call and answers:
#   ORVIK_STAND_IN_LOG           folder; each call writes <time>-<pid>.<name>.args (arguments, each
#                                ended by a NUL byte), .files ("sha256 size path" of each argument
#                                that names a regular file, read while the call runs) and .stdin
#                                (what its standard input is)
#   ORVIK_STAND_IN_<NAME>_OUTPUT a file written to standard output
#   ORVIK_STAND_IN_<NAME>_SLEEP  seconds to wait before exiting
#   ORVIK_STAND_IN_<NAME>_EXIT   the exit code (default 0)
# <NAME> is the program's name in upper case with "." and "-" as "_" and ".exe" dropped: CMD,
# POWERSHELL, EXPLORER, XDG_OPEN. A file <name>.exit or <name>.sleep in the log folder, when
# present, gives that setting instead, so a test can change it while the shell runs.
name=$1
shift
var=$(printf '%s' "${name%.exe}" | tr 'a-z.-' 'A-Z__')
log=${ORVIK_STAND_IN_LOG:-}
if [ -n "$log" ]; then
  record="$log/$(date +%s%N)-$$.$name"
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
# setting KEY DEFAULT: the file <name>.<key> of the log folder, else ORVIK_STAND_IN_<NAME>_<KEY>.
setting() {
  if [ -n "$log" ] && [ -f "$log/$name.$1" ]; then
    cat "$log/$name.$1"
  else
    eval "printf '%s' \"\${ORVIK_STAND_IN_${var}_$(printf '%s' "$1" | tr 'a-z' 'A-Z'):-$2}\""
  fi
}
output=$(setting output '')
pause=$(setting sleep '')
code=$(setting exit 0)
[ -n "$output" ] && cat "$output"
[ -n "$pause" ] && sleep "$pause"
exit "$code"
