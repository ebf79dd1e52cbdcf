#!/usr/bin/env bash
# Checks what ./run left without a display (default folder build/run): the panel screenshot shows the
# demonstration page (not a blank or error page), and the stand-in logged the page's command answers.
set -euo pipefail
folder=${1:-build/run}
failed=0
fail() {
  echo "check-run: $*" >&2
  failed=1
}

# The header band of tests/demo/pages/panel.html; a blank screen or an error page has none of it.
BAND_COLOUR='#1f5f8b'
MIN_BAND_SHARE=0.03
MIN_COLOURS=16

shot=$folder/panel.png
if [ ! -s "$shot" ]; then
  fail "no screenshot $shot"
else
  colours=$(identify -format '%k' "$shot")
  [ "$colours" -ge "$MIN_COLOURS" ] || fail "$shot has $colours colours: blank"
  share=$(convert "$shot" -alpha off -fill black +opaque "$BAND_COLOUR" -fill white -opaque "$BAND_COLOUR" \
            -colorspace gray -format '%[fx:mean]' info:)
  awk -v share="$share" -v min="$MIN_BAND_SHARE" 'BEGIN { exit !(share >= min) }' ||
    fail "$shot shows too little of the demonstration page (header band share $share)"
fi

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
echo "check-run: the screenshot shows the demonstration page and the stand-in logged its answers"
