#!/usr/bin/env python3
"""Index benchmark: the browser and the erase on an index of 32767 entries
(and a small one, to show that memory does not grow with the index), side by
side with peer tools doing the least work of the same kind on the same file:
tail for the bytes of the last page, dd in 242-byte blocks for reading every
entry once, cp for rewriting the whole index.

Usage: index_bench.py BUILD_DIR [ENTRIES ...]   (default 1000 32767)
Builds the index_bench target in BUILD_DIR.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def build_bench(build):
    subprocess.check_call(["cmake", "--build", build, "--target", "index_bench"])
    return os.path.join(build, "index_bench")


def run_bench(exe, entries):
    work = tempfile.mkdtemp(prefix="velk-bench-index-")
    try:
        out = subprocess.check_output([exe, work, str(entries)], text=True)
        results = {}
        for line in out.split("\n"):
            if line.strip():
                name, value = line.split()
                results[name] = float(value)
        return results
    finally:
        shutil.rmtree(work, ignore_errors=True)


def timed(argv, repeat=5):
    best = None
    for _ in range(repeat):
        t = time.perf_counter()
        subprocess.check_call(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - t
        best = elapsed if best is None else min(best, elapsed)
    return best


def peers(entries):
    work = tempfile.mkdtemp(prefix="velk-bench-peer-")
    try:
        index = os.path.join(work, "index.tbl")
        with open(index, "wb") as f:
            f.write(os.urandom(242) * entries)
        return {
            "open_last_page": timed(["tail", "-c", str(16 * 242), index]),
            "page_to_first": timed(["dd", "if=" + index, "of=/dev/null", "bs=242"]),
            "erase_every_second": timed(["cp", index, os.path.join(work, "copy")]),
        }
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    sizes = [int(a) for a in sys.argv[2:]] or [1000, 32767]
    exe = build_bench(build)
    print("%-20s %8s %12s %12s %8s" % ("step", "entries", "velk s", "peer s", "ratio"))
    memory = {}
    for entries in sizes:
        r = run_bench(exe, entries)
        p = peers(entries)
        memory[entries] = r.pop("peak_kb")
        for step, seconds in r.items():
            peer = p.get(step)
            ratio = "%8.1f" % (seconds / peer) if peer else "       -"
            print("%-20s %8d %12.6f %12s %s" % (step, entries, seconds,
                                                 "%.6f" % peer if peer else "-", ratio))
    for entries, kb in memory.items():
        print("peak memory with %5d entries: %d KB" % (entries, kb))


if __name__ == "__main__":
    main()
