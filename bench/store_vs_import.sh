#!/bin/sh
# The store stage of a daily run against the sqlite3 program's .import of the very same rows
# into the same schema in one transaction. The store stage is a run with --db (a new database
# each time) less the same run without it, so it includes the run's history reads. Runs are
# interleaved; medians of wall and CPU time (user + system) are printed.
#
# Usage: bench/store_vs_import.sh HUSHLOG [EVENTS] [RUNS]
set -eu
program=$1
events=${2:-100000}
runs=${3:-7}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Distinct events, none merged or dropped, so that every event becomes a row.
python3 - "$events" > "$dir/events.json" <<'EOF'
import json, sys
n = int(sys.argv[1])
types = ["resource_warning", "disk_usage_change", "config_change", "reboot_detected", "app_installed"]
sources = ["manual", "driftmark", "pulsewell", "collector"]
events = [{"id": "evt-%d" % i,
           "timestamp": "2024-05-02T%02d:%02d:%02d" % ((i // 3600) % 24, (i // 60) % 60, i % 60),
           "source": sources[i % 4], "type": types[i % 5],
           "summary": "Something happened number %d." % i,
           "severity": ["info", "notice", "warning"][i % 3],
           "data": {"interface": "Wi-Fi", "current_percent": 50 + i % 40, "index": i}}
          for i in range(n)]
json.dump({"date": "2024-05-02", "events": events}, sys.stdout, ensure_ascii=False)
EOF

# The schema as the store creates it, and the rows it stores.
"$program" --events "$dir/events.json" --output "$dir/report.md" --db "$dir/rows.db" > /dev/null
sqlite3 "$dir/rows.db" .schema > "$dir/schema.sql"
sqlite3 -csv "$dir/rows.db" "SELECT * FROM events ORDER BY rowid" > "$dir/rows.csv"
rows=$(sqlite3 "$dir/rows.db" "SELECT COUNT(*) FROM events")
cat > "$dir/import.sql" <<EOF
.read $dir/schema.sql
BEGIN;
.import --csv $dir/rows.csv events
COMMIT;
EOF

measure() {  # label, command...: appends "wall cpu" to $dir/label
  label=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$dir/time" "$@" > /dev/null
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$dir/time" >> "$dir/$label"
}

i=0
while [ "$i" -lt "$runs" ]; do
  rm -f "$dir/history.db" "$dir/import.db"
  measure with_db "$program" --events "$dir/events.json" --output "$dir/report.md" \
    --db "$dir/history.db"
  measure without_db "$program" --events "$dir/events.json" --output "$dir/report.md"
  measure import sqlite3 "$dir/import.db" ".read $dir/import.sql"
  i=$((i + 1))
done
if [ "$(sqlite3 "$dir/history.db" "SELECT * FROM events ORDER BY rowid" | md5sum)" != \
     "$(sqlite3 "$dir/import.db" "SELECT * FROM events ORDER BY rowid" | md5sum)" ]; then
  echo "the imported rows differ from the stored ones" >&2
  exit 1
fi

median() {  # file, column
  sort -n -k "$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}
echo "$rows rows; $runs interleaved runs; machine load: $(cut -d' ' -f1-3 /proc/loadavg)"
for label in with_db without_db import; do
  echo "$label: wall $(median "$dir/$label" 1) s, cpu $(median "$dir/$label" 2) s"
done
awk -v dw="$(median "$dir/with_db" 1)" -v dc="$(median "$dir/with_db" 2)" \
  -v nw="$(median "$dir/without_db" 1)" -v nc="$(median "$dir/without_db" 2)" \
  -v iw="$(median "$dir/import" 1)" -v ic="$(median "$dir/import" 2)" 'BEGIN {
  printf "store stage / import: wall %.2f, cpu %.2f\n", (dw - nw) / iw, (dc - nc) / ic
}'
