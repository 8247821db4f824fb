#!/bin/bash
# The cross-built Windows programs under an emulator (Wine), from an installed folder: the engine
# writes the reports of this machine's own build apart from line endings, a packaged snapshot
# started as the scheduled task starts it keeps its files inside its folder, and the desktop
# program serves the overview, with and without handing it to the browser, until Ctrl+C.
# Usage: windows_e2e.sh BUILD_DIR SOURCE_DIR REFERENCE_ENGINE EMULATOR...
set -u
BUILD=$1
SOURCE_DIR=$2
REFERENCE=$3
shift 3
RUN=("$@")
if [ ! -x "$REFERENCE" ]; then
  echo "SKIP: no engine built for this machine to compare with (set HUSHLOG_REFERENCE_ENGINE)"
  exit 77
fi
WORK=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  "${RUN[@]}" reg delete 'HKCU\Software\Wine\WineBrowser' /v Browsers /f >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
source "$(dirname "$0")/desktop_lib.sh"

APP=$WORK/pkg/hushlog
cmake --install "$BUILD" --prefix "$APP" >/dev/null || { echo "FAIL: install"; exit 1; }

lf() { sed 's/\r$//' "$1"; }                  # the text with CR LF read as LF
crlf_only() { ! grep -q $'[^\r]$' "$1"; }       # every line of the file ends in CR LF
same_file() { cmp -s <(lf "$1") "$2"; }        # equal to the LF file apart from line endings

