"""Pages that try to write lines of their own into the user's files, through
the built program: retrieved by velk-pd -b from a loopback server, then
viewed, their links followed, queued again and bookmarked from the document
menu. Each title, label and address stays on its one line."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velk_http  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build")

LINKS = (b"<html><head><title>Hello\x82\nBcc: someone@evil.test</title></head><body>"
         b"<a href=\"next.html\">Next page\x82\nhttp://label.evil.test/x.html</a>"
         b"<a href=\"mailto:me@h.test\">mail</a></body></html>")
TITLE = b"<html><head><title>News\x82\nhttp://title.evil.test/</title></head></html>"


def ok(body):
    return (b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
            str(len(body)).encode() + b"\r\n\r\n" + body)


def lines(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data.endswith(b"\r\n"), data
    out = data[:-2].split(b"\r\n")
    for line in out:
        assert not any(c < 0x20 or c == 0x7F for c in line), line
    return out


class HostilePageTest(unittest.TestCase):
    def test_titles_and_labels_stay_on_their_lines(self):
        with tempfile.TemporaryDirectory() as root:
            home = velk_http.make_home(BUILD, root, {"SizeLimit": "0", "ConfirmKey": "n",
                                                     "Viewer": "true", "HtmlToText": "n"})
            server = velk_http.ScriptedServer([[ok(LINKS)], [ok(TITLE)]])
            base = "127.0.0.1:%d" % server.port
            velk_http.write_list(home, [base + "/d/links.html", base + "/d/title.html"])
            result = velk_http.run_batch(BUILD, home)
            server.close()
            self.assertEqual(result.returncode, 0, result.stdout)

            # Entry 1: view it, follow links 1 and 2 (the mailto), leave the
            # retrieve menu. Entry 2: view it, bookmark it, queue it again.
            keys = (b"b1\r\rr1/2\r\x1b\x1b" b"2\r\rbl\x1b\x1b\x1bq")
            env = velk_http.without_proxies(
                dict(os.environ, DORV=home, TMP=os.path.join(home, "tmp"), LC_ALL="C"))
            run = subprocess.run([os.path.join(BUILD, "velk-pd")], input=keys, env=env,
                                 capture_output=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stdout.decode("latin-1"))

            listed = lines(os.path.join(home, "retr_lst"))
            urls = [l for l in listed if l and not l.startswith((b";", b"#"))]
            self.assertEqual(urls, [b"http://%s/d/next.html" % base.encode(),
                                    b"http://%s/d/title.html" % base.encode()])
            self.assertIn(b";Next pagehttp://label.evil.test/x.html", listed)
            self.assertEqual(lines(os.path.join(home, "rc", "bookmark.rc")),
                             [b"*Bookmark Newshttp://title.evil.test/",
                              b"http://%s/d/title.html" % base.encode(), b""])
            with open(os.path.join(home, "rc", "bookmark.db"), "rb") as f:
                self.assertEqual(f.read(), b"Newshttp://title.evil.test/".ljust(81, b"\0"))
            draft = lines(os.path.join(home, "tmp", "draft.000"))
            self.assertEqual(draft[:2], [b"To: me@h.test", b"Subject: HelloBcc: someone@evil.test"])
            self.assertFalse([l for l in draft if l.lower().startswith(b"bcc:")])


if __name__ == "__main__":
    unittest.main()
