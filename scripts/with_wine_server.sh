#!/bin/sh
# Runs a command with one Wine server kept up for its whole length: each Windows program it
# starts then takes a fraction of a second instead of bringing the server and its services up
# anew. Sets up the Wine prefix named by WINEPREFIX first when it is new.
# Usage: with_wine_server.sh COMMAND...
set -u
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine wineboot --init >/dev/null 2>&1 || { echo "cannot set up the Wine prefix $WINEPREFIX"; exit 1; }
fi
# Started with its outputs closed, so that no pipe of the caller stays open behind it.
wineserver -p >/dev/null 2>&1 </dev/null
"$@"
status=$?
wineserver -k 2>/dev/null
exit $status
