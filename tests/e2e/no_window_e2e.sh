#!/bin/bash
# Runs hushlog-desktop --no-window from a packaged folder: its address line, its answers, the
# port options and the stop signals. Usage: no_window_e2e.sh HUSHLOG_DESKTOP SOURCE_DIR
set -u
DESKTOP=$1
SOURCE_DIR=$2
WORK=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/app/ui"
cp "$DESKTOP" "$WORK/app/hushlog-desktop"
cp -r "$SOURCE_DIR/ui/templates" "$SOURCE_DIR/ui/static" "$WORK/app/ui/"
cd "$WORK/app"
source "$(dirname "$0")/desktop_lib.sh"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

fetch() {  # fetch URL: prints the status and the body
  python3 - "$1" <<'PY'
import sys, urllib.request, urllib.error
try:
    with urllib.request.urlopen(sys.argv[1], timeout=30) as r:
        print(r.status); sys.stdout.write(r.read().decode())
except urllib.error.HTTPError as e:
    print(e.code)
PY
}

# start NAME ARGS...: starts the server, waits for its first line (up to 30 s) into $address.
start() {
  local name=$1
  shift
  ./hushlog-desktop "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  pid=$!
  pids+=("$pid")
  poll 30 printed_or_ended "$WORK/$name.out" "$pid"
  address=$(head -n1 "$WORK/$name.out")
}
printed_or_ended() { [ -s "$1" ] || ! kill -0 "$2" 2>/dev/null; }

# waits up to 30 s for `pid` to end; sets $status.
wait_end() {
  poll 30 ended "$1"
  wait "$1"
  status=$?
}
ended() { ! kill -0 "$1" 2>/dev/null; }

./hushlog-desktop --help >help.txt 2>&1
check "help status" 0 $?
check "help usage" "usage: hushlog-desktop [-h] [--no-window] [--port PORT]" "$(head -n1 help.txt)"

./hushlog-desktop --no-window --port nine >out.txt 2>err.txt
check "bad port status" 2 $?
check "bad port message" "hushlog-desktop: error: argument --port: invalid port: 'nine'" \
  "$(tail -n1 err.txt)"
./hushlog-desktop --no-window --port 70000 >out.txt 2>err.txt
check "port out of range status" 2 $?

# A given port: the address names it exactly, the dashboard answers, SIGINT ends it with 0.
port=$(free_port)
start given --no-window --port "$port"
check "address line" "http://127.0.0.1:$port" "$address"
check "one line only" "1" "$(wc -l <"$WORK/given.out" | tr -d ' ')"
check "status answer" '200
{"finished_ts":null,"message":"","started_ts":null,"status":"idle"}' "$(fetch "$address/snapshot/status")"
check "overview answer" "200" "$(fetch "$address/" | sed -n 1p)"

# Requests the dashboard refuses, each with its status and whole answer text.
refusal() {  # refusal CURL_ARGUMENT... -> the status, the Allow header and the body
  curl -s --path-as-is --max-time 30 -D "$WORK/headers" -o "$WORK/body" -w '%{http_code}' "$@"
  printf ' [%s] ' "$(sed -n 's/^Allow: \(.*\)\r$/\1/Ip' "$WORK/headers")"
  cat "$WORK/body"
}
if command -v curl >/dev/null; then
  check "foreign Host" "403 [] Forbidden: unknown host" \
    "$(refusal -H "Host: evil.example:$port" "$address/")"
  check "foreign Origin" "403 [] Forbidden: cross-origin request" \
    "$(refusal -X POST -H "Origin: http://evil.example" "$address/snapshot/run")"
  for target in /static/../ui/templates/index.html /static/%2e%2e/templates/index.html \
    /static/..%2F..%2Fhushlog-desktop; do
    check "traversal $target" "404 [] Not Found" "$(refusal "$address$target")"
  done
  check "wrong method" "405 [GET, HEAD] Method Not Allowed" "$(refusal -X PUT "$address/history")"
  check "no snapshot from a refused request" '200
{"finished_ts":null,"message":"","started_ts":null,"status":"idle"}' \
    "$(fetch "$address/snapshot/status")"
else
  echo "SKIP: refused requests: curl is not installed (make test-deps)"
fi

# A second server on the same port fails to bind and says so.
./hushlog-desktop --no-window --port "$port" >second.out 2>second.err
check "taken port status" 1 $?
check "taken port message" "hushlog-desktop: cannot serve the dashboard: cannot bind 127.0.0.1:$port" \
  "$(cat second.err)"

kill -INT "$pid"
wait_end "$pid"
check "SIGINT status" 0 "$status"

# No port given: a free one, and SIGTERM ends it with 0.
start free --no-window
case "$address" in
  http://127.0.0.1:[0-9]*) passes=$((passes + 1)) ;;
  *) failures=$((failures + 1)); echo "FAIL: free port address '$address'" ;;
esac
check "free port answers" "200" "$(fetch "$address/history/meta" | sed -n 1p)"
kill -TERM "$pid"
wait_end "$pid"
check "SIGTERM status" 0 "$status"

finish
