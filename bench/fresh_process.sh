#!/bin/sh
# Whole-process daily runs against Python's json.load of the same file, interleaved so that a
# busy machine slows both alike. Prints medians of wall time and CPU time (user + system), and
# the peak resident memory and minor page faults of the last run of each.
#
# Usage: bench/fresh_process.sh HUSHLOG [EVENTS] [RUNS] [--db]
#   HUSHLOG  the engine program (build/bin/hushlog)
#   EVENTS   events in the generated file (default 100000)
#   RUNS     runs of each program (default 7)
#   --db     also store the day in a new history database on every run
set -eu
program=$1
events=${2:-100000}
runs=${3:-7}
store=${4:-}
# The interpreter itself, not a wrapper script that version managers put in front of it.
python=$(python3 -c 'import sys; print(sys.executable)')
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The same day as bench/engine_bench.cpp generates: mixed types, repeats and noise.
python3 - "$events" > "$dir/events.json" <<'EOF'
import json, sys
n = int(sys.argv[1])
types = ["network_disconnect", "disk_usage_change", "config_change", "reboot_detected",
         "app_installed", "startup_setting_changed"]
severities = ["info", "notice", "warning", "info", "notice"]
events = [{"id": "evt-%d" % i,
           "timestamp": "2024-05-02T%02d:%02d:%02d" % ((i // 3600) % 24, (i // 60) % 60, i % 60),
           "source": "pulsewell" if i % 7 == 0 else "manual", "type": types[i % 6],
           "summary": "Something happened number %d." % (i % 5000), "severity": severities[i % 5],
           "data": {"interface": "Wi-Fi", "count": 1, "current_percent": 70 + i % 30,
                    "duration_seconds": i % 120}} for i in range(n)]
json.dump({"date": "2024-05-02", "events": events}, sys.stdout, ensure_ascii=False)
EOF
size=$(wc -c < "$dir/events.json")

measure() {  # label, command...: appends "wall cpu rss faults" to $dir/label
  label=$1
  shift
  /usr/bin/time -f "%e %U %S %M %R" -o "$dir/time" "$@" > /dev/null
  awk '{ printf "%s %.3f %s %s\n", $1, $2 + $3, $4, $5 }' "$dir/time" >> "$dir/$label"
}

i=0
while [ "$i" -lt "$runs" ]; do
  rm -f "$dir/history.db"
  if [ "$store" = "--db" ]; then
    measure hushlog "$program" --events "$dir/events.json" --output "$dir/report.md" \
      --db "$dir/history.db"
  else
    measure hushlog "$program" --events "$dir/events.json" --output "$dir/report.md"
  fi
  measure json_load "$python" -c "import json,sys; json.load(open(sys.argv[1]))" "$dir/events.json"
  measure python_start "$python" -c "import json,sys"
  i=$((i + 1))
done

median() {  # file, column
  sort -n -k "$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

echo "file: $events events, $size bytes; $runs interleaved runs; machine load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-14s %10s %10s %12s %12s\n" program wall_s cpu_s peak_rss_kb minor_faults
for label in hushlog json_load python_start; do
  printf "%-14s %10s %10s %12s %12s\n" "$label" "$(median "$dir/$label" 1)" \
    "$(median "$dir/$label" 2)" "$(tail -n 1 "$dir/$label" | cut -d' ' -f3)" \
    "$(tail -n 1 "$dir/$label" | cut -d' ' -f4)"
done
hw=$(median "$dir/hushlog" 1); hc=$(median "$dir/hushlog" 2)
jw=$(median "$dir/json_load" 1); jc=$(median "$dir/json_load" 2)
sw=$(median "$dir/python_start" 1); sc=$(median "$dir/python_start" 2)
awk -v hw="$hw" -v hc="$hc" -v jw="$jw" -v jc="$jc" -v sw="$sw" -v sc="$sc" 'BEGIN {
  printf "ratio to json.load, whole processes: wall %.2f, cpu %.2f\n", hw / jw, hc / jc
  printf "ratio to json.load minus interpreter start: wall %.2f, cpu %.2f\n", hw / (jw - sw), hc / (jc - sc)
}'
awk -v size="$size" '{ rss = $3 } END { printf "peak rss / file size: %.2f\n", rss * 1024 / size }' \
  "$dir/hushlog"
