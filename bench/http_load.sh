#!/usr/bin/env bash
# Load figures for the dashboard server: wrk at 64 connections against /snapshot/status and
# against the overview "/" with 30 and with 365 archived daily reports.
#
# usage: bench/http_load.sh [HUSHLOG_DESKTOP] [SECONDS]
#   HUSHLOG_DESKTOP  the program to serve with (default build/bin/hushlog-desktop)
#   SECONDS          length of each run (default 30)
# HUSHLOG_BENCH_CONNECTIONS overrides the 64 connections.
# Needs wrk (make bench-deps). Prints wrk's summary with latency percentiles for each run.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
desktop="${1:-$here/build/bin/hushlog-desktop}"
seconds="${2:-30}"
connections="${HUSHLOG_BENCH_CONNECTIONS:-64}"
threads=2
command -v wrk >/dev/null || { echo "wrk is not installed (make bench-deps)" >&2; exit 1; }
[ -x "$desktop" ] || { echo "no program at $desktop" >&2; exit 1; }

root=""
server=""
cleanup() {
  [ -n "$server" ] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  [ -n "$root" ] && rm -rf "$root"
}
trap cleanup EXIT

daily_report() {  # day
  cat <<REPORT
# Hushlog Daily Report — $1

## Today’s Story
- The system drive reached 87% full, up from 81% yesterday.
- Wi-Fi dropped 3 times today, for about 2 minutes in all.
- A warning from the update service was recorded this morning.

## Notable Events
- [warning] Disk usage changed from 81% to 87% on C:.
- [notice] Network disconnected (Wi-Fi, 14 s).
- [notice] Network disconnected (Wi-Fi, 72 s).
- [notice] Network disconnected (Wi-Fi, 31 s).
- [info] 2 updates were installed today.

## Suggested Actions
- Review what is filling the system drive.
- Check the Wi-Fi adapter's power settings.
REPORT
}

# A packaged folder: the program, its ui/ resources, current reports and `count` archived days
# with one weekly report per seven days.
make_folder() {  # count
  root="$(mktemp -d /tmp/hushlog-load-XXXXXX)"
  cp "$desktop" "$root/hushlog-desktop"
  mkdir -p "$root/ui" "$root/Data/reports/daily" "$root/Data/reports/weekly"
  cp -r "$here/ui/templates" "$here/ui/static" "$root/ui/"
  local i day
  for ((i = 0; i < $1; i++)); do
    day="$(date -d "2026-01-01 + $i day" +%F)"
    daily_report "$day" > "$root/Data/reports/daily/$day.md"
    if ((i % 7 == 6)); then
      daily_report "$day" | sed 's/Daily/Weekly/; s/Today’s/Week’s/' > "$root/Data/reports/weekly/$day.md"
    fi
  done
  daily_report "$(date +%F)" > "$root/daily_report.md"
  daily_report "$(date +%F)" | sed 's/Daily/Weekly/; s/Today’s/Week’s/' > "$root/weekly_report.md"
}

start_server() {
  local out="$root/address.txt"
  (cd "$root" && exec ./hushlog-desktop --no-window > "$out") &
  server=$!
  for _ in $(seq 1 100); do
    [ -s "$out" ] && break
    sleep 0.1
  done
  address="$(head -n1 "$out")"
  [ -n "$address" ] || { echo "the server printed no address" >&2; exit 1; }
}

stop_server() {
  kill -TERM "$server"
  wait "$server" || true
  server=""
  rm -rf "$root"
  root=""
}

run() {  # label path
  echo "== $1: wrk -t$threads -c$connections -d${seconds}s --latency $address$2"
  wrk -t"$threads" -c"$connections" -d"${seconds}s" --timeout 10s --latency "$address$2" |
    grep -E "Latency|Req/Sec|requests in|Requests/sec|Non-2xx|Socket errors|50%|90%|99%"
  echo
}

make_folder 30
start_server
run "status, 30 archives" /snapshot/status
run "overview, 30 archives" /
stop_server

make_folder 365
start_server
run "overview, 365 archives" /
stop_server
