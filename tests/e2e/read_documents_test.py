#!/usr/bin/env python3
"""Reading offline through a real pseudo-terminal: two documents retrieved
unattended from a loopback web server, then velk-pd, b, mark one, view it
(a viewer that copies the file it is given), erase the other, quit. The copy,
the cleared unread mark and the index left behind are checked.

Usage: read_documents_test.py BUILD_DIR
"""
import http.server
import os
import shutil
import stat
import struct
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import PtySession, base_env, run_plain  # noqa: E402

DOCUMENTS = {
    "/one.html": ("text/html",
                  b"<html><head><title>First page</title></head>\n"
                  b"<body><p>Hello from the first page.</p></body></html>\n"),
    "/two.txt": ("text/plain", b"second\nplain text\n"),
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path not in DOCUMENTS:
            self.send_error(404)
            return
        kind, body = DOCUMENTS[self.path]
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def read_entries(path):
    with open(path, "rb") as f:
        data = f.read()
    entries = []
    for at in range(0, len(data) - len(data) % 242, 242):
        raw = data[at:at + 242]
        unread, doc_type = struct.unpack_from("<Hh", raw, 0)
        title = raw[4:85].split(b"\0")[0]
        name = raw[214:228].split(b"\0")[0].decode("ascii")
        entries.append({"unread": unread, "type": doc_type, "title": title, "file": name})
    return entries


def main():
    build = os.path.abspath(sys.argv[1])
    program = os.path.join(build, "velk-pd")
    work = tempfile.mkdtemp(prefix="velk-e2e-read-")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    try:
        home = os.path.join(work, "home")
        data = os.path.join(home, "netdata")
        bin_dir = os.path.join(work, "bin")
        for d in (os.path.join(home, "rc"), data, bin_dir, os.path.join(work, "tmp")):
            os.makedirs(d)
        shutil.copy(os.path.join(build, "rc", "string.rc"), os.path.join(home, "rc"))
        with open(os.path.join(build, "rc", "config.rc"), "rb") as f:
            config = f.read().replace(b"Viewer = velk-view", b"Viewer = copyview")
        with open(os.path.join(home, "rc", "config.rc"), "wb") as f:
            f.write(config)
        seen = os.path.join(work, "seen")
        viewer = os.path.join(bin_dir, "copyview")
        with open(viewer, "w") as f:
            f.write('#!/bin/sh\ncat "$1" >> "%s"\n' % seen)
        os.chmod(viewer, stat.S_IRWXU)
        with open(os.path.join(home, "retr_lst"), "wb") as f:
            f.write(b"http://127.0.0.1:%d/one.html\r\nhttp://127.0.0.1:%d/two.txt\r\n" % (port, port))

        env = base_env(home, TMP=os.path.join(work, "tmp"),
                       PATH=bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
        code, out = run_plain([program, "-b"], env, timeout=60)
        assert code == 0, (code, out)
        index = os.path.join(data, "index.tbl")
        entries = read_entries(index)
        assert len(entries) == 2 and all(e["unread"] == 42 for e in entries), entries
        html_file, text_file = entries[0]["file"], entries[1]["file"]

        with PtySession([program], env) as s:
            s.expect("Command: ")
            s.send("b\r")
            page = s.expect("\nNumber or range: ")
            assert b" ****** " in page, page
            s.send("1\r")
            s.expect("Marked: ")
            s.expect("Command: ")
            s.send("\r")  # view
            s.expect("Command: ")
            s.send("\x1b")  # back to the index, no marks
            s.expect("\nNumber or range: ")
            s.send("2\r")
            s.expect("Command: ")
            s.send("e\r")
            s.expect("(y/n) ")
            s.send("y\r")
            page = s.expect("\nNumber or range: ")
            assert b"First page" in page, page
            s.send("\x1b")
            s.expect("Command: ")
            s.send("q\r")
            code = s.wait()
            assert code == 0, "exit code %d" % code
            assert s.modes_restored()

        with open(seen, "rb") as f:
            shown = f.read()
        assert b"Hello from the first page." in shown, shown
        assert b"<p>" not in shown and b"\r\n" in shown, shown
        entries = read_entries(index)
        assert len(entries) == 1, entries
        assert entries[0]["unread"] == 0 and entries[0]["title"] == b"First page", entries
        assert os.path.exists(os.path.join(data, html_file))
        assert not os.path.exists(os.path.join(data, text_file))
        assert os.listdir(os.path.join(work, "tmp")) == [], os.listdir(os.path.join(work, "tmp"))
        print("ok")
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
