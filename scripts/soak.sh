#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Blipcount developers
# The real desktop program under a sanitizer, as a user runs it: under an Xvfb display of its
# own with a session bus, the simulated meter as its line input (--demo=600), an autostarted run
# of one-second periods that goes on for ever with Write JPG on (the graph's pictures are made
# all along), the status server started from the Options dialog by key presses, and the page and
# the picture fetched with curl every second. Then SIGTERM. Fails when the program did not
# count, did not serve, did not end with 0, or when the sanitizer reported anything at all.
#   scripts/soak.sh [--preset asan|tsan] [--seconds N] [--binary PATH] [--port P]
#     --preset   which build's program (asan by default); it is built unless --binary is given
#     --seconds  how long the server is polled (300 by default: the five-minute soak)
#     --binary   an already built program (the ctest of a short soak passes its own)
#     --port     the status server's port (a free one by default)
# The program's standard error (its log and any sanitizer report) is kept in
# ${SOAK_LOG:-/tmp/blipcount-soak-PRESET.log}.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
preset=asan
seconds=300
binary=""
port=""
while (($# > 0)); do
  case "$1" in
    --preset) preset="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --binary) binary="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    *) echo "soak: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [[ -z "$binary" ]]; then
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target blipcount >/dev/null
  binary="$source_dir/build/$preset/ui/blipcount"
fi
if [[ -z "$port" ]]; then
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fi
log="${SOAK_LOG:-/tmp/blipcount-soak-$preset.log}"

work="$(mktemp -d /tmp/blipcount-soak.XXXXXX)"
xvfb_pid=""
bus_pid=""
program_pid=""
finish() {
  [[ -n "$program_pid" ]] && kill -KILL "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# Xvfb picks a free display and writes its number.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || { echo "soak: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
display=":$(head -n 1 "$work/display")"

# A session bus of its own, as a desktop has: Qt talks to it (and the alarm's notification would).
bus=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>/dev/null)
bus_address=$(sed -n 1p <<<"$bus")
bus_pid=$(sed -n 2p <<<"$bus")

printf '%s\n' "sampletime 1" "repeat 999999999" "threshold 100" "scale 600.000000" \
  "webport $port" "timingticksperminute 0" "autostart 1" "scrollwidth 60" \
  "   Counts Per Minute   " "savegraph 1" "coincidence 0" >"$work/blipcount.ini"

# The sanitizers' own settings; a report does not stop the program, so that all of them are seen.
# fast_unwind_on_malloc=0: the leak suppressions by library need every frame (tests/lsan.supp).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$source_dir/tests/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:suppressions=$source_dir/tests/tsan.supp"
(cd "$work" && exec env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$display" \
  DBUS_SESSION_BUS_ADDRESS="$bus_address" BLIPCOUNT_LOG_TO_STDERR=1 "$binary" --demo=600 2>"$log") &
program_pid=$!

xdo() { DISPLAY="$display" timeout 60 xdotool "$@"; }
listening() { grep -q "HTTPD: Listening on port $port" "$log"; }
window=$(xdo search --sync --onlyvisible --name '^Blipcount Pulse Logger' | head -n 1)
xdo windowfocus --sync "$window"
xdo key alt+o
options=$(xdo search --sync --onlyvisible --name '^Blipcount Options$' | head -n 1)
# A busy machine (a sanitizer build is slow) may take the key before the dialog is ready for it:
# focus the dialog and press again until the server listens, for a minute at most.
for _ in $(seq 12); do
  xdo windowfocus --sync "$options" || true
  xdo key alt+s
  for _ in $(seq 50); do
    listening && break 2
    sleep 0.1
  done
done
listening || { echo "soak: the server did not start" >&2; exit 1; }
xdo key Escape

pages=0
pictures=0
for ((second = 0; second < seconds; ++second)); do
  status=$(curl -s -m 5 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/" || true)
  [[ "$status" == 200 ]] && pages=$((pages + 1))
  status=$(curl -s -m 5 -o "$work/picture.jpg" -w '%{http_code}' \
    "http://127.0.0.1:$port/blipcount.jpg" || true)
  # A whole JPEG: its start and end markers.
  if [[ "$status" == 200 && "$(head -c 2 "$work/picture.jpg" | od -An -tx1 | tr -d ' ')" == ffd8 &&
    "$(tail -c 2 "$work/picture.jpg" | od -An -tx1 | tr -d ' ')" == ffd9 ]]; then
    pictures=$((pictures + 1))
  fi
  sleep 1
done

kill -TERM "$program_pid"
exit_status=0
wait "$program_pid" || exit_status=$?
program_pid=""

periods=$(grep -c -E '^log\| (#[0-9]+ )?Counts=' "$log" || true)
reports=$(grep -c -E '^(==[0-9]+==ERROR|WARNING: ThreadSanitizer|SUMMARY: [A-Za-z]+Sanitizer)|runtime error:' \
  "$log" || true)
echo "soak ($binary, $seconds s): $periods periods, $pages of $seconds pages and $pictures whole" \
  "pictures served, exit status $exit_status, $reports sanitizer report lines (log: $log)"
failed=0
((periods >= seconds / 2)) || { echo "soak: too few periods counted" >&2; failed=1; }
((pages >= seconds * 9 / 10)) || { echo "soak: the page was not served" >&2; failed=1; }
((pictures >= seconds / 2)) || { echo "soak: the picture was not served whole" >&2; failed=1; }
((exit_status == 0)) || { echo "soak: the program ended with $exit_status" >&2; failed=1; }
if ((reports > 0)); then
  echo "soak: the sanitizer reported:" >&2
  grep -E -A12 '^(==[0-9]+==ERROR|WARNING: ThreadSanitizer)|runtime error:' "$log" | head -n 200 >&2
  failed=1
fi
exit "$failed"
