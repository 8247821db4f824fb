#!/bin/sh
# Runs a command with one Wine server kept up for its whole length: each Windows program it
# starts then takes a fraction of a second instead of bringing the server and its services up
# anew. Sets up the Wine prefix named by WINEPREFIX first when it is new.
# Usage: with_wine_server.sh COMMAND...
set -u
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine wineboot --init >/dev/null 2>&1 || { echo "cannot set up the Wine prefix $WINEPREFIX"; exit 1; }
fi
# The server and the services that the first Windows program brings up live on after it and keep
# whatever outputs they were given; started here on the null device, they hold no pipe of the
# command's (a test runner would wait for ever for such a pipe to close).
wineserver -p >/dev/null 2>&1 </dev/null
wine cmd /c exit >/dev/null 2>&1 </dev/null
"$@"
status=$?
wineserver -k 2>/dev/null
exit $status
