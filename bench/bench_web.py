#!/usr/bin/python3
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
"""The remote view's figures, each beside its limit, measured in one run:

- CPU: two loggers side by side over the same window, each with 16 simulated meters (paced at
  9600 baud) at one record a second; one without --http, one with --http and 50 dashboard
  clients on its event stream. The extra CPU is the difference, as % of one core.
- /metrics of 16 meters: the time from the request to the last byte of the answer.
- The dashboard with its scripts and styles: bytes as served.
- From the last byte of a data reply (the simulator's reply log) to the tile's update in
  headless Chromium: the page notes when each update reached it.

    bench_web.py LOGGER SIM [SECONDS]
"""
import json
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

logger_path, sim_path = sys.argv[1:3]
seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 60
meters = 16
clients = 50
work = tempfile.mkdtemp(prefix="vrx-bench-web-")
children = []
ticks = os.sysconf("SC_CLK_TCK")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(cond, limit, what):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if cond():
            return
        time.sleep(0.05)
    raise SystemExit("bench_web: not within %s s: %s" % (limit, what))


def start_meters(tag):
    args = []
    for i in range(1, meters + 1):
        path = os.path.join(work, "%s%d.path" % (tag, i))
        log = os.path.join(work, "%s%d.replies" % (tag, i))
        children.append(subprocess.Popen([sim_path, "--path-file", path, "--reply-log", log],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: os.path.exists(path) and open(path).read().strip(), 10, "a simulator")
        args += ["--meter", "m%d=%s" % (i, open(path).read().strip())]
    return args


def start_logger(tag, args):
    os.makedirs(os.path.join(work, tag), exist_ok=True)
    p = subprocess.Popen([logger_path, "--interval", "1", "--csv", os.path.join(work, tag)] + args,
                         stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, tag + ".err"), "w"),
                         env=dict(os.environ, LC_ALL="C"))
    children.append(p)
    return p


def cpu(p):
    with open("/proc/%d/stat" % p.pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def get(port, target, keep=None):
    s = keep or socket.create_connection(("127.0.0.1", port))
    s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % target).encode())
    data = b""
    while b"\r\n\r\n" not in data:
        data += s.recv(65536)
    head, body = data.split(b"\r\n\r\n", 1)
    length = int([l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")][0].split(b":")[1])
    while len(body) < length:
        body += s.recv(65536)
    if not keep:
        s.close()
    return body


class StreamClient(threading.Thread):
    def __init__(self, port):
        super().__init__(daemon=True)
        self.port, self.events, self.stop = port, 0, False

    def run(self):
        s = socket.create_connection(("127.0.0.1", self.port))
        s.sendall(b"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        while not self.stop:
            data = s.recv(65536)
            if not data:
                return
            self.events += data.count(b"event: meter")


def main():
    plain = start_logger("plain", start_meters("p"))
    port = free_port()
    web = start_logger("web", start_meters("w") + ["--http", str(port)])
    wait_for(lambda: socket.socket().connect_ex(("127.0.0.1", port)) == 0, 20, "the server")
    wait_for(lambda: all(json.loads(get(port, "/api/meters"))["meters"][i]["records"] > 0 for i in range(meters)),
             60, "every meter's records")
    streams = [StreamClient(port) for _ in range(clients)]
    for c in streams:
        c.start()
    time.sleep(5)
    a0, b0, t0 = cpu(plain), cpu(web), time.monotonic()
    time.sleep(seconds)
    a1, b1, t1 = cpu(plain), cpu(web), time.monotonic()
    wall = t1 - t0
    plain_pct = 100.0 * (a1 - a0) / ticks / wall
    web_pct = 100.0 * (b1 - b0) / ticks / wall
    events = sum(c.events for c in streams)

    # /metrics, on a kept-alive connection as Prometheus scrapes.
    keep = socket.create_connection(("127.0.0.1", port))
    times = []
    for _ in range(300):
        start = time.perf_counter()
        body = get(port, "/metrics", keep)
        times.append((time.perf_counter() - start) * 1000)
    keep.close()
    assert b'vrx_forward_watts{meter="m16"}' in body

    page = sum(len(get(port, t)) for t in ("/", "/static/dashboard.js", "/static/dashboard.css",
                                             "/javascript/dygraphs/dygraph.min.js",
                                             "/javascript/dygraphs/dygraph.min.css"))

    latency = browser_latency(port)
    for c in streams:
        c.stop = True

    print("Remote view (vrx-logger --http), %d meters at one record a second, %d s window" % (meters, seconds))
    print("%-58s %12s %12s" % ("figure", "measured", "limit"))
    print("%-58s %11.2f%% %12s" % ("logger CPU without --http (% of a core)", plain_pct, ""))
    print("%-58s %11.2f%% %12s" % ("logger CPU with --http and %d event-stream clients" % clients, web_pct, ""))
    print("%-58s %11.2f%% %11s%%" % ("extra CPU of the remote view", web_pct - plain_pct, "< 1"))
    print("%-58s %12.2f %12s" % ("ratio with / without", web_pct / plain_pct if plain_pct else float("nan"), ""))
    print("%-58s %12d %12s" % ("meter events delivered to the clients", events, "~%d" % (clients * meters * seconds)))
    print("%-58s %10.2f ms %9s ms" % ("/metrics of %d meters, median" % meters, statistics.median(times), "< 5"))
    print("%-58s %10.2f ms %12s" % ("/metrics, 99th percentile", sorted(times)[int(len(times) * .99)], ""))
    print("%-58s %9.1f KB %9s KB" % ("dashboard page with its scripts and styles", page / 1000, "< 300"))
    if latency:
        print("%-58s %10.1f ms %9s ms" % ("data reply's last byte to the tile, median of %d" % len(latency),
                                          statistics.median(latency), "< 100"))
        print("%-58s %10.1f ms %12s" % ("  largest", max(latency), ""))


def browser_latency(port):
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        print("bench_web: no python3-selenium, no latency figure", file=sys.stderr)
        return []
    o = Options()
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1920,1080"):
        o.add_argument(a)
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
    try:
        d.get("http://127.0.0.1:%d/meter/m1" % port)
        time.sleep(30)
        updates = d.execute_script("return window.vrxUpdates")
    finally:
        d.quit()
    with open(os.path.join(work, "w1.replies")) as f:
        replies = sorted(int(l.split()[0]) for l in f if l.strip())
    out = []
    for browser_ms, reading_s in updates[1:]:
        reading_ms = reading_s * 1000
        # The reading's tick follows its reply; the reply is the last one ended before it.
        before = [r for r in replies if r <= reading_ms]
        if before:
            out.append(browser_ms - before[-1])
    return out


try:
    main()
finally:
    for p in children:
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
    for p in children:
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
