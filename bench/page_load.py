#!/usr/bin/env python3
"""Page-load benchmark of the launcher binary: what ten loads of the page cost the launcher in
processor time (user + system, all its threads, from /proc) and how long they take on the wall
clock. A load is what Chromium asks for: the page, every style sheet, module and picture it
names (modules followed through their imports), and the three API reads of the first drawing,
six connections at a time, accepting "gzip, deflate, br, zstd". The API reads are also measured
alone. Medians of several runs, each on a fresh launcher. Prints figures; asserts nothing."""
import concurrent.futures
import http.client
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "7"))
LOADS = 10
CONNECTIONS = 6
ACCEPT_ENCODING = "gzip, deflate, br, zstd"
API_READS = ["/api/state", "/api/versions", "/api/status"]


def processor_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime


class connections:
    """One keep-alive connection per worker thread, like a browser's pool."""

    def __init__(self, base):
        self.netloc = urllib.parse.urlsplit(base).netloc
        self.local = threading.local()

    def get(self, path, headers):
        if not hasattr(self.local, "connection"):
            self.local.connection = http.client.HTTPConnection(self.netloc, timeout=30)
        connection = self.local.connection
        connection.request("GET", path, headers=headers)
        answer = connection.getresponse()
        body = answer.read()
        return answer.status, answer.getheader("Content-Encoding") or "", body


def page_files(pool, token):
    """The files one load of the page asks for, found the way the browser finds them."""
    headers = {"Accept-Encoding": "identity"}
    _, _, page = pool.get("/", headers)
    page = page.decode()
    found = set(re.findall(r'(?:href|src)="(/[^"#]+)"', page))
    queue = [name for name in found if name.endswith(".js")]
    while queue:
        name = queue.pop()
        _, _, source = pool.get(name, headers)
        source = source.decode()
        folder = name.rsplit("/", 1)[0]
        for target in re.findall(r'(?:from|import)\s+"(\.{1,2}/[^"]+)"', source):
            resolved = os.path.normpath(folder + "/" + target)
            if resolved not in found:
                found.add(resolved)
                queue.append(resolved)
        found.update(re.findall(r'"(/[\w./-]+\.webp)"', source))
    return sorted(found)


def measure(process, pool, requests, loads):
    """Processor and wall seconds of the launcher for the requests, loads times over."""
    before = processor_seconds(process.pid)
    started = time.perf_counter()
    sent = 0
    with concurrent.futures.ThreadPoolExecutor(CONNECTIONS) as workers:
        for _ in range(loads):
            answers = list(workers.map(lambda request: pool.get(*request), requests))
            for status, _, body in answers:
                assert status == 200, status
                sent += len(body)
    wall = time.perf_counter() - started
    return processor_seconds(process.pid) - before, wall, sent // loads


def one_run(binary):
    with tempfile.TemporaryDirectory(prefix="kestro bench 벤치") as data:
        process = subprocess.Popen([binary, "--no-browser", "--port", "0", "--data-dir", data],
                                   stdout=subprocess.PIPE, text=True)
        try:
            base = process.stdout.readline().strip()
            pool = connections(base)
            _, _, page = pool.get("/", {})
            token = re.search(r'name="kestro-token" content="([0-9a-f]{64})"', page.decode()).group(1)
            browser = {"Accept-Encoding": ACCEPT_ENCODING}
            api = {"Accept-Encoding": ACCEPT_ENCODING, "X-Kestro-Token": token}
            files = page_files(pool, token)
            load = [("/", browser)] + [(name, browser) for name in files] + [(name, api) for name in API_READS]
            measure(process, pool, load, 1)  # warm: first touches of the carried bytes
            whole = measure(process, pool, load, LOADS)
            alone = measure(process, pool, [(name, api) for name in API_READS], LOADS)
            return whole, alone, len(load)
        finally:
            process.terminate()
            process.wait(timeout=10)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/release/kestro-launcher"
    results = [one_run(binary) for _ in range(RUNS)]
    with open("/proc/loadavg") as loadavg:
        load_average = " ".join(loadavg.read().split()[:3])

    def line(label, pick):
        cpu = [pick(r)[0] * 1000 for r in results]
        wall = [pick(r)[1] * 1000 for r in results]
        print(f"{label}: launcher processor time median {statistics.median(cpu):.0f} ms "
              f"(min {min(cpu):.0f}, max {max(cpu):.0f}); wall time median {statistics.median(wall):.0f} ms "
              f"(min {min(wall):.0f}, max {max(wall):.0f}); {pick(results[0])[2]:,} bytes a load")

    print(f"binary: {binary}")
    print(f"runs: {RUNS}, each {LOADS} loads of {results[0][2]} requests, {CONNECTIONS} connections")
    line(f"{LOADS} page loads", lambda r: r[0])
    line(f"{LOADS} x the API reads alone", lambda r: r[1])
    print(f"load average after the runs: {load_average}")


if __name__ == "__main__":
    main()
