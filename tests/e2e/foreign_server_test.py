"""velk-pd -b against a web server nobody here wrote (nginx, or Python's
http.server when nginx is missing): real files fetched unattended and
compared byte for byte."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velk_http  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build")
HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "..", "..", "..", "shared", "corpus")

NGINX_CONF = """
daemon off;
pid {root}/nginx.pid;
error_log {root}/error.log;
worker_processes 1;
events {{ worker_connections 256; }}
http {{
  access_log off;
  client_body_temp_path {root}/tmp;
  proxy_temp_path {root}/tmp;
  fastcgi_temp_path {root}/tmp;
  uwsgi_temp_path {root}/tmp;
  scgi_temp_path {root}/tmp;
  types {{ text/html html; image/gif gif; image/jpeg jpg; text/plain txt; }}
  default_type application/octet-stream;
  server {{
    listen 127.0.0.1:{port};
    root {docs};
    location = /old.html {{ return 301 /page.html; }}
  }}
}}
"""


def start_server(root, docs):
    # nginx workers may run as another user; the temporary tree is private.
    os.chmod(root, 0o755)
    port = velk_http.free_port()
    nginx = velk_http.find_nginx()
    if nginx:
        os.makedirs(os.path.join(root, "tmp"), exist_ok=True)
        conf = os.path.join(root, "nginx.conf")
        with open(conf, "w") as f:
            f.write(NGINX_CONF.format(root=root, port=port, docs=docs))
        proc = subprocess.Popen([nginx, "-c", conf, "-p", root], stderr=subprocess.DEVNULL)
        name = "nginx"
    else:
        proc = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1",
                                 "--directory", docs, str(port)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        name = "http.server"
    if not velk_http.wait_for_port(port):
        proc.kill()
        raise RuntimeError(name + " did not start")
    return proc, port, name


def sample_documents(docs):
    """Real files: the Japanese corpus when present, and made-up binaries."""
    files = {}
    if os.path.isdir(CORPUS):
        for name in sorted(os.listdir(CORPUS)):
            if name.endswith(".html"):
                with open(os.path.join(CORPUS, name), "rb") as f:
                    files[name] = f.read()
    files["page.html"] = b"<html><body>" + b"\x93\xfa\x96\x7b\x8c\xea" * 3000 + b"</body></html>"
    files["picture.gif"] = b"GIF89a" + bytes(range(256)) * 800
    files["photo.jpg"] = b"\xff\xd8\xff\xe0" + bytes(255 - (i % 256) for i in range(300000))
    files["notes.txt"] = b"line one\r\nline two\n\0\0binary tail"
    for name, data in files.items():
        with open(os.path.join(docs, name), "wb") as f:
            f.write(data)
    return files


class ForeignServerTest(unittest.TestCase):
    def test_fetches_real_files_byte_for_byte(self):
        with tempfile.TemporaryDirectory() as root:
            docs = os.path.join(root, "docs")
            os.makedirs(docs)
            files = sample_documents(docs)
            proc, port, name = start_server(root, docs)
            try:
                home = velk_http.make_home(BUILD, root, {"SizeLimit": "0"})
                names = sorted(files)
                velk_http.write_list(home, ["127.0.0.1:%d/%s" % (port, n) for n in names])
                result = velk_http.run_batch(BUILD, home)
            finally:
                proc.terminate()
                proc.wait(timeout=10)
            self.assertEqual(result.returncode, 0, result.stdout)
            entries = velk_http.read_index(home)
            self.assertEqual(len(entries), len(names), name)
            extensions = {".html": ".htm", ".gif": ".gif", ".jpg": ".jpg", ".txt": ".txt"}
            for entry, n in zip(entries, names):
                self.assertEqual(entry["url"], "http://127.0.0.1:%d/%s" % (port, n))
                self.assertTrue(entry["file_name"].endswith(extensions[os.path.splitext(n)[1]]),
                                (n, entry["file_name"]))
                with open(os.path.join(home, "netdata", entry["file_name"]), "rb") as f:
                    self.assertEqual(f.read(), files[n], n)
                self.assertEqual(entry["size"], len(files[n]))

    def test_redirect_from_nginx(self):
        if not velk_http.find_nginx():
            self.skipTest("nginx is not installed")
        with tempfile.TemporaryDirectory() as root:
            docs = os.path.join(root, "docs")
            os.makedirs(docs)
            files = sample_documents(docs)
            proc, port, _ = start_server(root, docs)
            try:
                home = velk_http.make_home(BUILD, root, {"SizeLimit": "0"})
                velk_http.write_list(home, ["127.0.0.1:%d/old.html" % port])
                result = velk_http.run_batch(BUILD, home)
            finally:
                proc.terminate()
                proc.wait(timeout=10)
            self.assertEqual(result.returncode, 0, result.stdout)
            entries = velk_http.read_index(home)
            self.assertEqual(len(entries), 1)
            # nginx names the full address in Location.
            self.assertEqual(entries[0]["url"], "http://127.0.0.1:%d/page.html" % port)
            with open(os.path.join(home, "netdata", entries[0]["file_name"]), "rb") as f:
                self.assertEqual(f.read(), files["page.html"])


if __name__ == "__main__":
    unittest.main()
