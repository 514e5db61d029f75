#!/usr/bin/env python3
"""HTTPS retrieval benchmark: velk-pd -b, velk-pctcp -b, wget and curl fetch
the same https:// list in one run from one loopback TLS server (openssl
s_server -WWW, one connection and one full handshake per document), with
the server's authority trusted through SSL_CERT_FILE or the peers' own
option: 200 documents of 10 KB, then one of 20 MB. Prints the rates and
velk's ratios to the faster peer.

usage: bench/https_bench.py BUILD_DIR [--rounds N] [--small N] [--large-mb N]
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


def timed(argv, env=None):
    start = time.perf_counter()
    code = subprocess.call(argv, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if code != 0:
        raise RuntimeError("%s failed with %d" % (argv[0], code))
    return seconds


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def run_velk(build, program, root, urls):
    shutil.rmtree(os.path.join(root, "home"), ignore_errors=True)
    home = velk_http.make_home(build, root, {"SizeLimit": "0", "Progress": "n",
                                             "DeleteList": "n"})
    velk_http.write_list(home, urls)
    env = velk_http.without_proxies(dict(os.environ, DORV=home, LC_ALL="C",
                                         TMP=fresh(os.path.join(home, "tmp")),
                                         SSL_CERT_FILE=os.path.join(root, "ca.pem")))
    env.pop("WATTCP_CFG", None)
    seconds = timed([os.path.join(build, program), "-b"], env=env)
    stored = len(velk_http.read_index(home))
    if stored != len(urls):
        raise RuntimeError("%s stored %d of %d" % (program, stored, len(urls)))
    return seconds


def run_wget(root, urls):
    out = fresh(os.path.join(root, "wget"))
    listing = os.path.join(root, "wget.lst")
    with open(listing, "w") as f:
        f.write("\n".join(urls) + "\n")
    return timed(["wget", "-q", "--no-http-keep-alive", "--no-config", "--no-proxy",
                  "--ca-certificate=" + os.path.join(root, "ca.pem"), "-i", listing, "-P", out])


def run_curl(root, urls):
    out = fresh(os.path.join(root, "curl"))
    config = os.path.join(root, "curl.cfg")
    with open(config, "w") as f:
        for k, u in enumerate(urls):
            f.write('url = "%s"\noutput = "%s/%d"\n' % (u, out, k))
    return timed(["curl", "-q", "-s", "--http1.0", "--noproxy", "*",
                  "--cacert", os.path.join(root, "ca.pem"), "-K", config])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--small", type=int, default=200)
    parser.add_argument("--large-mb", type=int, default=20)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    # The end-to-end test's authority; that module reads its own arguments.
    sys.argv[1:] = [build]
    from https_retrieval_test import make_authority
    for tool in ("openssl", "wget", "curl"):
        if not shutil.which(tool):
            sys.exit(tool + " is needed")

    with tempfile.TemporaryDirectory() as root:
        make_authority(root)
        docs = fresh(os.path.join(root, "docs"))
        for k in range(args.small):
            with open(os.path.join(docs, "doc%04d.html" % k), "wb") as f:
                f.write((b"<p>document %d</p>\n" % k).ljust(10240, b"x"))
        block = os.urandom(1 << 20)
        with open(os.path.join(docs, "large.bin"), "wb") as f:
            for _ in range(args.large_mb):
                f.write(block)
        port = velk_http.free_port()
        server = subprocess.Popen(
            ["openssl", "s_server", "-quiet", "-accept", "127.0.0.1:%d" % port,
             "-cert", os.path.join(root, "server.pem"), "-key", os.path.join(root, "server.key"),
             "-WWW"], cwd=docs, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        try:
            if not velk_http.wait_for_port(port):
                sys.exit("openssl s_server did not start")
            base = "https://localhost:%d/" % port
            small = [base + "doc%04d.html" % k for k in range(args.small)]
            large = [base + "large.bin"]
            tools = {"velk-pd": lambda u: run_velk(build, "velk-pd", root, u),
                     "velk-pctcp": lambda u: run_velk(build, "velk-pctcp", root, u),
                     "wget": lambda u: run_wget(root, u),
                     "curl": lambda u: run_curl(root, u)}
            for run in tools.values():
                run(small[:10])  # warm the caches
            results = {}
            for label, urls in (("small", small), ("large", large)):
                runs = {name: [] for name in tools}
                for _ in range(args.rounds):
                    for name, run in tools.items():  # interleaved, same conditions
                        runs[name].append(run(urls))
                results[label] = {name: min(r) for name, r in runs.items()}
        finally:
            server.terminate()
            server.wait()

    print("https documents of 10 KB: %d, best of %d rounds" % (args.small, args.rounds))
    rates = {name: args.small / s for name, s in results["small"].items()}
    for name, rate in rates.items():
        print("  %-10s %8.0f documents/s  (%.3f s)" % (name, rate, results["small"][name]))
    peer = max(rates["wget"], rates["curl"])
    print("  velk-pd / faster peer: %.2f; velk-pctcp / faster peer: %.2f"
          % (rates["velk-pd"] / peer, rates["velk-pctcp"] / peer))
    print("one https document of %d MB" % args.large_mb)
    mbs = {name: args.large_mb * 1.048576 / s for name, s in results["large"].items()}
    for name, rate in mbs.items():
        print("  %-10s %8.0f MB/s         (%.3f s)" % (name, rate, results["large"][name]))
    peer = max(mbs["wget"], mbs["curl"])
    print("  velk-pd / faster peer: %.2f; velk-pctcp / faster peer: %.2f"
          % (mbs["velk-pd"] / peer, mbs["velk-pctcp"] / peer))


if __name__ == "__main__":
    main()
