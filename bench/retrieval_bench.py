#!/usr/bin/env python3
"""Retrieval benchmark: velk-pd -b, wget and curl fetch the same list from
one loopback nginx in one run, one connection per document (no keep-alive):
1,000 documents of about 10 KB, then one document of 100 MB. Prints the
rates and velk's ratios to the faster peer.

usage: bench/retrieval_bench.py BUILD_DIR [--rounds N] [--small N]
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

NGINX_CONF = """
daemon off;
pid {root}/nginx.pid;
error_log {root}/error.log crit;
worker_processes 1;
events {{ worker_connections 1024; }}
http {{
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path {root}/tmp;
  proxy_temp_path {root}/tmp;
  fastcgi_temp_path {root}/tmp;
  uwsgi_temp_path {root}/tmp;
  scgi_temp_path {root}/tmp;
  types {{ text/html html; }}
  default_type application/octet-stream;
  server {{ listen 127.0.0.1:{port}; root {docs}; }}
}}
"""


def timed(argv, env=None, cwd=None):
    """Seconds taken and the largest resident size in KiB (0 when
    /usr/bin/time is missing; a forked child's own figure would include
    this script)."""
    memory = tempfile.NamedTemporaryFile("r", suffix=".rss")
    if os.access("/usr/bin/time", os.X_OK):
        argv = ["/usr/bin/time", "-f", "%M", "-o", memory.name] + argv
    start = time.perf_counter()
    code = subprocess.call(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if code != 0:
        raise RuntimeError("%s failed with %d" % (argv[0], code))
    text = memory.read().strip()
    memory.close()
    return seconds, int(text.split()[-1]) if text else 0


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def run_velk(build, root, urls):
    shutil.rmtree(os.path.join(root, "home"), ignore_errors=True)
    home = velk_http.make_home(build, root, {"SizeLimit": "0", "Progress": "n",
                                             "DeleteList": "n"})
    velk_http.write_list(home, [u[len("http://"):] for u in urls])
    env = dict(os.environ, DORV=home, TMP=fresh(os.path.join(home, "tmp")), LC_ALL="C")
    env.pop("WATTCP_CFG", None)
    result = timed([os.path.join(build, "velk-pd"), "-b"], env=env)
    stored = len(velk_http.read_index(home))
    if stored != len(urls):
        raise RuntimeError("velk stored %d of %d" % (stored, len(urls)))
    return result


def run_wget(root, urls):
    out = fresh(os.path.join(root, "wget"))
    listing = os.path.join(root, "wget.lst")
    with open(listing, "w") as f:
        f.write("\n".join(urls) + "\n")
    return timed(["wget", "-q", "--no-http-keep-alive", "--no-config", "-i", listing, "-P", out])


def run_curl(root, urls):
    out = fresh(os.path.join(root, "curl"))
    config = os.path.join(root, "curl.cfg")
    with open(config, "w") as f:
        for k, u in enumerate(urls):
            f.write('url = "%s"\noutput = "%s/%d"\n' % (u, out, k))
    # HTTP/1.0: the server closes after every document, as for the others.
    return timed(["curl", "-q", "-s", "--http1.0", "-K", config])


def best(runs):
    return min(runs, key=lambda r: r[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--small", type=int, default=1000)
    parser.add_argument("--large-mb", type=int, default=100)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    nginx = velk_http.find_nginx()
    if not nginx:
        sys.exit("nginx is needed (apt-get install nginx-light)")
    for tool in ("wget", "curl"):
        if not shutil.which(tool):
            sys.exit(tool + " is needed")

    with tempfile.TemporaryDirectory() as root:
        os.chmod(root, 0o755)
        docs = fresh(os.path.join(root, "docs"))
        for k in range(args.small):
            with open(os.path.join(docs, "doc%04d.html" % k), "wb") as f:
                f.write((b"<p>document %d</p>\n" % k).ljust(10240, b"x"))
        block = os.urandom(1 << 20)
        with open(os.path.join(docs, "large.bin"), "wb") as f:
            for _ in range(args.large_mb):
                f.write(block)
        os.makedirs(os.path.join(root, "tmp"))
        port = velk_http.free_port()
        conf = os.path.join(root, "nginx.conf")
        with open(conf, "w") as f:
            f.write(NGINX_CONF.format(root=root, port=port, docs=docs))
        server = subprocess.Popen([nginx, "-c", conf, "-p", root])
        try:
            if not velk_http.wait_for_port(port):
                sys.exit("nginx did not start")
            base = "http://127.0.0.1:%d/" % port
            small = [base + "doc%04d.html" % k for k in range(args.small)]
            large = [base + "large.bin"]
            tools = {"velk": lambda u: run_velk(build, root, u),
                     "wget": lambda u: run_wget(root, u),
                     "curl": lambda u: run_curl(root, u)}
            results = {}
            for name in tools:
                tools[name](small[:20])  # warm the caches
            for label, urls in (("small", small), ("large", large)):
                runs = {name: [] for name in tools}
                for _ in range(args.rounds):
                    for name, run in tools.items():  # interleaved, same conditions
                        runs[name].append(run(urls))
                results[label] = {name: best(r) for name, r in runs.items()}
        finally:
            server.terminate()
            server.wait()

    print("documents of 10 KB: %d, best of %d rounds" % (args.small, args.rounds))
    rates = {}
    for name, (seconds, rss) in results["small"].items():
        rates[name] = args.small / seconds
        print("  %-5s %8.0f documents/s  (%.3f s, max RSS %d KiB)" % (name, rates[name], seconds, rss))
    peer = max(rates["wget"], rates["curl"])
    print("  velk / faster peer: %.2f (target at least 1.10)" % (rates["velk"] / peer))
    print("one document of %d MB" % args.large_mb)
    mbs = {}
    for name, (seconds, rss) in results["large"].items():
        mbs[name] = args.large_mb * 1.048576 / seconds
        print("  %-5s %8.0f MB/s         (%.3f s, max RSS %d KiB)" % (name, mbs[name], seconds, rss))
    print("  velk / curl: %.2f (target at least 1.00); velk / wget: %.2f"
          % (mbs["velk"] / mbs["curl"], mbs["velk"] / mbs["wget"]))
    print("  velk memory: %d KiB for 10 KB documents, %d KiB for %d MB"
          % (results["small"]["velk"][1], results["large"]["velk"][1], args.large_mb))


if __name__ == "__main__":
    main()
