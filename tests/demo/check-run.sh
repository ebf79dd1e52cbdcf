#!/usr/bin/env bash
# Checks what ./run left without a display (default folder build/run): the panel screenshot shows the
# demonstration page (not a blank or error page), the offline screenshot the shell's own offline page
# (not a blank screen or WebKit's error page), and the stand-in logged the page's command answers.
set -euo pipefail
folder=${1:-build/run}
failed=0
fail() {
  echo "check-run: $*" >&2
  failed=1
}

MIN_COLOURS=16

# The share of the screenshot's pixels that have exactly the colour.
share_of() {
  convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -colorspace gray -format '%[fx:mean]' info:
}

# check_shot FILE WHAT COLOUR MIN_SHARE [COLOUR MIN_SHARE...]: FILE is no blank screen, and each colour
# of the page covers at least its share of it.
check_shot() {
  local shot=$1 what=$2
  shift 2
  if [ ! -s "$shot" ]; then
    fail "no screenshot $shot"
    return
  fi
  local colours
  colours=$(identify -format '%k' "$shot")
  [ "$colours" -ge "$MIN_COLOURS" ] || fail "$shot has $colours colours: blank"
  while [ "$#" -gt 0 ]; do
    local share
    share=$(share_of "$shot" "$1")
    awk -v share="$share" -v min="$2" 'BEGIN { exit !(share >= min) }' ||
      fail "$shot shows too little of $what (share of $1: $share, at least $2 expected)"
    shift 2
  done
}

# The header band of tests/demo/pages/panel.html; a blank screen or an error page has none of it.
check_shot "$folder/panel.png" "the demonstration page" '#1f5f8b' 0.03
# The background and the retry button of web/offline_page.html; WebKit's error page is white.
check_shot "$folder/offline.png" "the offline page" '#0b1220' 0.3 '#2f8f5b' 0.001

log=$folder/stand-in.log
expected=(
  'answer app_name = "Orvik-ovel-dwell-pa"'
  'answer app_version = "1.2.0"'
  'answer orvik_app_ready = null'
  'answer orvik_gate_open = null'
)
# Every command of the page has one logged outcome, whether an answer or an error text.
commands=(app_identifier app_bundle_type app_framework_version tts_available orvik_signin_state)
if [ ! -s "$log" ]; then
  fail "no stand-in log $log"
else
  for line in "${expected[@]}"; do
    grep -qxF "$line" "$log" || fail "$log lacks: $line"
  done
  for name in "${commands[@]}"; do
    grep -qE "^(answer $name = |error  $name: .)" "$log" || fail "$log has no outcome of $name"
  done
fi

[ "$failed" -eq 0 ] || exit 1
echo "check-run: the screenshots show the demonstration page and the offline page, and the stand-in logged" \
  "the page's answers"
