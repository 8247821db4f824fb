#!/usr/bin/env bash
# How the dashboard scales with its archive: two servers at once, one with 30 archived days and
# one with 3,650 (ten years, a weekly report every seven days). wrk at 16 connections measures
# the overview "/" and "/settings" on both, and at one connection the history page's time per
# request (its own cost, without queueing). The two servers take turns in short runs, so that
# other work on the machine weighs on both alike; the medians of the runs are reported.
#
# usage: bench/archive_load.sh [HUSHLOG_DESKTOP] [ROUNDS] [SECONDS]
#   HUSHLOG_DESKTOP  the program to serve with (default build/bin/hushlog-desktop)
#   ROUNDS           runs per page and server (default 5)
#   SECONDS          length of each run (default 4)
# Needs wrk (make bench-deps).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
desktop="${1:-$here/build/bin/hushlog-desktop}"
rounds="${2:-5}"
seconds="${3:-4}"
command -v wrk >/dev/null || { echo "wrk is not installed (make bench-deps)" >&2; exit 1; }
[ -x "$desktop" ] || { echo "no program at $desktop" >&2; exit 1; }

declare -A root server address
cleanup() {
  for count in "${!server[@]}"; do kill -TERM "${server[$count]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for count in "${!root[@]}"; do rm -rf "${root[$count]}"; done
}
trap cleanup EXIT

# A busy day's report in the engine's form; $2 is "Daily"/"Today" or "Weekly"/"Week".
report() {  # day kind story
  printf '# Hushlog %s Report \xe2\x80\x94 %s\n\n## %s\xe2\x80\x99s Story\n' "$2" "$1" "$3"
  printf '%s\n' "A change was detected that may need review." \
    "The firewall was switched off by an installer." \
    "There were signs of heavier CPU load today." \
    "A review is recommended when convenient." "" "## Notable Events" \
    "- [warning] The firewall was switched off by an installer. (source: driftmark)" \
    "- [notice] Higher CPU load detected. (source: pulsewell)" "" "## Suggested Actions" \
    "- Review the warning-level change and confirm it was intended."
}

# Serves a packaged folder with `count` archived days ending yesterday, a weekly archive every
# seventh day, and today's current reports.
serve() {  # count
  local dir i=0 day
  dir="$(mktemp -d /tmp/hushlog-archives-XXXXXX)"
  root[$1]="$dir"
  cp "$desktop" "$dir/hushlog-desktop"
  mkdir -p "$dir/ui" "$dir/Data/reports/daily" "$dir/Data/reports/weekly"
  cp -r "$here/ui/templates" "$here/ui/static" "$dir/ui/"
  # One date process for all the days; the loop itself starts no process.
  while read -r day; do
    report "$day" Daily Today > "$dir/Data/reports/daily/$day.md"
    if ((i % 7 == 6)); then report "$day" Weekly Week > "$dir/Data/reports/weekly/$day.md"; fi
    i=$((i + 1))
  done < <(seq "$1" -1 1 | sed 's/.*/today - & day/' | date -f - +%F)
  report "$(date +%F)" Daily Today > "$dir/daily_report.md"
  report "$(date +%F)" Weekly Week > "$dir/weekly_report.md"
  (cd "$dir" && exec ./hushlog-desktop --no-window > address.txt) &
  server[$1]=$!
  for _ in $(seq 1 100); do
    [ -s "$dir/address.txt" ] && break
    sleep 0.1
  done
  address[$1]="$(head -n1 "$dir/address.txt")"
  [ -n "${address[$1]}" ] || { echo "the server printed no address" >&2; exit 1; }
  # The first history page reads every archive once.
  curl -sf -o /dev/null "${address[$1]}/history"
}

# Prints the requests per second and the mean latency in milliseconds of one wrk run.
measure() {  # connections url
  wrk -t"$(($1 < 2 ? $1 : 2))" -c"$1" -d"${seconds}s" --timeout 10s "$2" | awk '
    function ms(text) {
      if (text ~ /us$/) return text / 1000
      if (text ~ /ms$/) return text + 0
      return text * 1000
    }
    $1 == "Latency" { latency = ms($2) }
    $1 == "Requests/sec:" { rate = $2 }
    $1 == "Non-2xx" { print "non-2xx answers" > "/dev/stderr"; exit 1 }
    END { print rate, latency }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

serve 30
serve 3650
echo "servers: 30 archives at ${address[30]}, 3,650 at ${address[3650]}"

declare -A runs
for ((r = 1; r <= rounds; r++)); do
  for page in / /settings /history; do
    connections=16
    [ "$page" = /history ] && connections=1
    for count in 30 3650; do
      runs["$page $count"]+="$(measure "$connections" "${address[$count]}$page")"$'\n'
    done
  done
done

for page in / /settings; do
  a="$(awk 'NF { print $1 }' <<<"${runs["$page 3650"]}" | median)"
  b="$(awk 'NF { print $1 }' <<<"${runs["$page 30"]}" | median)"
  awk -v a="$a" -v b="$b" -v p="$page" -v c=16 \
    'BEGIN { printf "%-9s %7.0f req/s at 3,650 archives, %7.0f at 30 (%d connections): %.2fx\n", p, a, b, c, a / b }'
done
for count in 30 3650; do
  awk -v t="$(awk 'NF { print $2 }' <<<"${runs["/history $count"]}" | median)" -v c="$count" \
    'BEGIN { printf "/history  %7.1f ms per request at %d archives (1 connection)\n", t, c }'
done
