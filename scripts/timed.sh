#!/bin/sh
# Runs a command and says how long it took. Usage: timed.sh LABEL COMMAND...
label=$1
shift
start=$(date +%s)
"$@"
status=$?
echo "$label: $(($(date +%s) - start)) s"
exit $status
