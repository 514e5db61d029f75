"""Retrieval runs of the built programs over loopback: the list keeps what
failed with its reason, Esc in a pseudo-terminal cancels a stalled fetch,
the unattended run without a terminal never waits for an answer, and a
broken connection or an over-long header line is no document."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_session  # noqa: E402
import velk_http  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build")
MENU_PROMPT = "Command: "


def ok(body, ctype=b"text/html"):
    return (b"HTTP/1.0 200 OK\r\nContent-Type: " + ctype + b"\r\nContent-Length: " +
            str(len(body)).encode() + b"\r\n\r\n" + body)


NOT_FOUND = b"HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"
# Headers, a little of the body, then silence far past the test.
STALLED = [b"HTTP/1.0 200 OK\r\n\r\npartial", 8.0]


class RunsTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.homes = 0
        self.servers = []
        self.fresh_home()

    def fresh_home(self, size_limit="0"):
        self.homes += 1
        where = os.path.join(self.root.name, str(self.homes))
        self.home = velk_http.make_home(BUILD, where, {"SizeLimit": size_limit})

    def tearDown(self):
        for server in self.servers:
            server.sock.close()
        self.root.cleanup()

    def serve(self, scripts):
        server = velk_http.ScriptedServer(scripts)
        self.servers.append(server)
        return "127.0.0.1:%d" % server.port

    def list_bytes(self):
        path = os.path.join(self.home, "retr_lst")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def stored(self):
        return sorted(os.listdir(os.path.join(self.home, "netdata")))

    def session(self, program="velk-pd"):
        env = pty_session.base_env(self.home, TMP=os.path.join(self.home, "tmp"))
        os.makedirs(env["TMP"], exist_ok=True)
        return pty_session.PtySession([os.path.join(BUILD, program)], env)

    def retrieve_from_menu(self, s):
        s.expect(MENU_PROMPT)
        s.send("r\r")
        s.expect(MENU_PROMPT)
        s.send("r\r")

    def test_failed_lines_are_kept_with_their_reasons(self):
        refused = "127.0.0.1:%d/refused" % velk_http.free_port()
        for how in ("menu", "batch"):
            with self.subTest(how):
                self.fresh_home()
                base = self.serve([[ok(b"one")], [NOT_FOUND], [ok(b"two")]])
                velk_http.write_list(self.home, [base + "/one", "; my reading", base + "/missing",
                                                 base + "/two", refused])
                if how == "menu":
                    with self.session() as s:
                        self.retrieve_from_menu(s)
                        s.expect("== Main menu ==", timeout=20)
                        s.send("q\r")
                        self.assertEqual(s.wait(), 0)
                else:
                    self.assertEqual(velk_http.run_batch(BUILD, self.home).returncode, 0)
                self.assertEqual(self.list_bytes(),
                                 b"; my reading\r\n"
                                 b";! not fetched: 404 Not Found\r\n" + base.encode() +
                                 b"/missing\r\n;! not fetched: connection refused\r\n" +
                                 refused.encode() + b"\r\n")
                self.assertEqual(self.stored(), ["index.tbl", "text0000.htm", "text0001.htm"])

                # The server mended, the second run leaves nothing to keep.
                again = self.serve([[ok(b"found")]])
                listed = self.list_bytes().replace(base.encode(), again.encode())
                listed = listed.replace(refused.encode() + b"\r\n", b"")
                with open(os.path.join(self.home, "retr_lst"), "wb") as f:
                    f.write(listed)
                self.assertEqual(velk_http.run_batch(BUILD, self.home).returncode, 0)
                self.assertIsNone(self.list_bytes())
                self.assertEqual(len(velk_http.read_index(self.home)), 3)

    def test_a_failed_rename_leaves_the_old_list_whole(self):
        base = self.serve([[ok(b"one")], [NOT_FOUND]])
        velk_http.write_list(self.home, ["; mine", base + "/one", base + "/missing"])
        before = self.list_bytes()
        path = os.path.join(self.home, "retr_lst")
        # An immutable list cannot be replaced by a rename; it can still be read.
        if subprocess.call(["chattr", "+i", path], stderr=subprocess.DEVNULL) != 0:
            self.skipTest("chattr +i is not available here")
        try:
            result = velk_http.run_batch(BUILD, self.home)
        finally:
            subprocess.call(["chattr", "-i", path])
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn(b"File Error: Can't create < " + path.encode() + b" >", result.stdout)
        self.assertEqual(self.list_bytes(), before)
        self.assertEqual([n for n in os.listdir(self.home) if n.startswith("temp")], [])

    def test_esc_cancels_a_stalled_fetch_and_the_next_is_fetched(self):
        for program in ("velk-pd", "velk-pctcp"):
            with self.subTest(program):
                self.fresh_home()
                base = self.serve([STALLED, [ok(b"next")]])
                velk_http.write_list(self.home, [base + "/stalled", base + "/next"])
                with self.session(program) as s:
                    self.retrieve_from_menu(s)
                    s.expect("Connected to 127.0.0.1.")
                    s.pump(0.3)
                    pressed = time.monotonic()
                    s.send(b"\x1b", pause=0)
                    s.expect("Cancelled.", timeout=3)
                    self.assertLess(time.monotonic() - pressed, 0.8)
                    s.expect("4 bytes received")
                    s.expect(MENU_PROMPT)
                    s.send("q\r")
                    self.assertEqual(s.wait(), 0)
                self.assertEqual(self.stored(), ["index.tbl", "text0000.htm"])
                self.assertEqual(velk_http.read_index(self.home)[0]["url"],
                                 "http://" + base + "/next")
                self.assertEqual(self.list_bytes(), b";! not fetched: cancelled\r\n" +
                                 base.encode() + b"/stalled\r\n")

    def test_double_esc_ends_the_run_keeping_the_rest(self):
        base = self.serve([[ok(b"first")], STALLED, [ok(b"never")]])
        velk_http.write_list(self.home, [base + "/first", base + "/stalled", base + "/third",
                                         base + "/fourth"])
        with self.session() as s:
            self.retrieve_from_menu(s)
            s.expect("5 bytes received")
            s.pump(0.3)
            s.send(b"\x1bx\x1b", pause=0)
            s.expect("Cancelled.", timeout=3)
            s.expect(MENU_PROMPT)
            s.send("q\r")
            self.assertEqual(s.wait(), 0)
        self.assertEqual(self.stored(), ["index.tbl", "text0000.htm"])
        self.assertEqual(self.list_bytes(), b";! not fetched: cancelled\r\n" + base.encode() +
                         b"/stalled\r\n" + base.encode() + b"/third\r\n" + base.encode() +
                         b"/fourth\r\n")

    def test_esc_again_before_the_next_reply_ends_the_run(self):
        base = self.serve([STALLED, [8.0], [ok(b"never")]])
        velk_http.write_list(self.home, [base + "/stalled", base + "/silent", base + "/third"])
        with self.session() as s:
            self.retrieve_from_menu(s)
            s.expect("Connected to 127.0.0.1.")
            s.pump(0.3)
            s.send(b"\x1b", pause=0)
            s.expect("Cancelled.", timeout=3)
            s.pump(0.8)  # past a double press; the second address waits for its reply
            s.send(b"\x1b", pause=0)
            s.expect("Cancelled.", timeout=3)
            s.expect("The retrieval list holds 3 address(es).")  # the retrieve menu again
            s.expect(MENU_PROMPT)
            s.send(b"\x1b")
            s.expect("== Main menu ==")
            s.send("q\r")
            self.assertEqual(s.wait(), 0)
        # Nothing was stored, so the list stays exactly as it was.
        self.assertEqual(self.stored(), [])
        self.assertEqual(len(self.servers[0].requests), 2)

    def test_unattended_without_a_terminal_declines_the_size_question(self):
        self.fresh_home("2")
        big = b"<p>" + b"b" * 3000
        base = self.serve([[ok(big)], [b"HTTP/1.0 200 OK\r\n\r\n" + big],
                           [ok(b"small")]])
        velk_http.write_list(self.home, [base + "/big", base + "/grows", base + "/small"])
        start = time.monotonic()
        result = velk_http.run_batch(BUILD, self.home)
        self.assertLess(time.monotonic() - start, 20)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(result.stdout.count(b"The document is larger than 2 KB.\r\n (y/n) n\r\n"
                                             b"\r\nCancelled."), 2, result.stdout)
        self.assertEqual(self.stored(), ["index.tbl", "text0000.htm"])
        self.assertEqual(self.list_bytes(),
                         b";! not fetched: size declined (3 KB)\r\n" + base.encode() +
                         b"/big\r\n;! not fetched: size declined (3 KB)\r\n" + base.encode() +
                         b"/grows\r\n")

    def test_a_reset_mid_body_is_no_document(self):
        for program in ("velk-pd", "velk-pctcp"):
            with self.subTest(program):
                self.fresh_home()
                base = self.serve([[b"HTTP/1.0 200 OK\r\n\r\n" + b"x" * 3000, 0.2,
                                    velk_http.RESET], [ok(b"good")]])
                velk_http.write_list(self.home, [base + "/reset", base + "/good"])
                env = dict(os.environ, DORV=self.home, TMP=os.path.join(self.home, "tmp"),
                           LC_ALL="C")
                env.pop("WATTCP_CFG", None)
                velk_http.without_proxies(env)
                os.makedirs(env["TMP"], exist_ok=True)
                result = subprocess.run([os.path.join(BUILD, program), "-b"], env=env,
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertIn(b"Transfer incomplete (3000 bytes).", result.stdout)
                self.assertEqual(self.stored(), ["index.tbl", "text0000.htm"])
                self.assertEqual(self.list_bytes(), b";! not fetched: connection reset\r\n" +
                                 base.encode() + b"/reset\r\n")

    def test_the_tail_of_an_overlong_header_line_is_no_header(self):
        for program in ("velk-pd", "velk-pctcp"):
            with self.subTest(program):
                self.fresh_home()
                pad = b"X-Pad: " + b"p" * (1022 - 7)
                base = self.serve([[b"HTTP/1.0 200 OK\r\n" + pad + b"Content-Length: 3\r\n"
                                    b"Content-Type: text/html\r\n\r\nabcdef"]])
                velk_http.write_list(self.home, [base + "/long"])
                env = dict(os.environ, DORV=self.home, LC_ALL="C")
                env.pop("WATTCP_CFG", None)
                velk_http.without_proxies(env)
                result = subprocess.run([os.path.join(BUILD, program), "-b"], env=env,
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 0, result.stdout)
                with open(os.path.join(self.home, "netdata", "text0000.htm"), "rb") as f:
                    self.assertEqual(f.read(), b"abcdef")

    def test_a_pasted_osc_sequence_runs_no_command(self):
        with self.session() as s:
            s.expect(MENU_PROMPT)
            # A terminal title and a link holding menu letters, each followed
            # by Enter, which would confirm a letter taken from them.
            s.send(b"\x1b]0;r\x07\r\x1b]8;;http://h/v\x1b\\\r")
            s.send(b"q\r")
            self.assertEqual(s.wait(), 0)
            self.assertNotIn(b"The retrieval list", s.output)
            self.assertNotIn(b"for Packet Driver", s.output.split(MENU_PROMPT.encode(), 1)[1])


if __name__ == "__main__":
    unittest.main()
