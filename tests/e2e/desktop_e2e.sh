#!/bin/bash
# Opens the desktop window on a virtual display from an installed folder and checks that it
# shows the overview, and that closing it ends the program at once with status 0, also while a
# snapshot runs. Screenshots are kept in ARTIFACT_DIR.
# Usage: desktop_e2e.sh BUILD_DIR SEND_WINDOW_CLOSE ARTIFACT_DIR
set -u
BUILD=$(realpath "$1")
CLOSE=$(realpath "$2")
ARTIFACTS=$3
for tool in Xvfb xdotool import convert curl sqlite3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (make test-deps)"; exit 77; }
done
WORK=$(mktemp -d)
XVFB_PID=
DESKTOP_PID=
cleanup() {
  [ -n "$DESKTOP_PID" ] && kill -9 "$DESKTOP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  exec 5>&- 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
source "$(dirname "$0")/desktop_lib.sh"
mkdir -p "$ARTIFACTS"
ARTIFACTS=$(cd "$ARTIFACTS" && pwd)

# An installed folder, so that snapshots write there and never into the checkout.
INSTALLED="$WORK/hushlog"
install_to "$BUILD" "$INSTALLED" || exit 1

# Xvfb writes the display number it took to descriptor 3 once it accepts clients, so no
# fixed display number can clash with another test or program.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
display_ready() { [ -s "$WORK/display" ]; }
if ! poll 60 display_ready; then
  echo "FAIL: Xvfb did not start"
  cat "$WORK/xvfb.log"
  exit 1
fi
export DISPLAY=":$(head -1 "$WORK/display")"

mkdir "$WORK/elsewhere"
cd "$WORK/elsewhere"
WINDOW=
PORT=
START_MS=

# open_window NAME [ARGS...]: starts the program with ARGS and waits until its window shows a
# drawn page; the screenshot is left in ARTIFACTS/desktop-NAME.png.
open_window() {
  START_MS=$(now_ms)
  "$INSTALLED/hushlog-desktop" "${@:2}" >"$WORK/$1.out" 2>"$WORK/$1.err" &
  DESKTOP_PID=$!
  find_window() { WINDOW=$(xdotool search --name '^Hushlog$' 2>/dev/null | head -1); [ -n "$WINDOW" ]; }
  find_port() { PORT=$(listening_port "$DESKTOP_PID"); [ -n "$PORT" ]; }
  # Antialiased text alone gives dozens of colours; a blank or unpainted window has one or two.
  drawn() {
    import -window root "$ARTIFACTS/desktop-$1.png" 2>/dev/null &&
      [ "$(convert "$ARTIFACTS/desktop-$1.png" -format %k info:)" -ge 40 ]
  }
  if ! poll 90 find_window || ! poll 30 find_port || ! poll 90 drawn "$1"; then
    echo "FAIL: $1: no window with a drawn page (window '$WINDOW', port '$PORT')"
    cat "$WORK/$1.out" "$WORK/$1.err"
    kill -9 "$DESKTOP_PID" 2>/dev/null
    DESKTOP_PID=
    return 1
  fi
}

# pixels_of SHOT COLOUR: how many pixels of the window's area have the colour #RRGGBB.
pixels_of() {
  convert "$1" -crop 1180x760+0+0 +repage -format %c histogram:info:- |
    awk -v colour="$2" 'toupper($3) == toupper(colour) { sub(":", "", $1); n += $1 } END { print n + 0 }'
}

# shows_overview SHOT: the window holds the dashboard's page, styled: its background colour
# covers a large part and its accent colour (the snapshot button, the marked page) shows. Both
# are read from the installed stylesheet, so a change of colours does not break the check;
# an unstyled page, a blank view or the web view's error page fails it.
shows_overview() {
  local css="$INSTALLED/ui/static/style.css" bg accent
  bg=$(sed -n 's/^ *--hl-bg: *\(#[0-9a-fA-F]\{6\}\);.*/\1/p' "$css" | head -1)
  accent=$(sed -n 's/^ *--hl-accent: *\(#[0-9a-fA-F]\{6\}\);.*/\1/p' "$css" | head -1)
  if [ -z "$bg" ] || [ -z "$accent" ]; then
    echo "no --hl-bg or --hl-accent colour in $css"
    return 1
  fi
  local bg_pixels accent_pixels
  bg_pixels=$(pixels_of "$1" "$bg")
  accent_pixels=$(pixels_of "$1" "$accent")
  echo "overview colours: background $bg on $bg_pixels pixels, accent $accent on $accent_pixels"
  [ "$bg_pixels" -ge 45000 ] && [ "$accent_pixels" -ge 2000 ]
}

# close_window NAME: closes the window as a window manager does and checks that the program
# and its web view processes end at once with status 0.
close_window() {
  local helpers status elapsed
  helpers=$(pgrep -P "$DESKTOP_PID")
  local start=$(now_ms)
  "$CLOSE" "$WINDOW" || echo "$1: the close request could not be sent"
  # A program that does not end is killed after a while, so the test fails instead of hanging.
  # Its output goes nowhere, so that its sleep keeps no pipe of the test runner open.
  (sleep 60 && kill -9 "$DESKTOP_PID") >/dev/null 2>&1 &
  local watchdog=$!
  wait "$DESKTOP_PID"
  status=$?
  pkill -P "$watchdog" sleep 2>/dev/null
  kill "$watchdog" 2>/dev/null
  elapsed=$(($(now_ms) - start))
  DESKTOP_PID=
  check "$1: exit status" 0 "$status"
  # Immediate is a few milliseconds; the limit only absorbs a loaded machine.
  check_true "$1: ended at once (${elapsed} ms)" test "$elapsed" -lt 3000
  helpers_gone() { ! ps -o pid= -p "$(echo $helpers | tr ' ' ,)" >/dev/null 2>&1; }
  [ -z "$helpers" ] || check_true "$1: web view processes ended" poll 30 helpers_gone
  check "$1: error output" "" "$(cat "$WORK/$1.err")"
}

# --- The window shows the overview; closing it ends the program ---
if open_window overview; then
  echo "first drawn page after $(($(now_ms) - START_MS)) ms"
  check "window size" "1180x760" \
    "$(xdotool getwindowgeometry "$WINDOW" | sed -n 's/ *Geometry: //p')"
  check "the page served is the overview" 200 "$(http_status "$PORT" /)"
  check_true "the overview shows in the window" shows_overview "$ARTIFACTS/desktop-overview.png"
  close_window overview
else
  failures=$((failures + 1))
fi

# --- Port 0 asks for a free port: the window shows the port the server was bound to ---
if open_window port-zero --port 0; then
  check_true "port 0: a real port is served" test "$PORT" -gt 0
  check_true "port 0: the overview shows in the window" shows_overview \
    "$ARTIFACTS/desktop-port-zero.png"
  close_window port-zero
else
  failures=$((failures + 1))
fi

# --- Closing while a snapshot runs ---
# An exclusive lock on the history database holds the snapshot's first database step for the
# store's busy wait, so the snapshot is surely running when the window closes.
mkdir -p "$INSTALLED/Data"
mkfifo "$WORK/lock"
sqlite3 "$INSTALLED/Data/hushlog.db" <"$WORK/lock" >/dev/null 2>&1 &
exec 5>"$WORK/lock"
printf '.timeout 10000\nBEGIN EXCLUSIVE;\n' >&5
locked() { sqlite3 -cmd ".timeout 0" "$INSTALLED/Data/hushlog.db" "SELECT count(*) FROM sqlite_master" 2>&1 | grep -q locked; }
check_true "database locked" poll 30 locked
if open_window snapshot; then
  check "snapshot started" 204 "$(start_snapshot "$PORT")"
  running() { [ "$(snapshot_status "$PORT")" == running ]; }
  check_true "snapshot running" poll 30 running
  close_window snapshot
  LOG="$INSTALLED/Data/logs/snapshot.log"
  check "the snapshot began" 1 "$(grep -c 'SNAPSHOT START' "$LOG")"
  check "the snapshot did not finish" 0 "$(grep -c -e 'SNAPSHOT END' -e 'COLLECTORS ERROR' "$LOG")"
else
  failures=$((failures + 1))
fi
exec 5>&-

finish
