#!/usr/bin/env python3
"""kill -9 at random moments of real erase, move and sort runs of velk-pd
(each step slowed by VELK_TEST_STEP_MS), then one more start of the program,
which settles what the killed run left. Afterwards every document is in
exactly one index, every indexed file exists, no other file is left, and the
documents stand as before the operation or as after it, nothing between.

Usage: crash_recovery_test.py BUILD_DIR [TRIALS_EACH]   (default 3)
Environment: VELK_TRIAL_DOCS (120), VELK_TRIAL_STEP_MS (2), VELK_TRIAL_SEED.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

ENTRY = 242
# VELK_TRIAL_DOCS documents; the first half are erased or moved.
DOCS = int(os.environ.get("VELK_TRIAL_DOCS", "120"))
MARKED = DOCS // 2
INDEX_FILES = {"index.tbl"}


def entry(title, name, size, second):
    e = struct.pack("<Hh", 42, 1)
    e += title.encode().ljust(81, b"\0")[:81]
    e += ("http://h/" + title).encode().ljust(129, b"\0")[:129]
    e += name.encode().ljust(14, b"\0")[:14]
    e += struct.pack("<I", size)
    e += struct.pack("<BBHBB", 12, 5, 1997, 1, 0)
    e += struct.pack("<BBBB", second // 3600, second // 60 % 60, second % 60, 0)
    assert len(e) == ENTRY
    return e


def read_entries(directory):
    path = os.path.join(directory, "index.tbl")
    if not os.path.exists(path):
        return []
    data = open(path, "rb").read()
    out = []
    for at in range(0, len(data) - ENTRY + 1, ENTRY):
        raw = data[at:at + ENTRY]
        name = raw[214:228].split(b"\0")[0].decode()
        out.append(name)
    return out


def make_home(build, root):
    home = os.path.join(root, "home")
    netdata = os.path.join(home, "netdata")
    second = os.path.join(root, "second")
    for d in (os.path.join(home, "rc"), netdata, second, os.path.join(root, "tmp")):
        os.makedirs(d)
    shutil.copy(os.path.join(build, "rc", "string.rc"), os.path.join(home, "rc"))
    with open(os.path.join(build, "rc", "config.rc"), "rb") as f:
        config = f.read()
    for key in (b"ConfirmKey", b"AskDelete", b"Progress"):
        config = config.replace(key + b" = y", key + b" = n")
    config += b"\nDataDir = " + second.encode() + b"\n"
    with open(os.path.join(home, "rc", "config.rc"), "wb") as f:
        f.write(config)
    index = b""
    for i in range(DOCS):
        name = "text%04d.htm" % i
        body = ("<title>doc %d</title>" % i).encode() + b"x" * 3000
        with open(os.path.join(netdata, name), "wb") as f:
            f.write(body)
        # Newest first, so that the sort reverses the index.
        index += entry("doc %d" % i, name, len(body), DOCS - i)
    with open(os.path.join(netdata, "index.tbl"), "wb") as f:
        f.write(index)
    return home, netdata, second


def contents(directory, names):
    out = []
    for n in names:
        path = os.path.join(directory, n)
        out.append(open(path, "rb").read()[:24] if os.path.exists(path) else None)
    return out


KEYS = lambda: {
    "erase": "b1-%d\re\x1b\x1bq" % MARKED,
    "move": "b1-%d\rm \r\x1b\x1bq" % MARKED,
    "sort": "os\x1bq",
}


def start(build, home, root, keys, step_ms):
    env = dict(os.environ, DORV=home, TMP=os.path.join(root, "tmp"), LC_ALL="C",
               VELK_TEST_STEP_MS=str(step_ms), VELK_LOCK_WAIT_MS="2000")
    p = subprocess.Popen([os.path.join(build, "velk-pd")], env=env, stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.stdin.write(keys.encode("latin-1"))
    p.stdin.flush()
    return p


def check(op, home, netdata, second, before):
    """The state after the recovery: 'before' or 'after'; raises otherwise."""
    here, there = read_entries(netdata), read_entries(second)
    for d, names in ((netdata, here), (second, there)):
        files = set(os.listdir(d)) - INDEX_FILES
        assert len(names) == len(set(names)), (d, "a name twice")
        assert files == set(names), (d, "left over or missing", sorted(files ^ set(names)))
    docs = contents(netdata, here) + contents(second, there)
    assert None not in docs
    assert len(docs) == len(set(docs)), "a document in two indexes"
    all_docs = before
    state = None
    if op == "erase":
        if contents(netdata, here) == all_docs:
            state = "before"
        elif contents(netdata, here) == all_docs[MARKED:] and not there:
            state = "after"
    elif op == "move":
        if contents(netdata, here) == all_docs and not there:
            state = "before"
        elif contents(netdata, here) == all_docs[MARKED:] and contents(second, there) == all_docs[:MARKED]:
            state = "after"
    else:
        if contents(netdata, here) == all_docs:
            state = "before"
        elif contents(netdata, here) == list(reversed(all_docs)):
            state = "after"
    assert state, (op, "neither before nor after", len(here), len(there))
    return state


def trial(build, op, kill_at, step_ms):
    root = tempfile.mkdtemp(prefix="velk-crash-")
    try:
        home, netdata, second = make_home(build, root)
        before = contents(netdata, read_entries(netdata))
        p = start(build, home, root, KEYS()[op], step_ms)
        if kill_at is None:
            # A whole run, timed, so that the kills fall inside one.
            t0 = time.monotonic()
            p.stdin.close()
            p.wait(timeout=120)
            return time.monotonic() - t0, check(op, home, netdata, second, before)
        time.sleep(kill_at)
        killed = p.poll() is None
        p.kill()
        p.wait()
        interrupted = os.path.exists(os.path.join(netdata, "intent.rec"))
        # The next start settles what the killed run left.
        q = start(build, home, root, "q", 0)
        q.stdin.close()
        q.wait(timeout=60)
        assert not os.path.exists(os.path.join(netdata, "intent.rec"))
        return check(op, home, netdata, second, before), killed, interrupted
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    build = os.path.abspath(sys.argv[1])
    trials = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    step_ms = int(os.environ.get("VELK_TRIAL_STEP_MS", "2"))
    rng = random.Random(int(os.environ.get("VELK_TRIAL_SEED", "11")))
    broken = 0
    for op in ("erase", "move", "sort"):
        span, state = trial(build, op, None, step_ms)
        assert state == "after", (op, "a whole run", state)
        tally = {}
        for _ in range(trials):
            try:
                state, killed, interrupted = trial(build, op, rng.uniform(0.0, span), step_ms)
                key = "%s%s" % (state, " (killed mid-operation)" if interrupted else
                                " (killed outside the operation)" if killed else " (ended before the kill)")
            except AssertionError as e:
                key = "BROKEN: %s" % (e.args[0][1] if e.args and isinstance(e.args[0], tuple) else e)
                broken += 1
            tally[key] = tally.get(key, 0) + 1
        print("%s: %d trials, run %.2fs: %s" % (op, trials, span,
                                               ", ".join("%s %d" % kv for kv in sorted(tally.items()))))
    if broken:
        sys.exit("%d trials left a state between before and after" % broken)
    print("ok")


if __name__ == "__main__":
    main()
