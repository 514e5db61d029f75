#!/usr/bin/env python3
"""One session through a real pseudo-terminal: main menu, r, b, pick a
bookmark, r retrieves it from a loopback web server, the menu is left, and
the document and its index entry exist.

Usage: retrieve_bookmark_test.py BUILD_DIR
"""
import http.server
import os
import pty
import select
import shutil
import signal
import sys
import tempfile
import threading
import time

PAGE = b"<html><head><title>Local page</title></head><body>hello</body></html>\n"


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path != "/page.html":
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


class Session:
    """The program on the slave side of a pty; the test types and reads."""

    def __init__(self, argv, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(argv[0], argv, env)
        self.screen = b""

    def read_until(self, text, timeout=10.0):
        want = text.encode("ascii")
        deadline = time.monotonic() + timeout
        while want not in self.screen:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; screen:\n%s"
                                     % (text, self.screen.decode("latin-1")))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError("program ended while waiting for %r; screen:\n%s"
                                         % (text, self.screen.decode("latin-1")))
                self.screen += chunk
        at = self.screen.index(want) + len(want)
        seen, self.screen = self.screen[:at], self.screen[at:]
        return seen.decode("latin-1")

    def type(self, keys, pause=0.02):
        for k in keys:
            os.write(self.fd, k.encode("latin-1"))
            time.sleep(pause)

    def wait(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status, self.rusage = os.wait4(self.pid, os.WNOHANG)
            if pid:
                return os.waitstatus_to_exitcode(status)
            try:
                os.read(self.fd, 4096)
            except OSError:
                time.sleep(0.05)
        os.kill(self.pid, signal.SIGKILL)
        raise AssertionError("program did not end")


def main():
    build = os.path.abspath(sys.argv[1])
    program = os.path.join(build, "velk-pd")
    work = tempfile.mkdtemp(prefix="velk-e2e-")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    try:
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "rc"))
        os.makedirs(os.path.join(home, "netdata"))
        for name in ("string.rc", "config.rc"):
            shutil.copy(os.path.join(build, "rc", name), os.path.join(home, "rc", name))
        with open(os.path.join(home, "rc", "bookmark.rc"), "wb") as f:
            f.write(b"; my bookmarks\r\n*Bookmark Elsewhere\r\nhttp://127.0.0.1:1/x\r\n\r\n"
                    b"*Bookmark Local page\r\nhttp://127.0.0.1:%d/page.html\r\n" % port)
        env = {
            "DORV": home,
            "TMP": work,
            "HOME": work,
            "PATH": os.path.join(build, "scripts") + os.pathsep + os.environ.get("PATH", ""),
            "LC_ALL": "C",
            "TERM": "dumb",
        }
        s = Session([program], env)
        s.read_until("Command: ")
        s.type("r\r")
        s.read_until("The retrieval list is empty.")
        s.read_until("Command: ")
        s.type("b\r")
        page = s.read_until("Bookmarks to add: ")
        assert "-- Bookmarks: page 1 of 1 --" in page, page
        assert "   1| Elsewhere" in page and "   2| Local page" in page, page
        s.type("2\r")
        s.read_until("1 address(es) added to the retrieval list.")
        s.read_until("The retrieval list holds 1 address(es).")
        s.read_until("Command: ")
        s.type("r\r")
        # Retrieving leaves the retrieve menu for the main menu.
        after = s.read_until("== Main menu ==", timeout=30)
        assert "Connected to 127.0.0.1." in after, after
        s.read_until("Command: ")
        s.type("q\r")
        code = s.wait()
        assert code == 0, "exit code %d" % code

        db = os.path.join(home, "rc", "bookmark.db")
        assert os.path.getsize(db) == 2 * 81, os.path.getsize(db)
        index = os.path.join(home, "netdata", "index.tbl")
        assert os.path.getsize(index) == 242, os.path.getsize(index)
        docs = [n for n in os.listdir(os.path.join(home, "netdata")) if n != "index.tbl"]
        assert len(docs) == 1, docs
        with open(os.path.join(home, "netdata", docs[0]), "rb") as f:
            assert f.read() == PAGE
        with open(index, "rb") as f:
            assert b"127.0.0.1" in f.read()
        # DeleteList = y: the list is gone after a run that stored something.
        assert not os.path.exists(os.path.join(home, "retr_lst"))
        print("ok")
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
