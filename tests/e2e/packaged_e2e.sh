#!/bin/bash
# Installs the packaged folder and runs it from another working directory: a snapshot taken
# through HTTP must leave the database, the archives and the log inside the installed folder,
# with the engine run in-process. Also validates the desktop entry, the daily timer's units and
# the scripts that install them for a user.
# Usage: packaged_e2e.sh BUILD_DIR
set -u
BUILD=$1
for tool in curl desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (make test-deps)"; exit 77; }
done
WORK=$(mktemp -d)
DESKTOP_PID=
cleanup() {
  [ -n "$DESKTOP_PID" ] && kill "$DESKTOP_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
source "$(dirname "$0")/desktop_lib.sh"

# A space in the folder name is the path shape most likely to break the generated files.
INSTALLED="$WORK/Hushlog Folder"
install_to "$BUILD" "$INSTALLED" || exit 1
check "no build-tree marker in the installed folder" no \
  "$([ -e "$INSTALLED/hushlog-project-folder.txt" ] && echo yes || echo no)"
for file in hushlog hushlog-snapshot hushlog-desktop ui/templates/index.html examples \
  desktop/hushlog.desktop desktop/hushlog.svg desktop/hushlog-snapshot.service \
  desktop/hushlog-snapshot.timer desktop/add-to-menu.sh desktop/enable-daily-snapshot.sh; do
  check_true "installed: $file" test -e "$INSTALLED/$file"
done

# --- The dashboard without a window, started from elsewhere ---
mkdir "$WORK/elsewhere"
cd "$WORK/elsewhere"
"$INSTALLED/hushlog-desktop" --no-window >"$WORK/desktop.out" 2>"$WORK/desktop.err" &
DESKTOP_PID=$!
PORT=
find_port() { PORT=$(listening_port "$DESKTOP_PID"); [ -n "$PORT" ]; }
if ! poll 60 find_port; then
  echo "FAIL: hushlog-desktop --no-window never listened"
  cat "$WORK/desktop.out" "$WORK/desktop.err"
  exit 1
fi
page_ready() { [ "$(http_status "$PORT" /)" == 200 ]; }
check_true "the overview answers" poll 60 page_ready
check "a snapshot starts" 204 "$(start_snapshot "$PORT")"
snapshot_done() { case $(snapshot_status "$PORT") in success | error) true ;; *) false ;; esac; }
check_true "the snapshot ends" poll 180 snapshot_done
check "the snapshot succeeds" success "$(snapshot_status "$PORT")"

DATA="$INSTALLED/Data"
check_true "database in the installed folder" test -s "$DATA/hushlog.db"
check "daily archive in the installed folder" "$(date +%F).md" "$(ls "$DATA/reports/daily")"
check "one weekly archive in the installed folder" 1 "$(ls "$DATA/reports/weekly" | wc -l)"
check_true "snapshot log in the installed folder" test -s "$DATA/logs/snapshot.log"
check "both engine runs in-process" 2 "$(grep -c 'ENGINE RUN (in-process): ' "$DATA/logs/snapshot.log")"
check "no engine child process" 0 "$(grep -c 'ENGINE RUN: ' "$DATA/logs/snapshot.log")"
check "no Data folder in the working directory" no "$([ -e "$WORK/elsewhere/Data" ] && echo yes || echo no)"
check "the overview after the snapshot" 200 "$(http_status "$PORT" /)"
kill "$DESKTOP_PID"
wait "$DESKTOP_PID" 2>/dev/null
DESKTOP_PID=
if [ "$failures" -ne 0 ]; then
  echo "--- snapshot.log"; cat "$DATA/logs/snapshot.log" 2>/dev/null
  echo "--- desktop output"; cat "$WORK/desktop.out" "$WORK/desktop.err"
fi

