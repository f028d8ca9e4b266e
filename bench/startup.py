#!/usr/bin/env python3
"""Start-up benchmark of the launcher binary: the time from process start to the first /health
answer, and the resident memory of an idle launcher, as medians of several runs. Prints figures;
asserts nothing."""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

RUNS = int(os.environ.get("KESTRO_BENCH_RUNS", "9"))


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def quit_launcher(url):
    page = urllib.request.urlopen(url + "/").read().decode()
    token = re.search(r'name="kestro-token" content="([0-9a-f]{64})"', page).group(1)
    request = urllib.request.Request(url + "/api/action", data=b'{"action":"quit"}',
                                     headers={"X-Kestro-Token": token}, method="POST")
    urllib.request.urlopen(request).read()


def one_run(binary):
    with tempfile.TemporaryDirectory(prefix="kestro bench 벤치") as data:
        started = time.perf_counter()
        process = subprocess.Popen([binary, "--no-browser", "--port", "0", "--data-dir", data],
                                   stdout=subprocess.PIPE, text=True)
        url = process.stdout.readline().strip()
        with urllib.request.urlopen(url + "/health") as answer:
            assert answer.status == 204
        to_health = time.perf_counter() - started
        time.sleep(1.0)  # let the idle launcher settle before reading its memory
        rss = resident_kib(process.pid)
        quit_launcher(url)
        process.wait(timeout=10)
        return to_health, rss


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/release/kestro-launcher"
    results = [one_run(binary) for _ in range(RUNS)]
    health = statistics.median(r[0] for r in results) * 1000
    rss = statistics.median(r[1] for r in results)
    print(f"binary: {binary}")
    print(f"runs: {RUNS}")
    print(f"start to first /health answer, median: {health:.1f} ms "
          f"(min {min(r[0] for r in results) * 1000:.1f}, max {max(r[0] for r in results) * 1000:.1f})")
    print(f"idle resident memory, median: {rss / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
