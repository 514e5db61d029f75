"""The manual pages stay well-formed: groff and man report no warning, and
mandoc's lint none where mandoc is installed."""

import gzip
import os
import shutil
import subprocess
import sys
import unittest

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGES = [os.path.join(SOURCE, "man", name) for name in ("velk.1", "velk-dump.1")]


def run(argv, **env):
    result = subprocess.run(argv, capture_output=True, text=True,
                            env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", **env))
    return result.returncode, result.stdout, result.stderr


class ManPagesTest(unittest.TestCase):
    def test_groff_finds_nothing_to_warn_about(self):
        for page in PAGES:
            code, _, errors = run(["groff", "-ww", "-z", "-man", page])
            self.assertEqual((0, ""), (code, errors), page)

    def test_man_renders_them_without_warnings(self):
        for page in PAGES:
            code, text, errors = run(["man", "--warnings", "-l", page])
            self.assertEqual((0, ""), (code, errors), page)
            self.assertIn("EXIT STATUS", text)

    @unittest.skipUnless(shutil.which("mandoc"), "mandoc is not installed")
    def test_mandoc_lint_is_clean(self):
        for page in PAGES:
            code, out, errors = run(["mandoc", "-T", "lint", "-W", "warning", page])
            self.assertEqual((0, "", ""), (code, out, errors), page)

    def test_installed_pages_are_the_sources(self):
        for page in PAGES:
            with gzip.open(os.path.join(BUILD, "man", os.path.basename(page) + ".gz")) as built, \
                    open(page, "rb") as source:
                self.assertEqual(source.read(), built.read())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
