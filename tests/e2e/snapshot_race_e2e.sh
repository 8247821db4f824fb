#!/bin/bash
# Two ways to start a snapshot at once, from an installed folder: the command (as the daily timer
# runs it) and the dashboard's button, 30 times together. Every one of them must succeed, and
# the files they write must stay whole. Then a 1 GB archive (a sparse file) among the reports:
# the overview and the history page still answer, and the server's memory stays small.
# Usage: snapshot_race_e2e.sh BUILD_DIR
set -u
BUILD=$1
ROUNDS=30
for tool in curl python3; do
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
FILES="$(cd "$(dirname "$0")" && pwd)/snapshot_files.py"

INSTALLED="$WORK/Hushlog"
install_to "$BUILD" "$INSTALLED" || exit 1
cd "$INSTALLED"
"$INSTALLED/hushlog-desktop" --no-window >"$WORK/desktop.out" 2>&1 &
DESKTOP_PID=$!
PORT=
find_port() { PORT=$(listening_port "$DESKTOP_PID"); [ -n "$PORT" ]; }
poll 60 find_port || { echo "FAIL: hushlog-desktop --no-window never listened"; cat "$WORK/desktop.out"; exit 1; }

job_field() {  # job_field NAME -> a field of GET /snapshot/status, quotes removed
  http_get "$PORT" /snapshot/status | sed -n "s/.*\"$1\":\"\{0,1\}\([^,\"}]*\).*/\1/p"
}

# --- The command and the button together ---
command_failures=0
button_failures=0
for round in $(seq "$ROUNDS"); do
  previous_start=$(job_field started_ts)
  ("$INSTALLED/hushlog-snapshot" >"$WORK/command.out" 2>&1; echo $? >"$WORK/command.status") &
  command_pid=$!
  accepted=$(start_snapshot "$PORT")
  wait "$command_pid"
  if [ "$(cat "$WORK/command.status")" != 0 ]; then
    command_failures=$((command_failures + 1))
    echo "round $round, command: $(cat "$WORK/command.out")"
  fi
  job_ended() {
    [ "$(job_field started_ts)" != "$previous_start" ] &&
      case $(job_field status) in success | error) true ;; *) false ;; esac
  }
  if [ "$accepted" != 204 ] || ! poll 120 job_ended || [ "$(job_field status)" != success ]; then
    button_failures=$((button_failures + 1))
    echo "round $round, button ($accepted): $(http_get "$PORT" /snapshot/status)"
  fi
done
echo "$ROUNDS rounds: $command_failures command failures, $button_failures button failures"
check "no command snapshot failed" 0 "$command_failures"
check "no button snapshot failed" 0 "$button_failures"
check "every written file is whole" "" "$(python3 "$FILES" check "$INSTALLED" "$WORK/none")"
check "every run logged its start and end" "$((2 * ROUNDS)) $((2 * ROUNDS))" \
  "$(grep -c '] SNAPSHOT START$' Data/logs/snapshot.log) $(grep -c '] SNAPSHOT END$' Data/logs/snapshot.log)"

# --- A 1 GB archive among the reports ---
request_time() {  # request_time PATH -> "status seconds"
  curl -s -o /dev/null -w '%{http_code} %{time_total}' --max-time 60 "http://127.0.0.1:$PORT$1"
}
usual_home=$(request_time /)
usual_history=$(request_time /history)
peak_kb() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' /proc/"$DESKTOP_PID"/status; }
usual_peak_kb=$(peak_kb)
printf '# Hushlog Daily Report \xe2\x80\x94 2000-01-01\n' >Data/reports/daily/2000-01-01.md
truncate -s 1G Data/reports/daily/2000-01-01.md
home=$(request_time /)
history=$(request_time /history)
selected=$(http_get "$PORT" "/?day=2000-01-01")
grown_kb=$(($(peak_kb) - usual_peak_kb))
echo "with a 1 GB archive: / ${home#* } s (usual ${usual_home#* } s), /history ${history#* } s" \
  "(usual ${usual_history#* } s), server peak memory $((usual_peak_kb / 1024)) MB," \
  "grown by $((grown_kb / 1024)) MB"
check "the overview answers" 200 "${home% *}"
check "the history page answers" 200 "${history% *}"
check "the history page lists the archive by its title" yes \
  "$(http_get "$PORT" /history | grep -q '2000-01-01' && echo yes || echo no)"
check "the selected archive is refused with a message" yes \
  "$(grep -q 'This report was not read' <<<"$selected" && echo yes || echo no)"
check_true "the server's peak memory grows by less than 100 MB" test "$grown_kb" -lt $((100 * 1024))
if [ -z "${HUSHLOG_SANITIZED:-}" ]; then
  check_true "the server stays under 100 MB" test "$((usual_peak_kb + grown_kb))" -lt $((100 * 1024))
fi
finish
