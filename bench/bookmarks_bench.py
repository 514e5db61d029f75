#!/usr/bin/env python3
"""Bookmarks benchmark: compiling a bookmark.rc of N groups at start-up and
paging the picker from its first page to its last, through a real
pseudo-terminal, with the peak memory of the program. Peers in the same run:
awk doing the same compile (titles into 81-byte records), and cat writing
the same number of picker lines to the same kind of terminal.

Usage: bookmarks_bench.py BUILD_DIR [GROUPS ...]   (default 100 10000)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from retrieve_bookmark_test import Session  # noqa: E402

AWK_COMPILE = r'''
/^[;#]/ || /^\r?$/ { next }
tolower(substr($0, 1, 9)) == "*bookmark" {
  t = substr($0, 10); sub(/^[ \t]+/, "", t); sub(/\r$/, "", t); pending = 1; next }
pending { if (t == "") { t = $0; sub(/\r$/, "", t) }
  printf "%s", substr(t, 1, 80); for (i = length(substr(t, 1, 80)); i < 81; i++) printf "%c", 0
  pending = 0 }
'''


def make_home(build, work, groups):
    home = os.path.join(work, "home%d" % groups)
    os.makedirs(os.path.join(home, "rc"))
    os.makedirs(os.path.join(home, "netdata"))
    for name in ("string.rc", "config.rc"):
        shutil.copy(os.path.join(build, "rc", name), os.path.join(home, "rc", name))
    with open(os.path.join(home, "rc", "bookmark.rc"), "wb") as f:
        for i in range(1, groups + 1):
            f.write(b"*Bookmark Group %d of the benchmark\r\nhttp://h%d.example/a.html\r\n"
                    b"http://h%d.example/b.html\r\n\r\n" % (i, i, i))
    return home


def session(build, home, work):
    env = {"DORV": home, "TMP": work, "HOME": work, "LC_ALL": "C", "TERM": "dumb",
           "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    return Session([os.path.join(build, "velk-pd")], env)


def start_time(build, home, work, compile_first):
    db = os.path.join(home, "rc", "bookmark.db")
    if compile_first and os.path.exists(db):
        os.remove(db)
    t0 = time.perf_counter()
    s = session(build, home, work)
    s.read_until("Command: ", timeout=60)
    elapsed = time.perf_counter() - t0
    s.type("q\r")
    s.wait()
    return elapsed


def paging(build, home, work, groups):
    pages = (groups + 19) // 20  # ScreenLines 24 in the shipped config.rc
    s = session(build, home, work)
    s.read_until("Command: ")
    s.type("r\r")
    s.read_until("Command: ")
    s.type("b\r")
    s.read_until("Bookmarks to add: ")
    t0 = time.perf_counter()
    for page in range(2, pages + 1):
        s.type(" ", pause=0)
        s.read_until("page %d of %d --" % (page, pages), timeout=60)
    s.read_until("Bookmarks to add: ")
    elapsed = time.perf_counter() - t0
    s.type("\x1b\x1b")
    s.read_until("Command: ")
    s.type("q\r")
    s.wait()
    return elapsed, pages, s.rusage.ru_maxrss


def peer_awk(home):
    rc = os.path.join(home, "rc", "bookmark.rc")
    t0 = time.perf_counter()
    out = subprocess.run(["awk", AWK_COMPILE, rc], capture_output=True, check=True).stdout
    return time.perf_counter() - t0, len(out)


def peer_cat(work, groups):
    listing = os.path.join(work, "lines%d" % groups)
    with open(listing, "w") as f:
        for i in range(1, groups + 1):
            f.write("%4d| Group %d of the benchmark\r\n" % (i, i))
    t0 = time.perf_counter()
    s = Session(["/bin/sh", "-c", "cat '%s'; echo END-OF-LIST" % listing], {"PATH": "/usr/bin:/bin"})
    s.read_until("END-OF-LIST", timeout=60)
    elapsed = time.perf_counter() - t0
    s.wait()
    return elapsed


def main():
    build = os.path.abspath(sys.argv[1])
    sizes = [int(a) for a in sys.argv[2:]] or [100, 10000]
    work = tempfile.mkdtemp(prefix="velk-bench-")
    try:
        print("%7s %10s %10s %8s %10s %10s %8s %9s" % ("groups", "compile_s", "awk_s", "ratio",
                                                      "paging_s", "cat_s", "ratio", "peak_KB"))
        for groups in sizes:
            home = make_home(build, work, groups)
            with_compile = statistics.median(start_time(build, home, work, True) for _ in range(5))
            plain = statistics.median(start_time(build, home, work, False) for _ in range(5))
            compile_s = max(with_compile - plain, 0.0)
            size = os.path.getsize(os.path.join(home, "rc", "bookmark.db"))
            assert size == min(groups, 10000) * 81, size
            awk_s, awk_size = statistics.median(peer_awk(home)[0] for _ in range(5)), peer_awk(home)[1]
            assert awk_size == size, (awk_size, size)
            paging_s, pages, peak = paging(build, home, work, groups)
            cat_s = peer_cat(work, groups)
            print("%7d %10.4f %10.4f %8.2f %10.4f %10.4f %8.2f %9d" % (
                groups, compile_s, awk_s, compile_s / awk_s if awk_s else 0.0,
                paging_s, cat_s, paging_s / cat_s if cat_s else 0.0, peak))
            sys.stdout.flush()
        print("compile_s: start-up with bookmark.rc newer minus start-up without (medians of 5);"
              " paging_s: Space from page 1 to the last page, each page awaited;"
              " peak_KB: the program's largest resident size in the paging session (ru_maxrss).")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
