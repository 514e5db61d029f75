"""velk as a user installs and starts it: the Debian package installed into a
scratch root and removed again, the launcher's first start on a fresh data home, the Japanese
home on a UTF-8 terminal, the terminal's character set, helper scripts found
beside the program and file names typed in UTF-8."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import PtySession, read_messages  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAUNCHER = os.path.join(BUILD, "velk")

# The Japanese main menu as a UTF-8 terminal shows it.
JA_MENU = ("\r\n== メインメニュー ==\r\n\r\n"
           "r:取得  b:文書一覧  o:保守  v:版情報  ?:説明  q:終了\r\n"
           "コマンド: ").encode("utf-8")


def clean_env(root, **extra):
    """No locale at all, as on a fresh system; a data home of our own."""
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "HOME": os.path.join(root, "user"),
           "XDG_DATA_HOME": os.path.join(root, "data")}
    env.update({k: v for k, v in extra.items() if v is not None})
    return env


def quit_menu(test, session):
    session.send("q")
    session.send("\r")
    test.assertEqual(0, session.wait())


class InstalledTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="velk-installed-")
        os.makedirs(os.path.join(self.root, "user"))
        self.home = os.path.join(self.root, "data", "velk")
        self.en = read_messages(os.path.join(SOURCE, "rc", "string.rc"))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_package_installs_and_starts_on_a_fresh_data_home(self):
        packages = os.path.join(self.root, "packages")
        subprocess.run(["cpack", "-G", "DEB", "-B", packages,
                        "--config", os.path.join(BUILD, "CPackConfig.cmake")],
                       check=True, stdout=subprocess.DEVNULL)
        deb, = glob.glob(os.path.join(packages, "velk_*.deb"))
        depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], check=True,
                                 capture_output=True, text=True).stdout
        self.assertIn("libc6", depends)  # found from the programs themselves
        # dpkg itself installs it into a scratch root with a database of its
        # own, and takes it away again at the end.
        scratch = os.path.join(self.root, "scratch")
        for sub in ("updates", "info"):
            os.makedirs(os.path.join(scratch, "var", "lib", "dpkg", sub))
        open(os.path.join(scratch, "var", "lib", "dpkg", "status"), "w").close()
        dpkg = ["dpkg", "--root=" + scratch, "--force-not-root", "--no-triggers"]
        subprocess.run(dpkg + ["--force-depends", "-i", deb], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        usr = os.path.join(scratch, "usr")
        for name in ("bin/velk", "bin/velk-pd", "bin/velk-pctcp", "bin/velk-dump", "bin/velk-view",
                     "bin/velk-edit", "bin/velk-print", "share/velk/en/rc/string.rc",
                     "share/velk/ja/rc/config.rc", "share/man/man1/velk.1.gz",
                     "share/man/man1/velk-dump.1.gz", "share/doc/velk/README.md"):
            self.assertTrue(os.path.exists(os.path.join(usr, name)), name)

        with PtySession([os.path.join(usr, "bin", "velk")],
                        clean_env(self.root, LC_ALL="C")) as s:
            s.expect("velk: made the home directory %s (en)" % self.home)
            s.expect(self.home + "/rc/dorv.ini created")
            s.expect(self.en[5])
            s.expect(self.en[18])
            quit_menu(self, s)
        with open(os.path.join(self.home, "rc", "string.rc"), "rb") as made, \
                open(os.path.join(usr, "share/velk/en/rc/string.rc"), "rb") as shipped:
            self.assertEqual(shipped.read(), made.read())
        self.assertTrue(os.path.isdir(os.path.join(self.home, "netdata")))

        subprocess.run(dpkg + ["-r", "velk"], check=True, stdout=subprocess.DEVNULL)
        self.assertFalse(os.path.exists(usr), list(os.walk(usr)))
        self.assertTrue(os.path.exists(os.path.join(self.home, "rc", "config.rc")))  # the user's

    def test_japanese_home_shows_its_menu_on_a_utf8_terminal(self):
        # ja_JP.UTF-8 need not be installed: a UTF-8 terminal is meant.
        cases = [
            ("LANG", dict(LANG="ja_JP.UTF-8"), []),
            ("no locale, --lang", {}, ["--lang", "ja"]),
            ("VELK_TERMINAL", dict(LC_ALL="C", VELK_TERMINAL="utf8"), ["--lang", "ja"]),
        ]
        for name, env, args in cases:
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.root, "data"), ignore_errors=True)
                with PtySession([LAUNCHER, *args], clean_env(self.root, **env)) as s:
                    s.expect(("velk: ホームディレクトリ %s を作りました (ja)。" % self.home).encode("utf-8"))
                    s.expect("velk - ウェブ文書の取得とオフライン閲覧".encode("utf-8"))
                    s.expect(JA_MENU)
                    quit_menu(self, s)
                with open(os.path.join(self.home, "rc", "config.rc"), "rb") as f:
                    self.assertIn("漢字コード = auto".encode("cp932"), f.read())

    def test_sjis_terminal_gets_raw_bytes(self):
        with PtySession([LAUNCHER, "--lang", "ja"],
                        clean_env(self.root, VELK_TERMINAL="sjis")) as s:
            s.expect("velk: made the home directory %s (ja)" % self.home)  # ASCII there
            s.expect(JA_MENU.decode("utf-8").encode("cp932"))
            quit_menu(self, s)

    def test_existing_home_is_never_rewritten(self):
        os.makedirs(os.path.join(self.home, "rc"))
        os.makedirs(os.path.join(self.home, "netdata"))
        mine = os.path.join(self.home, "rc", "string.rc")
        shutil.copy(os.path.join(SOURCE, "rc", "string.rc"), mine)
        with open(mine, "ab") as f:
            f.write(b"; mine\r\n")
        with open(mine, "rb") as f:
            before = f.read()
        with PtySession([LAUNCHER, "--lang", "ja"], clean_env(self.root, LC_ALL="C")) as s:
            s.expect(self.en[5])  # its own English messages
            quit_menu(self, s)
            self.assertNotIn(b"made the home", s.output)
            self.assertIn(b"velk: added the missing rc/config.rc (ja) to the home directory", s.output)
        with open(mine, "rb") as f:
            self.assertEqual(before, f.read())
        # The file that was missing is made in the language asked for.
        with open(os.path.join(self.home, "rc", "config.rc"), "rb") as f:
            self.assertIn("漢字コード".encode("cp932"), f.read())

    def test_dorv_and_program_choice(self):
        dorv = os.path.join(self.root, "dorv")
        subprocess.run([os.path.join(SOURCE, "dev", "make-home.sh"), "--lang", "en", dorv],
                       check=True, stdout=subprocess.DEVNULL)
        cases = [
            ([], {}, b"for Packet Driver"),
            (["--pctcp"], {}, b"for PC/TCP"),
            ([], {"VELK_PROGRAM": "velk-pctcp"}, b"for PC/TCP"),
        ]
        for args, env, banner in cases:
            with self.subTest(args=args, env=env):
                with PtySession([LAUNCHER, *args],
                                clean_env(self.root, LC_ALL="C", DORV=dorv, **env)) as s:
                    s.expect(banner)
                    s.expect(self.en[18])
                    quit_menu(self, s)
                    self.assertNotIn(b"made the home", s.output)
        self.assertFalse(os.path.exists(self.home))

    def test_helper_scripts_beside_the_program_come_before_path(self):
        # velk-pd started directly, scripts/ nowhere on PATH: the shipped
        # Editor = velk-edit still runs, and hands the file to $EDITOR.
        dorv = os.path.join(self.root, "dorv")
        subprocess.run([os.path.join(SOURCE, "dev", "make-home.sh"), "--lang", "en", dorv],
                       check=True, stdout=subprocess.DEVNULL)
        editor = os.path.join(self.root, "editor")
        marker = os.path.join(self.root, "edited")
        with open(editor, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s' \"$1\" > %s\n" % marker)
        os.chmod(editor, 0o755)
        env = clean_env(self.root, LC_ALL="C", DORV=dorv, EDITOR=editor)
        with PtySession([os.path.join(BUILD, "velk-pd")], env) as s:
            s.expect(self.en[18])
            s.send("o")
            s.send("\r")
            s.expect(self.en[15])
            s.send("c")
            s.send("\r")
            s.expect(self.en[15])
            s.send("\x1b")
            s.expect(self.en[5])
            quit_menu(self, s)
        with open(marker) as f:
            self.assertEqual(os.path.join(dorv, "rc", "config.rc"), f.read())

    @unittest.skipUnless(shutil.which("less"), "less is not installed")
    def test_viewer_passes_shift_jis_to_a_terminal_that_is_not_utf8(self):
        text = os.path.join(self.root, "text.txt")
        with open(text, "wb") as f:
            f.write("日本語\r\n".encode("cp932"))
        env = clean_env(self.root, LC_ALL="C", PAGER="less -X")
        with PtySession([os.path.join(BUILD, "scripts", "velk-view"), text], env) as s:
            s.expect("日本語".encode("cp932"))
            s.send("q")
            self.assertEqual(0, s.wait())

    def test_file_names_typed_in_utf8_are_utf8_on_disk(self):
        dorv = os.path.join(self.root, "ホーム")  # DORV is read as UTF-8 too
        subprocess.run([os.path.join(SOURCE, "dev", "make-home.sh"), "--lang", "en", dorv],
                       check=True, stdout=subprocess.DEVNULL)
        folder = os.path.join(self.root, "日本語")
        os.makedirs(folder)
        page = os.path.join(folder, "ページ.html")
        with open(page, "wb") as f:
            f.write("<html><body><p>こんにちは</p></body></html>".encode("cp932"))
        saved = os.path.join(folder, "保存.txt")
        env = clean_env(self.root, LC_ALL="C.UTF-8", DORV=dorv)
        with PtySession([os.path.join(BUILD, "velk-pd")], env) as s:
            s.expect((dorv + "/rc/dorv.ini created").encode("utf-8"))
            s.expect(self.en[18])
            s.send("o")
            s.send("\r")
            s.send("h")
            s.send("\r")
            s.expect(self.en[65])
            s.send(page.encode("utf-8") + b"\r")
            s.expect(self.en[91])
            s.send("s")
            s.send("\r")
            s.expect(self.en[69])
            s.send(saved.encode("utf-8") + b"\r")
            s.expect(self.en[91])
            s.send("\x1b")
            s.expect(self.en[15])
            s.send("\x1b")
            s.expect(self.en[5])
            quit_menu(self, s)
        self.assertIn("保存.txt", os.listdir(folder))
        with open(saved, "rb") as f:
            self.assertIn("こんにちは".encode("cp932"), f.read())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
