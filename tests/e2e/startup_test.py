"""Start-up of velk-pd from outside: the command line, a first start on a
fresh home directory in a real terminal, quitting, and the ways it ends."""

import os
import shutil
import signal
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import PtySession, base_env, read_messages, run_plain  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
PROGRAM = os.path.join(BUILD, "velk-pd")
BANNER = b"      for Packet Driver"


def make_home(root):
    home = os.path.join(root, "home")
    os.makedirs(os.path.join(home, "rc"))
    os.makedirs(os.path.join(home, "netdata"))
    for name in ("string.rc", "config.rc"):
        shutil.copy(os.path.join(BUILD, "rc", name), os.path.join(home, "rc", name))
    return home


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="velk-e2e-")
        self.home = make_home(self.root)
        self.messages = read_messages(os.path.join(self.home, "rc", "string.rc"))
        self.cache = os.path.join(self.home, "rc", "dorv.ini")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, locale="C", args=()):
        return PtySession([PROGRAM, *args], base_env(self.home, locale))

    def expect_menu(self, session):
        session.expect(self.messages[5])
        session.expect(self.messages[18])

    def test_first_start_then_quit(self):
        for locale in ("C", "C.UTF-8"):
            with self.subTest(locale=locale):
                if os.path.exists(self.cache):
                    os.remove(self.cache)
                with self.start(locale) as s:
                    s.expect(self.cache.encode() + b" created")
                    for n in range(4):
                        if self.messages[n]:
                            s.expect(self.messages[n])
                    s.expect(BANNER)
                    self.expect_menu(s)
                    s.send("q")  # held until Enter confirms it
                    self.assertIsNone(s.proc.poll())
                    s.send("\r")
                    self.assertEqual(s.wait(), 0)
                    self.assertTrue(s.modes_restored())
                    # Lines end in CR LF exactly as written, the menu's included.
                    self.assertNotIn(b"\r\r\n", s.output)
                    self.assertIn(b"q\r\n", s.output)
                self.assertEqual(os.path.getsize(self.cache), 5992)

    def test_second_start_reports_nothing_about_the_cache(self):
        with self.start() as s:
            self.expect_menu(s)
            s.type_slowly("q\r")
            self.assertEqual(s.wait(), 0)
        with self.start() as s:
            self.expect_menu(s)
            s.type_slowly("q\r")
            self.assertEqual(s.wait(), 0)
            self.assertNotIn(b" created", s.output)
            self.assertNotIn(b" updated", s.output)

    def test_keys_that_do_nothing(self):
        # Arrow and function keys, Ctrl-C and a pending key taken back.
        with self.start() as s:
            self.expect_menu(s)
            s.send("\x1b[A\x1bOP\x1b[15~\x03")
            s.type_slowly("x\x7fq")
            self.assertIsNone(s.proc.poll())
            s.send("\r")
            self.assertEqual(s.wait(), 0)
            self.assertTrue(s.modes_restored())

    def test_shift_jis_text_shows_as_utf8_on_a_utf8_terminal(self):
        path = os.path.join(self.home, "rc", "string.rc")
        with open(path, "rb") as f:
            lines = f.read().split(b"\n")
        for i, line in enumerate(lines):
            if line.startswith(b"0 "):
                lines[i] = b'0 "\x8a\xbf\x8e\x9a velk"\r'
        with open(path, "wb") as f:
            f.write(b"\n".join(lines))
        with self.start("C.UTF-8") as s:
            s.expect("漢字 velk".encode("utf-8"))
            self.expect_menu(s)
            s.type_slowly("q\r")
            self.assertEqual(s.wait(), 0)
        with self.start("C") as s:
            s.expect(b"\x8a\xbf\x8e\x9a velk")
            self.expect_menu(s)
            s.type_slowly("q\r")
            self.assertEqual(s.wait(), 0)

    def test_terminal_output_bypasses_redirected_standard_output(self):
        config = os.path.join(self.home, "rc", "config.rc")
        with open(config, "rb") as f:
            text = f.read().replace(b"Machine = DOS", b"Machine = PCAT")
        with open(config, "wb") as f:
            f.write(text)
        out_path = os.path.join(self.root, "stdout")
        with open(out_path, "wb") as out, \
                PtySession([PROGRAM], base_env(self.home), stdout=out) as s:
            self.expect_menu(s)  # on the terminal
            s.type_slowly("q\r")
            self.assertEqual(s.wait(), 0)
            self.assertTrue(s.modes_restored())
        with open(out_path, "rb") as f:
            redirected = f.read()
        # Start-up reports go through DOS before the machine type is known.
        self.assertIn(b" created", redirected)
        self.assertNotIn(self.messages[5], redirected)

    def test_terminate_and_hang_up_restore_the_terminal(self):
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number), self.start() as s:
                self.expect_menu(s)
                self.assertFalse(s.modes_restored())  # raw while it runs
                s.signal(number)
                self.assertEqual(s.wait(), 1)
                self.assertTrue(s.modes_restored())

    def test_raw_again_after_a_stop_from_outside(self):
        with self.start() as s:
            self.expect_menu(s)
            raw = termios.tcgetattr(s.slave)
            s.signal(signal.SIGSTOP)
            s.pump(0.2)
            termios.tcsetattr(s.slave, termios.TCSANOW, s.modes_before)  # as a shell does
            s.signal(signal.SIGCONT)
            s.pump(0.3)
            self.assertEqual(termios.tcgetattr(s.slave)[3], raw[3])
            s.type_slowly("q\r")
            self.assertEqual(s.wait(), 0)
            self.assertTrue(s.modes_restored())

    def test_interrupt_key_is_ignored(self):
        with self.start() as s:
            self.expect_menu(s)
            s.signal(signal.SIGINT)
            s.signal(signal.SIGQUIT)
            s.pump(0.3)
            self.assertIsNone(s.proc.poll())
            s.type_slowly("q\r")
            self.assertEqual(s.wait(), 0)


