#!/bin/bash
# Wall time of whole snapshots with this machine's collectors, in both run modes: the build
# tree's programs copied into a throw-away project folder (development) and an installed folder
# (packaged), each started from another working directory. Prints min, median and max.
# Usage: bench/snapshot_wall_time.sh BUILD_DIR [RUNS]   (every installed target must be built)
set -eu
BUILD_DIR=$(cd "$1" && pwd)
RUNS=${2:-20}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/project/build/bin" "$WORK/cwd"
cp "$BUILD_DIR/bin/hushlog" "$BUILD_DIR/bin/hushlog-snapshot" "$WORK/project/build/bin/"
echo "$WORK/project" >"$WORK/project/build/bin/hushlog-project-folder.txt"
cmake --install "$BUILD_DIR" --prefix "$WORK/pkg" >/dev/null
cd "$WORK/cwd"
for mode in development packaged; do
  program="$WORK/project/build/bin/hushlog-snapshot"
  [ "$mode" == packaged ] && program="$WORK/pkg/hushlog-snapshot"
  "$program" >/dev/null  # the first run creates the database
  for _ in $(seq "$RUNS"); do
    start=$(date +%s%N)
    "$program" >/dev/null
    echo $(( ($(date +%s%N) - start) / 1000 ))
  done | sort -n | awk -v mode="$mode" '{t[NR] = $1} END {
    printf "%s: %d runs, min %.1f ms, median %.1f ms, max %.1f ms\n",
      mode, NR, t[1] / 1000, t[int((NR + 1) / 2)] / 1000, t[NR] / 1000 }'
done