# --- Window mode where no window can open: a message and status 1, never a hang ---
env -u DISPLAY -u WAYLAND_DISPLAY "$INSTALLED/hushlog-desktop" >"$WORK/nodisplay.out" 2>&1
check "no display: status" 1 $?
check "no display: message" "hushlog-desktop: cannot open the window: no display to open a window on; \
start it with --no-window to serve the dashboard without a window" "$(cat "$WORK/nodisplay.out")"
mv "$INSTALLED/hushlog-gtk-window.so" "$WORK/"
env -u WAYLAND_DISPLAY DISPLAY=:0 "$INSTALLED/hushlog-desktop" >"$WORK/nomodule.out" 2>&1
check "no window module: status" 1 $?
check "no window module: message" "hushlog-desktop: cannot load the window module \
'$INSTALLED/hushlog-gtk-window.so'" "$(sed 's/\(\.so'"'"'\):.*/\1/' "$WORK/nomodule.out")"
mv "$WORK/hushlog-gtk-window.so" "$INSTALLED/"

# --- The timer's command, run as the service runs it ---
cd "$INSTALLED"
"$INSTALLED/hushlog-snapshot" >"$WORK/snapshot.out" 2>&1
check "hushlog-snapshot status" 0 $?
check "hushlog-snapshot closing line" \
  "Snapshot completed. If something earns attention, it will appear in the report." \
  "$(tail -1 "$WORK/snapshot.out")"

# --- Desktop entry and icon, added to a user's menu ---
export XDG_DATA_HOME="$WORK/xdg-data" XDG_CONFIG_HOME="$WORK/xdg-config"
cd "$WORK/elsewhere"
"$INSTALLED/desktop/add-to-menu.sh" >/dev/null
check "add-to-menu status" 0 $?
ENTRY="$XDG_DATA_HOME/applications/hushlog.desktop"
check "entry validates" "" "$(desktop-file-validate "$ENTRY" 2>&1)"
check "entry command" "Exec=\"$INSTALLED/hushlog-desktop\"" "$(grep '^Exec=' "$ENTRY")"
check "entry working directory" "Path=$INSTALLED" "$(grep '^Path=' "$ENTRY")"
check_true "icon in the user's theme" cmp -s "$INSTALLED/desktop/hushlog.svg" \
  "$XDG_DATA_HOME/icons/hicolor/scalable/apps/hushlog.svg"
"$INSTALLED/desktop/add-to-menu.sh" --remove >/dev/null
check "add-to-menu --remove" no "$([ -e "$ENTRY" ] && echo yes || echo no)"

# --- The daily timer and its service ---
"$INSTALLED/desktop/enable-daily-snapshot.sh" --no-start >/dev/null
check "enable-daily-snapshot status" 0 $?
UNITS="$XDG_CONFIG_HOME/systemd/user"
check "service command" "ExecStart=\"$INSTALLED/hushlog-snapshot\"" \
  "$(grep '^ExecStart=' "$UNITS/hushlog-snapshot.service")"
check "service working directory" "WorkingDirectory=$INSTALLED" \
  "$(grep '^WorkingDirectory=' "$UNITS/hushlog-snapshot.service")"
check "timer catches up missed runs" "Persistent=true" "$(grep '^Persistent=' "$UNITS/hushlog-snapshot.timer")"
# The verifier needs a user runtime folder, which a container or CI runner may lack; it also
# warns about unknown keys without failing, so its output must be empty too.
if command -v systemd-analyze >/dev/null; then
  export XDG_RUNTIME_DIR="$WORK/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  verify=$(systemd-analyze verify --user "$UNITS/hushlog-snapshot.timer" \
    "$UNITS/hushlog-snapshot.service" 2>&1)
  status=$?
  if [ $status -ne 0 ] && grep -q 'Failed to initialize manager' <<<"$verify"; then
    echo "note: systemd-analyze cannot run here, units not verified: $verify"
  else
    check "units verify" "0 " "$status $verify"
  fi
else
  echo "note: systemd-analyze is not installed, units not verified"
fi

finish