class CommandLineTest(unittest.TestCase):
    USAGE = b"\r\nIllegal option.\r\nvelk [-r] (r: retrive and quit)\r\n"

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="velk-e2e-")
        self.home = make_home(self.root)
        self.cache = os.path.join(self.home, "rc", "dorv.ini")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_illegal_arguments(self):
        for args in (["b"], ["-b", "x"], ["-r", "file"]):
            with self.subTest(args=args):
                code, out = run_plain([PROGRAM, *args], base_env(self.home))
                self.assertEqual(code, 1)
                self.assertEqual(out, self.USAGE)
                self.assertFalse(os.path.exists(self.cache))  # no start-up done

    def test_missing_or_empty_dorv(self):
        for dorv in (None, ""):
            with self.subTest(dorv=dorv):
                env = base_env()
                if dorv is not None:
                    env["DORV"] = dorv
                code, out = run_plain([PROGRAM], env)
                self.assertEqual(code, 1)
                self.assertIn(b"\r\n Set the DORV directory path [DORV=] .\r\n", out)

    def test_end_of_input_in_the_main_menu(self):
        messages = read_messages(os.path.join(self.home, "rc", "string.rc"))
        code, out = run_plain([PROGRAM], base_env(self.home))
        self.assertEqual(code, 1)
        self.assertIn(messages[18], out)

    def test_accepted_options_reach_the_main_menu(self):
        for args in (["-r"], ["-"], ["/x"]):
            with self.subTest(args=args):
                code, out = run_plain([PROGRAM, *args], base_env(self.home), b"q\r", key_pause=0.1)
                self.assertEqual(code, 0)
                self.assertIn(BANNER, out)

    def test_scripted_keys_all_at_once(self):
        code, _ = run_plain([PROGRAM], base_env(self.home), b"x\x1b[Bq\r")
        self.assertEqual(code, 0)

    def test_batch_run_without_a_list(self):
        for args in (["-b"], ["/B"], ["-rb"], ["/xbx"]):
            with self.subTest(args=args):
                code, out = run_plain([PROGRAM, *args], base_env(self.home))
                self.assertEqual(code, 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
