#!/usr/bin/env python3
"""Converter benchmark: velk-dump side by side with peer tools, in one run.

HTML to text: the Japanese HTML corpus page by page and one page of about
10 MB, with velk-dump, w3m -dump -cols 79, lynx -dump -width=79 and
html2text. Code conversion: a 50 MB EUC-JP text with velk-dump -t, nkf -s
and iconv. Each command runs --runs times; the best time counts. Output goes
to /dev/null. Figures are megabytes (10^6 bytes) of input per second and the
peak resident memory; ratios compare velk-dump with the peers of this run.

usage: bench/run.py [--build DIR] [--work DIR] [--runs N] [--corpus DIR]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGES = ["checkit", "index", "upload"]
CODES = ["euc-jp", "iso-2022-jp", "shift_jis"]


def find_corpus(given):
    candidates = [given, os.environ.get("VELK_CORPUS"),
                  os.path.join(TOP, "..", "shared", "corpus"),
                  os.path.join(TOP, "..", "..", "shared", "corpus")]
    for c in candidates:
        if c and os.path.exists(os.path.join(c, "checkit.euc-jp.html")):
            return [os.path.join(c, f"{p}.{e}.html") for p in PAGES for e in CODES]
    piece = os.path.join(TOP, "src", "convert", "testdata", "upload_piece")
    return [f"{piece}.{e}.html" for e in CODES]


def make_big_page(page, path, size):
    """One page whose body is repeated until the file holds about size bytes."""
    src = open(page, "rb").read()
    low = src.lower()
    start = src.index(b">", low.index(b"<body")) + 1
    end = low.rindex(b"</body>")
    head, body, tail = src[:start], src[start:end], src[end:]
    n = max(1, (size - len(head) - len(tail)) // len(body))
    with open(path, "wb") as f:
        f.write(head + body * n + tail)


def make_euc_text(velk_dump, pages, path, size):
    """Plain Japanese text in EUC-JP with LF line ends, about size bytes."""
    text = b""
    for p in pages:
        if "shift_jis" in p:
            out = subprocess.run([velk_dump, "-r", p], capture_output=True, check=True).stdout
            text += out.decode("cp932").replace("\r\n", "\n").encode("euc_jp")
    n = size // len(text) + 1
    with open(path, "wb") as f:
        f.write((text * n)[:size].rsplit(b"\n", 1)[0] + b"\n")


TIME = shutil.which("time") or "/usr/bin/time"


def run_once(argv):
    """Wall time, peak memory and exit code of one command. The peak comes
    from /usr/bin/time, since a child forked from this (large) process would
    report this process's memory as its own."""
    with tempfile.NamedTemporaryFile("r") as rss, open(os.devnull, "wb") as null:
        t0 = time.perf_counter()
        proc = subprocess.run([TIME, "-f", "%M", "-o", rss.name] + argv,
                              stdin=subprocess.DEVNULL, stdout=null, stderr=null)
        t1 = time.perf_counter()
        lines = [l for l in open(rss.name).read().split() if l.isdigit()]
    peak = int(lines[-1]) / 1024.0 if lines else 0.0
    return t1 - t0, peak, proc.returncode


def measure(argvs, runs):
    """Best total time over runs for a list of commands, and the peak memory."""
    best = None
    peak = 0.0
    codes = set()
    for _ in range(runs):
        total = 0.0
        for argv in argvs:
            t, rss, code = run_once(argv)
            total += t
            peak = max(peak, rss)
            codes.add(code)
        best = total if best is None else min(best, total)
    return best, peak, codes


