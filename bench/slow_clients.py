#!/usr/bin/env python3
"""Slow-client soak and request-memory figures for the dashboard server, on loopback only.

Starts hushlog-desktop --no-window in a throw-away packaged folder, then:
  1. opens SLOW connections that send a request head one byte per second (and reconnect when
     the server ends them), while a normal client asks for /snapshot/status every 100 ms on a
     fresh connection and records each answer's latency; the run lasts SECONDS;
  2. reads the server's resident memory (RSS) at rest, sends oversized requests (a 64 MB chunked
     body, a million header lines, 64 KB heads, over-long bodies), and reads it again at once
     and after the server has settled.

usage: bench/slow_clients.py [HUSHLOG_DESKTOP] [SECONDS] [SLOW]
  defaults: build/bin/hushlog-desktop, 60 s, 256 connections. Linux only (reads /proc).
"""
import os
import selectors
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def start_server(desktop):
    root = tempfile.mkdtemp(prefix="hushlog-slow-")
    shutil.copy(desktop, os.path.join(root, "hushlog-desktop"))
    os.makedirs(os.path.join(root, "ui"))
    for folder in ("templates", "static"):
        shutil.copytree(os.path.join(HERE, "ui", folder), os.path.join(root, "ui", folder))
    server = subprocess.Popen(["./hushlog-desktop", "--no-window"], cwd=root,
                              stdout=subprocess.PIPE, text=True)
    address = server.stdout.readline().strip()
    port = int(address.rsplit(":", 1)[1])
    return root, server, port


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def exchange(port, data, wait=10.0):
    """Sends `data` on a fresh connection; returns the status line of the answer or an error."""
    with socket.create_connection(("127.0.0.1", port), timeout=wait) as s:
        try:
            s.sendall(data)
        except OSError:
            pass  # the server answered and closed before reading everything
        answer = b""
        try:
            while b"\r\n" not in answer:
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        except OSError as error:
            return f"<{type(error).__name__}>"
    return answer.split(b"\r\n", 1)[0].decode("latin-1") or "<closed>"


def soak(port, seconds, slow_count):
    head = f"GET /snapshot/status HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode()
    normal = head.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n")
    slow = {}  # socket -> bytes sent

    def open_slow():
        s = socket.create_connection(("127.0.0.1", port))
        s.setblocking(False)
        slow[s] = 0

    for _ in range(slow_count):
        open_slow()
    latencies, failures, cut = [], 0, 0
    started = time.monotonic()
    next_byte = started
    while time.monotonic() - started < seconds:
        now = time.monotonic()
        if now >= next_byte:
            next_byte += 1.0
            for s in list(slow):
                try:
                    s.send(head[slow[s] % len(head):slow[s] % len(head) + 1])
                    slow[s] += 1
                except OSError:
                    cut += 1
                    del slow[s]
                    s.close()
                    open_slow()
        t0 = time.monotonic()
        status = exchange(port, normal)
        if status.startswith("HTTP/1.1 200"):
            latencies.append((time.monotonic() - t0) * 1000)
        else:
            failures += 1
        time.sleep(0.1)
    for s in slow:
        s.close()
    latencies.sort()
    n = len(latencies)
    print(f"== {slow_count} clients sending one header byte per second, {seconds} s")
    print(f"normal requests: {n} answered, {failures} failed")
    if n:
        print(f"latency ms: median {latencies[n // 2]:.1f}, p99 {latencies[int(n * 0.99)]:.1f}, "
              f"max {latencies[-1]:.1f}")
    print(f"slow connections ended by the server and reopened: {cut}")


def chunked(total, size=65536):
    piece = b"%x\r\n" % size + b"x" * size + b"\r\n"
    yield from (piece for _ in range(total // size))
    yield b"0\r\n\r\n"


def oversized(port, pid):
    host = f"Host: 127.0.0.1:{port}\r\n".encode()
    print("== request memory")
    print(f"RSS at rest: {rss_kb(pid)} kB")
    peak = 0
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(b"POST /snapshot/run HTTP/1.1\r\n" + host +
                  b"Transfer-Encoding: chunked\r\n\r\n")
        for piece in chunked(64 * 1024 * 1024):
            s.sendall(piece)
            peak = max(peak, rss_kb(pid))
        print("64 MB chunked body:", s.recv(200).split(b"\r\n", 1)[0].decode(),
              f"(peak RSS while sending {peak} kB)")
    lines = b"".join(b"X-%d: y\r\n" % i for i in range(1_000_000))
    print("1M header lines:", exchange(port, b"GET / HTTP/1.1\r\n" + host + lines + b"\r\n"))
    for _ in range(200):
        exchange(port, b"GET / HTTP/1.1\r\n" + host + b"X-Big: " + b"v" * 60000 + b"\r\n\r\n")
        exchange(port, b"POST /snapshot/run HTTP/1.1\r\n" + host +
                 b"Content-Length: 1000000\r\n\r\n" + b"x" * 1000000)
    print("200 x (60 KB head + 1 MB declared body): done")
    print(f"RSS right after: {rss_kb(pid)} kB")
    time.sleep(2)
    print(f"RSS 2 s later: {rss_kb(pid)} kB")


def main():
    desktop = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "build/bin/hushlog-desktop")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    slow_count = int(sys.argv[3]) if len(sys.argv) > 3 else 256
    root, server, port = start_server(desktop)
    try:
        oversized(port, server.pid)
        soak(port, seconds, slow_count)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
