"""dev/packages.sh, which the start and test commands run first: on a
machine that lacks packages it installs them through apt-get as root or
through sudo, non-interactively and after an update, and says what; without
either it prints the one apt-get line to run and stops."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(SOURCE, "dev", "packages.sh")


def stub(path, body):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)


class PackagesTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="velk-packages-")
        self.bin = os.path.join(self.root, "bin")
        self.log = os.path.join(self.root, "log")
        os.makedirs(self.bin)
        # Only cmake is installed; apt-get and sudo write down how they ran.
        stub(os.path.join(self.bin, "dpkg-query"),
             '[ "$3" = cmake ] && printf "install ok installed"; exit 0')
        stub(os.path.join(self.bin, "env"), 'exec /usr/bin/env "$@"')
        stub(os.path.join(self.bin, "apt-get"),
             'echo "apt-get $DEBIAN_FRONTEND $*" >> %s' % self.log)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def run_as(self, uid, sudo, what="test"):
        stub(os.path.join(self.bin, "id"), "echo %d" % uid)
        if sudo:
            stub(os.path.join(self.bin, "sudo"), 'echo "sudo" >> %s; exec "$@"' % self.log)
        result = subprocess.run([SCRIPT, what], capture_output=True, text=True,
                                env={"PATH": self.bin})
        log = []
        if os.path.exists(self.log):
            with open(self.log) as f:
                log = f.read().splitlines()
        return result.returncode, result.stdout + result.stderr, log

    def test_installs_what_is_missing(self):
        missing = "ninja-build g++ libgtest-dev libssl-dev python3 dpkg-dev file groff-base man-db"
        for uid, sudo in ((0, False), (1000, True)):
            with self.subTest(uid=uid, sudo=sudo):
                if os.path.exists(self.log):
                    os.remove(self.log)
                code, out, log = self.run_as(uid, sudo)
                self.assertEqual(0, code, out)
                self.assertEqual("Installing from Debian: %s\n" % missing, out)
                calls = [line for line in log if line != "sudo"]
                self.assertEqual(["apt-get noninteractive update -qq",
                                  "apt-get noninteractive install -y -qq --no-install-recommends "
                                  + missing], calls)
                self.assertEqual(sudo, "sudo" in log)

    def test_without_root_or_sudo_it_names_the_line_and_stops(self):
        code, out, log = self.run_as(1000, False, "start")
        self.assertEqual(1, code)
        self.assertIn("  apt-get update && apt-get install -y ninja-build g++ libgtest-dev "
                      "libssl-dev less nano\n", out)
        self.assertEqual([], log)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