def table(title, rows, size, reference):
    print(f"\n{title} ({size / 1e6:.2f} MB of input)")
    print(f"  {'tool':<28}{'seconds':>9}{'MB/s':>10}{'peak MB':>9}{'velk-dump is':>15}")
    ref = dict(rows)[reference][0]
    for name, (secs, rss, codes) in rows:
        mbs = size / 1e6 / secs
        ratio = secs / ref
        note = "" if codes <= {0} else f"  (exit {sorted(codes)})"
        print(f"  {name:<28}{secs:>9.3f}{mbs:>10.1f}{rss:>9.1f}{ratio:>14.1f}x{note}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    ap.add_argument("--work", default=None)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--corpus", default=None)
    args = ap.parse_args()

    velk_dump = os.path.join(args.build, "velk-dump")
    if not os.access(velk_dump, os.X_OK):
        sys.exit(f"no velk-dump in {args.build}: build first (cmake --build {args.build})")
    work = args.work or tempfile.mkdtemp(prefix="velk-bench-")
    os.makedirs(work, exist_ok=True)
    env_clean = {k: v for k, v in os.environ.items() if k != "DORV"}
    os.environ.clear()
    os.environ.update(env_clean)

    pages = find_corpus(args.corpus)
    big = os.path.join(work, "big.euc-jp.html")
    make_big_page(next(p for p in pages if "euc-jp" in p), big, 10 * 1000 * 1000)
    text = os.path.join(work, "text.euc-jp.txt")
    make_euc_text(velk_dump, pages, text, 50 * 1000 * 1000)

    html_tools = [
        ("velk-dump", lambda f: [velk_dump, "-r", f]),
        ("w3m -dump -cols 79", lambda f: ["w3m", "-dump", "-cols", "79", f]),
        ("lynx -dump -width=79", lambda f: ["lynx", "-dump", "-width=79", f]),
        ("html2text", lambda f: ["html2text", f]),
        ("cat (copy only)", lambda f: ["cat", f]),
    ]
    missing = [n for n, mk in html_tools if not shutil.which(mk("x")[0])]
    if missing:
        print("missing peers (apt-get install w3m lynx html2text nkf):", ", ".join(missing))
    html_tools = [(n, mk) for n, mk in html_tools if shutil.which(mk("x")[0])]

    corpus_size = sum(os.path.getsize(p) for p in pages)
    rows = [(n, measure([mk(p) for p in pages], args.runs)) for n, mk in html_tools]
    table(f"HTML to text, {len(pages)} corpus pages", rows, corpus_size, "velk-dump")

    big_size = os.path.getsize(big)
    rows_big = [(n, measure([mk(big)], args.runs)) for n, mk in html_tools]
    table("HTML to text, one page of about 10 MB", rows_big, big_size, "velk-dump")

    code_tools = [
        ("velk-dump -t", [velk_dump, "-r", "-t", text]),
        ("nkf -s", ["nkf", "-s", text]),
        ("iconv -f EUC-JP -t SHIFT_JIS", ["iconv", "-f", "EUC-JP", "-t", "SHIFT_JIS", text]),
        ("cat (copy only)", ["cat", text]),
    ]
    code_tools = [(n, a) for n, a in code_tools if shutil.which(a[0])]
    text_size = os.path.getsize(text)
    rows_text = [(n, measure([a], args.runs)) for n, a in code_tools]
    table("EUC-JP text to Shift_JIS", rows_text, text_size, "velk-dump -t")

    def rate(rows, name, size):
        d = dict(rows)
        return size / 1e6 / d[name][0] if name in d else None

    print("\nTargets")
    v = rate(rows_big, "velk-dump", big_size)
    peers = [r for r in (rate(rows_big, "w3m -dump -cols 79", big_size),
                         rate(rows_big, "lynx -dump -width=79", big_size)) if r]
    if peers:
        print(f"  HTML, 10 MB page: velk-dump {v:.1f} MB/s = {v / max(peers):.1f} x the faster of "
              f"w3m and lynx (target 10 x); peak {dict(rows_big)['velk-dump'][1]:.1f} MB")
    vt = rate(rows_text, "velk-dump -t", text_size)
    it = rate(rows_text, "iconv -f EUC-JP -t SHIFT_JIS", text_size)
    if it:
        print(f"  Code conversion, 50 MB: velk-dump {vt:.1f} MB/s = {vt / it:.1f} x iconv "
              f"(target 2 x); peak {dict(rows_text)['velk-dump -t'][1]:.1f} MB")
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
