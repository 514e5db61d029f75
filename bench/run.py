#!/usr/bin/env python3
"""Converter benchmark: velk-dump side by side with peer tools, in one run.

HTML to text: the Japanese HTML corpus page by page and one page of about
10 MB, with velk-dump, w3m -dump -cols 79, lynx -dump -width=79 and
html2text. Code detection alone: kanji_bench (code_detect in one process)
on each text. Code conversion (velk-dump -r -t) against iconv and nkf -s on:
the converted corpus pages as a 50 MB EUC-JP text; ordinary prose, 50 MB of
the Japanese Debian Reference's plain text (Debian package
debian-reference-ja) reduced to JIS X 0208, in EUC-JP, in ISO-2022-JP and
in UTF-8. Every table has the copy floor, cat FILE > /dev/null of the same
input, and every figure as a share of it. Each command runs --runs times;
the best time counts. Output goes to /dev/null. Figures are megabytes
(10^6 bytes) of input per second and the peak resident memory; ratios
compare velk-dump with the peers of this run. The machine's other load makes
single figures noisy: read the ratios of one run.

usage: bench/run.py [--build DIR] [--work DIR] [--runs N] [--corpus DIR]
"""
import argparse
import gzip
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


PROSE_SOURCE = "/usr/share/debian-reference/debian-reference.ja.txt.gz"


