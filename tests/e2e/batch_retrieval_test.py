"""velk-pd -b against our scripted loopback server: the documents and index
entries on disk, the exit codes, the list deleted or kept."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velk_http  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build")
REQUEST = b" HTTP/1.0\r\nUser-Agent: DORV/1.00\r\n\r\n"


def ok(body, ctype=b"text/html"):
    return (b"HTTP/1.0 200 OK\r\nContent-Type: " + ctype + b"\r\nContent-Length: " +
            str(len(body)).encode() + b"\r\n\r\n" + body)


class BatchRetrievalTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.home = velk_http.make_home(BUILD, self.root.name, {"SizeLimit": "0"})

    def tearDown(self):
        self.root.cleanup()

    def doc(self, name):
        with open(os.path.join(self.home, "netdata", name), "rb") as f:
            return f.read()

    def test_stores_documents_and_entries(self):
        html = b"<html><title>t</title>\x82\xa0\0</html>\n" * 50
        gif = bytes(range(256)) * 40
        server = velk_http.ScriptedServer([
            [ok(html)],
            # Partial lines and a body in small segments.
            [b"HTTP/1.0 200 OK\r", 0.05, b"\nContent-Type: image/gif\r\n", b"\r\n",
             gif[:1000], 0.05, gif[1000:5000], 0.05, gif[5000:]],
            [b"HTTP/1.0 404 Not Found\r\n\r\nnope"],
            [b"HTTP/1.0 302 Found\r\nLocation: /moved.html\r\n\r\n"],
            [ok(b"moved here")],
        ])
        base = "127.0.0.1:%d" % server.port
        velk_http.write_list(self.home, ["; my list", base + "/a.html",
                                         "http://" + base + "/b.gif", base + "/missing",
                                         base + "/old.html"])
        result = velk_http.run_batch(BUILD, self.home)
        server.close()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(server.requests[0], b"GET /a.html" + REQUEST)
        self.assertEqual(server.requests[4], b"GET /moved.html" + REQUEST)
        self.assertEqual(self.doc("text0000.htm"), html)
        self.assertEqual(self.doc("img0000.gif"), gif)
        self.assertEqual(self.doc("text0001.htm"), b"moved here")
        entries = velk_http.read_index(self.home)
        self.assertEqual([e["file_name"] for e in entries],
                         ["text0000.htm", "img0000.gif", "text0001.htm"])
        self.assertEqual([e["doc_type"] for e in entries], [1, 2, 1])
        self.assertEqual([e["size"] for e in entries], [len(html), len(gif), 10])
        self.assertEqual(entries[2]["url"], "http://%s/moved.html" % base)
        self.assertEqual(entries[0]["title"], "http://%s/a.html" % base)
        self.assertTrue(all(e["unread"] == 42 for e in entries))
        # DeleteList = y in the shipped config.rc: what failed is kept.
        with open(os.path.join(self.home, "retr_lst"), "rb") as f:
            self.assertEqual(f.read(), b"; my list\r\n;! not fetched: 404 Not Found\r\n" +
                             base.encode() + b"/missing\r\n")

    def test_nothing_stored_is_exit_code_1_and_keeps_the_list(self):
        server = velk_http.ScriptedServer([
            [b"garbage instead of a status line\r\n\r\n"],
            [b"HTTP/1.0 200 OK\r\nX-Long: " + b"h" * 100000 + b"\r\nContent-Length: 50\r\n\r\nshort"],
            [None],                       # closes at once
            [b"HTTP/1.0 200 OK\r\n", 5.0],  # silent past the inactivity limit
        ])
        base = "127.0.0.1:%d" % server.port
        velk_http.write_list(self.home, [base + "/1", base + "/2", base + "/3", base + "/4",
                                         "127.0.0.1:%d/refused" % velk_http.free_port()])
        result = velk_http.run_batch(BUILD, self.home)
        server.close()
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertTrue(os.path.exists(os.path.join(self.home, "retr_lst")))
        self.assertEqual(velk_http.read_index(self.home), [])
        self.assertEqual(os.listdir(os.path.join(self.home, "netdata")), [])
        self.assertIn(b"Transfer incomplete (5 of 50 bytes).", result.stdout)
        self.assertIn(b"Time out occurred.", result.stdout)

    def test_missing_list_is_exit_code_0(self):
        result = velk_http.run_batch(BUILD, self.home)
        self.assertEqual(result.returncode, 0)

    def test_background_job_on_a_terminal_runs_to_its_end(self):
        # A job in the background of a terminal must leave the terminal's modes
        # alone: changing them would stop it with SIGTTOU.
        from pty_session import PtySession, base_env
        argv = ["sh", "-c", 'set -m; "$0" -b & wait $!; echo "rc=$?"',
                os.path.join(BUILD, "velk-pd")]
        with PtySession(argv, base_env(self.home)) as session:
            session.expect("rc=0", timeout=15)
            self.assertEqual(session.wait(), 0)
            self.assertTrue(session.modes_restored())

    def test_truncated_index_tail_loses_nothing(self):
        first = ok(b"first")
        with open(os.path.join(self.home, "netdata", "index.tbl"), "wb") as f:
            f.write(b"\0" * 242 + b"partial")
        server = velk_http.ScriptedServer([[first]])
        velk_http.write_list(self.home, ["127.0.0.1:%d/x" % server.port])
        result = velk_http.run_batch(BUILD, self.home)
        server.close()
        self.assertEqual(result.returncode, 0, result.stdout)
        entries = velk_http.read_index(self.home)
        self.assertEqual(len(entries), 2)
        self.assertEqual(entries[0]["raw"], b"\0" * 242)
        self.assertEqual(entries[1]["file_name"], "text0000.htm")
        size = os.path.getsize(os.path.join(self.home, "netdata", "index.tbl"))
        self.assertEqual(size, 484)

    def test_error_stream_lines_follow_the_screen_output(self):
        velk_http.write_list(self.home, ["127.0.0.1:%d/refused" % velk_http.free_port()])
        env = dict(os.environ, DORV=self.home, TMP=os.path.join(self.home, "tmp"), LC_ALL="C")
        os.makedirs(env["TMP"], exist_ok=True)
        result = subprocess.run([os.path.join(BUILD, "velk-pctcp"), "-b"], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(result.returncode, 1, result.stdout)
        banner = result.stdout.find(b"for PC/TCP")
        error = result.stdout.find(b"connect error: ")
        self.assertGreater(banner, 0, result.stdout)
        self.assertGreater(error, banner, result.stdout)

    def test_progress_is_shown_while_the_body_arrives(self):
        server = velk_http.ScriptedServer([
            [b"HTTP/1.0 200 OK\r\n\r\n", b"x" * 3000, 2.0, b"y" * 10]])
        velk_http.write_list(self.home, ["127.0.0.1:%d/slow" % server.port])
        env = dict(os.environ, DORV=self.home, TMP=os.path.join(self.home, "tmp"), LC_ALL="C")
        env.pop("WATTCP_CFG", None)
        os.makedirs(env["TMP"], exist_ok=True)
        child = subprocess.Popen([os.path.join(BUILD, "velk-pd"), "-b"], env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        os.set_blocking(child.stdout.fileno(), False)
        seen = b""
        # Within the pause, which stays below the inactivity limit of make_home.
        deadline = time.time() + 1.8
        while time.time() < deadline and b"\r 2048" not in seen:
            time.sleep(0.05)
            seen += child.stdout.read() or b""
        os.set_blocking(child.stdout.fileno(), True)
        rest = child.stdout.read()
        child.stdout.close()
        child.wait(timeout=60)
        server.close()
        self.assertIn(b"Connected to 127.0.0.1.", seen)
        self.assertIn(b"\r 2048", seen)  # the first full block
        self.assertIn(b"\r 3010 bytes received", seen + rest)


if __name__ == "__main__":
    unittest.main()