# ---- The engine: the same reports and console text as this machine's build.
mkdir -p "$WORK/linux" "$WORK/windows"
cp "$SOURCE_DIR"/examples/*.json "$WORK/linux/"
cp "$SOURCE_DIR"/examples/*.json "$WORK/windows/"
engine_runs=(
  "daily|--events events.sample.json --driftmark driftmark.sample.json --pulsewell pulsewell.sample.json --output daily.md --debug"
  "db|--events events.sample.json --driftmark driftmark.sample.json --pulsewell pulsewell.sample.json --db Data/hushlog.db --output db.md"
  "weekly|--events events.sample.json --db Data/hushlog.db --weekly"
)
for entry in "${engine_runs[@]}"; do
  name=${entry%%|*}
  read -r -a args <<<"${entry#*|}"
  (cd "$WORK/linux" && "$REFERENCE" "${args[@]}" >"$name.out" 2>"$name.err")
  linux_status=$?
  (cd "$WORK/windows" && "${RUN[@]}" "$APP/hushlog.exe" "${args[@]}" >"$name.out" 2>"$name.err")
  check "engine $name status" "$linux_status" $?
  check_true "engine $name console" same_file "$WORK/windows/$name.out" "$WORK/linux/$name.out"
  check_true "engine $name errors" same_file "$WORK/windows/$name.err" "$WORK/linux/$name.err"
done
for report in daily.md db.md weekly_report.md; do
  check_true "$report written" test -s "$WORK/linux/$report"
  check_true "$report as on Linux" same_file "$WORK/windows/$report" "$WORK/linux/$report"
  check_true "$report in CR LF" crlf_only "$WORK/windows/$report"
done

# ---- A packaged snapshot, started from elsewhere through the scheduled task's script. Under
# Wine the PowerShell and shell-object queries print nothing: the collectors find nothing and
# say nothing, and the snapshot still succeeds.
mkdir -p "$WORK/elsewhere"
today=$(date +%F)
(cd "$WORK/elsewhere" && "${RUN[@]}" cmd /c "$("${RUN[@]}" winepath -w "$APP/daily-snapshot.cmd")" \
  >"$WORK/snapshot.out" 2>"$WORK/snapshot.err")
check "snapshot status" 0 $?
check "snapshot closing line" \
  "Snapshot completed. If something earns attention, it will appear in the report." \
  "$(lf "$WORK/snapshot.out")"
check "snapshot leaves the working directory alone" "" "$(ls -A "$WORK/elsewhere")"
for file in Data/hushlog.db Data/logs/snapshot.log "Data/reports/daily/$today.md" \
  daily_report.md weekly_report.md tools/events.empty.json; do
  check_true "snapshot wrote $file in its folder" test -s "$APP/$file"
done
check "one weekly archive" "1" "$(ls "$APP/Data/reports/weekly" | wc -l | tr -d ' ')"
check "log in CR LF" "yes" "$(crlf_only "$APP/Data/logs/snapshot.log" && echo yes)"
check "log names the folder, packaged" \
  "date=$today root=$("${RUN[@]}" winepath -w "$APP" | tr -d '\r') frozen=True" \
  "$(lf "$APP/Data/logs/snapshot.log" | grep '^date=')"
check "no collector error" "0" "$(grep -c 'COLLECTORS ERROR' "$APP/Data/logs/snapshot.log")"
check "log ends the snapshot" "1" "$(grep -c '\] SNAPSHOT END' "$APP/Data/logs/snapshot.log")"

# ---- The dashboard without a window serves the overview of that snapshot; Ctrl+C ends it.
# start NAME ARGS...: starts the desktop program, waits for its first line (up to 60 s).
start() {
  local name=$1
  shift
  (cd "$WORK" && exec "${RUN[@]}" "$APP/hushlog-desktop.exe" "$@" >"$WORK/$name.out" \
    2>"$WORK/$name.err") &
  pid=$!
  pids+=("$pid")
  poll 60 printed_or_ended "$WORK/$name.out" "$pid"
}
printed_or_ended() { [ -s "$1" ] || ! kill -0 "$2" 2>/dev/null; }
ended() { ! kill -0 "$1" 2>/dev/null; }
stop_with_ctrl_c() {  # sends SIGINT, which Wine passes on as Ctrl+C; sets $status
  kill -INT "$1"
  poll 30 ended "$1"
  wait "$1"
  status=$?
}

start served --no-window
address=$(head -n1 "$WORK/served.out" | tr -d '\r')
port=${address##*:}
check_true "address line" grep -q '^http://127\.0\.0\.1:[0-9]*$' <<<"$address"
check "overview status" "200" "$(http_status "$port" /)"
overview=$(http_get "$port" /)
check_true "overview says all clear" grep -q 'All clear' <<<"$overview"
check_true "overview tells the day's story" grep -q 'No meaningful changes detected.' <<<"$overview"
check_true "history lists the snapshot" grep -q "/?day=$today" <<<"$(http_get "$port" /history)"
stop_with_ctrl_c "$pid"
check "Ctrl+C ends the server with 0" 0 "$status"

# ---- The window: the default browser is handed the address, the console says how to stop.
# Wine's browser launcher runs the programs named in its registry; this one notes the address.
printf '#!/bin/sh\necho "$1" >>"%s/browser.txt"\n' "$WORK" >"$WORK/browser.sh"
chmod +x "$WORK/browser.sh"
"${RUN[@]}" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$WORK/browser.sh" /f \
  >/dev/null 2>&1
start window
poll 60 test -s "$WORK/browser.txt"
opened=$(head -n1 "$WORK/browser.txt" 2>/dev/null)
check_true "the browser was handed the dashboard" grep -q '^http://127\.0\.0\.1:[0-9]*/\?$' \
  <<<"$opened"
poll 30 grep -q 'Press Ctrl+C' "$WORK/window.out"
port=$(sed -E 's|^http://127\.0\.0\.1:([0-9]+).*|\1|' <<<"$opened")
check "the browser's address answers" "200" "$(http_status "$port" /)"
check "the console says where and how to stop" \
  "Hushlog is showing in your web browser at http://127.0.0.1:$port
Press Ctrl+C or close this window to stop Hushlog." "$(lf "$WORK/window.out")"
stop_with_ctrl_c "$pid"
check "Ctrl+C ends the window with 0" 0 "$status"

finish