def make_prose(path_stem, size):
    """Ordinary Japanese prose with LF line ends: the Debian Reference's
    plain text, reduced to ASCII and JIS X 0208, repeated to about size bytes
    of EUC-JP; the same text in ISO-2022-JP and in UTF-8. Returns the three
    paths, or None without the package."""
    if not os.path.exists(PROSE_SOURCE):
        return None
    text = gzip.open(PROSE_SOURCE).read().decode("utf-8")
    keep = []
    for ch in text:
        try:
            b = ch.encode("euc_jp")
        except UnicodeEncodeError:
            continue
        if len(b) == 1 or (len(b) == 2 and b[0] >= 0xA1):
            keep.append(ch)
    euc = "".join(keep).encode("euc_jp")
    euc = (euc * (size // len(euc) + 1))[:size].rsplit(b"\n", 1)[0] + b"\n"
    paths = {c: f"{path_stem}.{c}.txt" for c in ("euc-jp", "iso-2022-jp", "utf-8")}
    prose = euc.decode("euc_jp")
    with open(paths["euc-jp"], "wb") as f:
        f.write(euc)
    with open(paths["iso-2022-jp"], "wb") as f:
        f.write(prose.encode("iso2022_jp"))
    with open(paths["utf-8"], "wb") as f:
        f.write(prose.encode("utf-8"))
    return paths


def shape(path):
    """Bytes above 0x7F, mean line length, mean ASCII and non-ASCII run, from
    the first 4 MB."""
    d = open(path, "rb").read(4 * 1000 * 1000)
    high = sum(1 for _ in filter(lambda b: b > 0x7F, d))
    runs = [0, 0, 0, 0]  # ASCII bytes, ASCII runs, other bytes, other runs
    prev = None
    for b in d:
        k = b > 0x7F
        runs[2 * k] += 1
        if k != prev:
            runs[2 * k + 1] += 1
            prev = k
    lines = d.count(b"\n") or 1
    return (f"{high / len(d):.0%} of bytes above 0x7F, a LF every {len(d) / lines:.0f} bytes, "
            f"ASCII runs of {runs[0] / max(runs[1], 1):.0f} between others of {runs[2] / max(runs[3], 1):.0f}")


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


FLOOR = "cat (copy floor)"


def table(title, rows, size, reference):
    print(f"\n{title} ({size / 1e6:.2f} MB of input)")
    print(f"  {'tool':<32}{'seconds':>9}{'MB/s':>10}{'of floor':>10}{'peak MB':>9}{'velk-dump is':>15}")
    d = dict(rows)
    ref = d[reference][0]
    floor = d[FLOOR][0] if FLOOR in d else None
    for name, (secs, rss, codes) in rows:
        mbs = size / 1e6 / secs
        ratio = secs / ref
        share = f"{floor / secs:>10.2f}" if floor else f"{'':>10}"
        note = "" if codes <= {0} else f"  (exit {sorted(codes)})"
        print(f"  {name:<32}{secs:>9.3f}{mbs:>10.1f}{share}{rss:>9.1f}{ratio:>14.1f}x{note}")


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
    prose = make_prose(os.path.join(work, "prose"), 50 * 1000 * 1000)
    if not prose:
        print(f"no {PROSE_SOURCE}: apt-get install debian-reference-ja for the prose texts")

    missing = [t for t in ("w3m", "lynx", "html2text", "nkf", "iconv") if not shutil.which(t)]
    if missing:
        print("missing peers (apt-get install w3m lynx html2text nkf):", ", ".join(missing))

    html_tools = [
        ("velk-dump", lambda f: [velk_dump, "-r", f]),
        ("w3m -dump -cols 79", lambda f: ["w3m", "-dump", "-cols", "79", f]),
        ("lynx -dump -width=79", lambda f: ["lynx", "-dump", "-width=79", f]),
        ("html2text", lambda f: ["html2text", f]),
        (FLOOR, lambda f: ["cat", f]),
    ]
    html_tools = [(n, mk) for n, mk in html_tools if shutil.which(mk("x")[0])]

    corpus_size = sum(os.path.getsize(p) for p in pages)
    rows = [(n, measure([mk(p) for p in pages], args.runs)) for n, mk in html_tools]
    table(f"HTML to text, {len(pages)} corpus pages", rows, corpus_size, "velk-dump")

    big_size = os.path.getsize(big)
    rows_big = [(n, measure([mk(big)], args.runs)) for n, mk in html_tools]
    table("HTML to text, one page of about 10 MB", rows_big, big_size, "velk-dump")

    texts = [("the bench's EUC-JP text (converted pages)", text, "EUC-JP")]
    if prose:
        texts += [("prose in EUC-JP", prose["euc-jp"], "EUC-JP"),
                  ("prose in ISO-2022-JP", prose["iso-2022-jp"], "ISO-2022-JP"),
                  ("prose in UTF-8", prose["utf-8"], "UTF-8")]

    # Detection alone, in one process; the floor of each file beside it.
    kanji_bench = os.path.join(args.build, "kanji_bench")
    detect = []
    if os.access(kanji_bench, os.X_OK):
        print("\nCode detection alone (code_detect in kanji_bench, best of "
              f"{max(args.runs, 5)}; the floor is cat of the same file)")
        print(f"  {'text':<44}{'MB/s':>10}{'floor MB/s':>12}{'of floor':>10}")
        for title, path, _ in texts:
            out = subprocess.run([kanji_bench, path, str(max(args.runs, 5))], capture_output=True,
                                 text=True).stdout
            secs = float(next(l.split()[1] for l in out.splitlines() if l.startswith("code_detect")))
            size = os.path.getsize(path)
            floor = measure([["cat", path]], args.runs)[0]
            detect.append((title, size / 1e6 / secs))
            print(f"  {title:<44}{size / 1e6 / secs:>10.1f}{size / 1e6 / floor:>12.1f}"
                  f"{floor / secs:>10.2f}")

    conversions = []
    for title, path, code in texts:
        iconv_to = "CP932" if code == "UTF-8" else "SHIFT_JIS"
        tools = [
            ("velk-dump -r -t", [velk_dump, "-r", "-t", path]),
            ("nkf -s", ["nkf", "-s", path]),
            (f"iconv -f {code} -t {iconv_to}", ["iconv", "-f", code, "-t", iconv_to, path]),
            (FLOOR, ["cat", path]),
        ]
        tools = [(n, a) for n, a in tools if shutil.which(a[0])]
        size = os.path.getsize(path)
        rows_text = [(n, measure([a], args.runs)) for n, a in tools]
        table(f"{title} to Shift_JIS: {shape(path)}", rows_text, size, "velk-dump -r -t")
        conversions.append((title, code, rows_text, size))

    def rate(rows, name, size):
        d = dict(rows)
        return size / 1e6 / d[name][0] if name in d else None

    print("\nTargets (ratios from this run)")
    for title, r in detect:
        print(f"  code_detect, {title}: {r:.0f} MB/s (target 4000)")
    for title, code, rows_text, size in conversions:
        v = rate(rows_text, "velk-dump -r -t", size)
        i = next((rate(rows_text, n, size) for n, _ in rows_text if n.startswith("iconv")), None)
        f = rate(rows_text, FLOOR, size)
        want = "2 x iconv" if code == "UTF-8" else "3 x iconv and 0.25 of the floor"
        parts = [f"{v:.0f} MB/s"]
        if i:
            parts.append(f"{v / i:.1f} x iconv")
        if f:
            parts.append(f"{v / f:.2f} of the floor")
        print(f"  conversion, {title}: " + ", ".join(parts) + f" (target {want})")
    for label, rws, size in (("10 MB page", rows_big, big_size), ("corpus pages", rows, corpus_size)):
        v = rate(rws, "velk-dump", size)
        peers = [r for r in (rate(rws, "w3m -dump -cols 79", size),
                             rate(rws, "lynx -dump -width=79", size)) if r]
        if peers:
            print(f"  HTML, {label}: velk-dump {v:.1f} MB/s = {v / max(peers):.1f} x the faster of "
                  f"w3m and lynx (target 60 x); peak {dict(rws)['velk-dump'][1]:.1f} MB")
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
