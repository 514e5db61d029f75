"""Two velk processes on one home directory: a batch run that stores
documents while the user erases, and a run that finds the index busy."""

import fcntl
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velk_http  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build")
DOCS = 40


def ok(body):
    return (b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
            str(len(body)).encode() + b"\r\n\r\n" + body)


def entry(name):
    e = struct.pack("<Hh", 42, 1) + name.encode().ljust(81, b"\0")
    e += ("http://h/" + name).encode().ljust(129, b"\0") + name.encode().ljust(14, b"\0")
    return e + struct.pack("<I", 10) + bytes([12, 5]) + struct.pack("<H", 1997) + bytes(6)


class TwoProcessesTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.home = velk_http.make_home(BUILD, self.root.name, {
            "SizeLimit": "0", "ConfirmKey": "n", "AskDelete": "n", "Progress": "n"})
        self.netdata = os.path.join(self.home, "netdata")
        index = b""
        for i in range(DOCS):
            name = "text%04d.htm" % i
            with open(os.path.join(self.netdata, name), "wb") as f:
                f.write(b"document %d" % i)
            index += entry(name)
        with open(os.path.join(self.netdata, "index.tbl"), "wb") as f:
            f.write(index)

    def tearDown(self):
        self.root.cleanup()

    def env(self, **extra):
        env = velk_http.without_proxies(
            dict(os.environ, DORV=self.home, TMP=os.path.join(self.home, "tmp"), LC_ALL="C"))
        env.pop("WATTCP_CFG", None)
        env.update(extra)
        os.makedirs(env["TMP"], exist_ok=True)
        return env

    def erase(self, marked, **extra):
        """An interactive erase of entries 1 to marked, keys from a pipe."""
        p = subprocess.Popen([os.path.join(BUILD, "velk-pd")], env=self.env(**extra),
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        p.stdin.write(b"b1-%d\re\x1b\x1bq" % marked)
        p.stdin.close()
        return p

    def indexed(self):
        return [e["file_name"] for e in velk_http.read_index(self.home)]

    def test_documents_stored_during_an_erase_stay_indexed(self):
        server = velk_http.ScriptedServer([[ok(b"new one")], [ok(b"new two")]])
        base = "127.0.0.1:%d" % server.port
        velk_http.write_list(self.home, [base + "/one.html", base + "/two.html"])
        # Each step of the erase slowed, so that the batch run meets it.
        eraser = self.erase(5, VELK_TEST_STEP_MS="40")
        time.sleep(0.4)
        batch = subprocess.run([os.path.join(BUILD, "velk-pd"), "-b"], env=self.env(),
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        eraser.stdout.read()
        eraser.wait(timeout=60)
        server.close()
        self.assertEqual(batch.returncode, 0, batch.stdout)
        names = self.indexed()
        self.assertEqual(len(names), DOCS - 5 + 2)
        self.assertEqual(sorted(os.listdir(self.netdata)), sorted(names + ["index.tbl"]))
        bodies = sorted(open(os.path.join(self.netdata, n), "rb").read() for n in names)
        self.assertIn(b"new one", bodies)
        self.assertIn(b"new two", bodies)

    def hold_lock(self):
        f = open(os.path.join(self.netdata, "index.lck"), "w")
        fcntl.flock(f, fcntl.LOCK_EX)
        return f

    def test_two_batch_runs_store_into_files_of_their_own(self):
        # Both runs choose a name in the same moment (the step pause widens it):
        # each document must still get a file of its own.
        runs = 2
        bodies = [b"<html>document %d</html>" % i for i in range(runs * 3)]
        server = velk_http.ScriptedServer([[ok(body)] for body in bodies])
        lines = ["http://127.0.0.1:%d/p%d.html" % (server.port, i) for i in range(3)]
        velk_http.write_list(self.home, lines)
        # The list stays for the run that reads it second.
        config = os.path.join(self.home, "rc", "config.rc")
        with open(config, "rb") as f:
            text = f.read().replace(b"DeleteList = y", b"DeleteList = n")
        with open(config, "wb") as f:
            f.write(text)
        os.remove(os.path.join(self.netdata, "index.tbl"))
        for name in os.listdir(self.netdata):
            os.remove(os.path.join(self.netdata, name))
        env = self.env(VELK_TEST_STEP_MS="150")
        procs = [subprocess.Popen([os.path.join(BUILD, "velk-pd"), "-b"], env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT) for _ in range(runs)]
        for p in procs:
            out = p.communicate(timeout=60)[0]
            self.assertEqual(p.returncode, 0, out)
        server.close()
        entries = velk_http.read_index(self.home)
        names = [e["file_name"] for e in entries]
        self.assertEqual(len(names), runs * 3)
        self.assertEqual(len(set(names)), len(names), names)
        stored = set()
        for e in entries:
            with open(os.path.join(self.netdata, e["file_name"]), "rb") as f:
                data = f.read()
            self.assertEqual(len(data), e["size"])
            stored.add(data)
        self.assertEqual(stored, set(bodies))

    def test_a_busy_index_makes_a_batch_run_store_nothing(self):
        server = velk_http.ScriptedServer([[ok(b"new one")]])
        velk_http.write_list(self.home, ["127.0.0.1:%d/one.html" % server.port])
        before = open(os.path.join(self.netdata, "index.tbl"), "rb").read()
        with self.hold_lock():
            started = time.monotonic()
            batch = subprocess.run([os.path.join(BUILD, "velk-pd"), "-b"],
                                   env=self.env(VELK_LOCK_WAIT_MS="600"),
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            waited = time.monotonic() - started
        server.close()
        self.assertEqual(batch.returncode, 1)
        self.assertIn(b"Busy: < " + self.netdata.encode() + b"/index.tbl > is in use by another velk run;"
                      b" nothing was changed.", batch.stdout)
        self.assertGreaterEqual(waited, 0.6)
        self.assertEqual(open(os.path.join(self.netdata, "index.tbl"), "rb").read(), before)
        self.assertEqual(len(os.listdir(self.netdata)), DOCS + 2)  # the holder's lock file too

    def test_a_busy_index_makes_an_erase_change_nothing(self):
        before = open(os.path.join(self.netdata, "index.tbl"), "rb").read()
        with self.hold_lock():
            p = self.erase(5, VELK_LOCK_WAIT_MS="300")
            out = p.stdout.read()
            p.wait(timeout=60)
        self.assertIn(b"Busy: < " + self.netdata.encode() + b"/index.tbl >", out)
        self.assertEqual(open(os.path.join(self.netdata, "index.tbl"), "rb").read(), before)
        self.assertEqual(len(os.listdir(self.netdata)), DOCS + 2)


if __name__ == "__main__":
    unittest.main()
