#!/usr/bin/env python3
"""Header-line benchmark: velk-pd -b and velk-pctcp -b in one run fetch a
document whose reply carries one header line of 10 MB from a loopback
server, then a 10 MB body without Content-Length. Prints the seconds of
each and the ratio of velk-pctcp to velk-pd; with strace installed, also
the receive calls each made.

usage: bench/header_line_bench.py BUILD_DIR [--megabytes N] [--rounds N]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import velk_http  # noqa: E402


def run(build, program, root, reply, trace):
    shutil.rmtree(os.path.join(root, "home"), ignore_errors=True)
    home = velk_http.make_home(build, root, {"SizeLimit": "0", "Progress": "n",
                                             "DeleteList": "n"})
    server = velk_http.ScriptedServer([[reply]])
    velk_http.write_list(home, ["127.0.0.1:%d/long" % server.port])
    env = dict(os.environ, DORV=home, LC_ALL="C")
    env.pop("WATTCP_CFG", None)
    argv = [os.path.join(build, program), "-b"]
    counts = os.path.join(root, "strace.txt")
    if trace:
        argv = ["strace", "-f", "-c", "-e", "trace=recvfrom,read", "-o", counts] + argv
    start = time.perf_counter()
    code = subprocess.call(argv, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    server.close()
    if code != 0 or len(velk_http.read_index(home)) != 1:
        raise RuntimeError("%s stored nothing" % program)
    calls = 0
    if trace:
        for line in open(counts):
            words = line.split()
            if words and words[-1] == "recvfrom":
                calls = int(words[3])
    return seconds, calls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--megabytes", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    size = args.megabytes * 1000000
    reply = (b"HTTP/1.0 200 OK\r\nX-Long: " + b"h" * size + b"\r\nContent-Type: text/plain\r\n\r\n" +
             b"b" * size)
    trace = shutil.which("strace") is not None
    with tempfile.TemporaryDirectory() as root:
        best = {}
        for program in ("velk-pd", "velk-pctcp"):
            times = [run(args.build, program, root, reply, False)[0] for _ in range(args.rounds)]
            calls = run(args.build, program, root, reply, True)[1] if trace else 0
            best[program] = min(times)
            print("%-11s %7.3f s%s" % (program, best[program],
                                      "  %d receive calls" % calls if trace else ""))
        print("velk-pctcp / velk-pd: %.2f" % (best["velk-pctcp"] / best["velk-pd"]))


if __name__ == "__main__":
    main()
