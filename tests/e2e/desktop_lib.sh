# Shared by the desktop end-to-end scripts: checks, polling, an installed folder, the HTTP
# calls the dashboard accepts. Source it after setting WORK (a temporary folder).

source "$(dirname "${BASH_SOURCE[0]}")/check_lib.sh"

now_ms() { date +%s%3N; }

# poll SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails after SECONDS.
# Generous limits keep a loaded machine from failing a correct program.
poll() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Prints the TCP port that process PID listens on, read from /proc so no extra tool is needed.
listening_port() {
  local inode line
  for inode in $(find /proc/"$1"/fd -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n'); do
    # Columns of /proc/net/tcp: sl local_address rem_address st ... inode; 0A is LISTEN.
    line=$(awk -v inode="$inode" '$4 == "0A" && $10 == inode { print $2 }' /proc/net/tcp)
    if [ -n "$line" ]; then
      printf '%d\n' "0x${line#*:}"
      return 0
    fi
  done
  return 1
}

# The dashboard answers only requests that name it as Host and, for a POST, as Origin.
http_status() {  # http_status PORT PATH -> status code of a GET
  curl -s -o /dev/null -w '%{http_code}' --max-time 30 "http://127.0.0.1:$1$2"
}
http_get() {  # http_get PORT PATH -> body
  curl -s --max-time 30 "http://127.0.0.1:$1$2"
}
start_snapshot() {  # start_snapshot PORT -> status code of POST /snapshot/run
  curl -s -o /dev/null -w '%{http_code}' --max-time 30 -X POST \
    -H "Origin: http://127.0.0.1:$1" "http://127.0.0.1:$1/snapshot/run"
}
snapshot_status() {  # snapshot_status PORT -> the status field of GET /snapshot/status
  http_get "$1" /snapshot/status | sed -n 's/.*"status":"\([a-z]*\)".*/\1/p'
}

# install_to BUILD_DIR DIR: the packaged folder, as `cmake --install` lays it out.
install_to() {
  cmake --install "$1" --prefix "$2" >"$WORK/install.log" 2>&1 || {
    cat "$WORK/install.log"
    return 1
  }
}
