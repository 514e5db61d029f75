#!/usr/bin/env python3
"""velk-dump from outside: arguments and exit codes, the bytes it writes
for HTML and text in each code, and the settings of a home directory."""
import os
import shutil
import subprocess
import sys
import tempfile

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DUMP = os.path.join(BUILD, "velk-dump")
failures = []


def run(args, env_extra=None, drop_dorv=True):
    env = dict(os.environ, LC_ALL="C")
    if drop_dorv:
        env.pop("DORV", None)
    env.update(env_extra or {})
    p = subprocess.run([DUMP] + args, capture_output=True, env=env, timeout=60)
    return p.returncode, p.stdout, p.stderr


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


work = tempfile.mkdtemp(prefix="velk-dump-test-")
try:
    def write(name, data):
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    code, out, err = run([])
    check("no file: exit", code, 2)
    check("no file: usage", b"usage: velk-dump" in err, True)
    code, out, err = run(["-x", "f"])
    check("unknown option: exit", code, 2)
    code, out, err = run(["a", "b"])
    check("two files: exit", code, 2)
    code, out, err = run(["--help"])
    check("help: exit", code, 0)
    missing = os.path.join(work, "missing.html")
    code, out, err = run([missing])
    check("missing file: exit", code, 1)
    check("missing file: report", f"File Error: Can't open < {missing} >".encode() in err, True)
    check("missing file: nothing on stdout", out, b"")

    html = b"<html><body><ul><li>\xb0\xa1<a href=x>\xa4\xa2</a></ul><img alt=Logo>\n</body></html>\n"
    expected = b"   + \x88\x9f[\x82\xa0]\r\n<IMG:Logo>\r\n\r\n"
    for name, data in (("euc.html", html),
                       ("sjis.html", html.replace(b"\xb0\xa1", b"\x88\x9f").replace(b"\xa4\xa2", b"\x82\xa0")),
                       ("jis.html", html.replace(b"\xb0\xa1", b"\x1b$B0!\x1b(B").replace(b"\xa4\xa2", b"\x1b$B$\"\x1b(B")),
                       ("utf8.html", html.replace(b"\xb0\xa1", "\u4e9c".encode()).replace(b"\xa4\xa2", "\u3042".encode())),
                       ("euc-kana.html", html.replace(b"\xb0\xa1", b"\xb0\xa1\x8e\xb1").replace(b"\xa4\xa2", b"\xa4\xa2\x8f\xa2\xed"))):
        path = write(name, data)
        code, out, err = run(["-r", path])
        check(f"{name}: exit", code, 0)
        want = expected
        if name == "euc-kana.html":
            # A half-width katakana byte, and a geta mark for the JIS X 0212 character.
            want = expected.replace(b"\x88\x9f", b"\x88\x9f\xb1").replace(b"\x82\xa0", b"\x82\xa0\x81\xac")
        check(f"{name}: text", out, want)
        # Through a pipe the same bytes arrive.
        p = subprocess.run(f"'{DUMP}' -r '{path}' | cat", shell=True, capture_output=True,
                           env={k: v for k, v in os.environ.items() if k != "DORV"})
        check(f"{name}: piped", p.stdout, want)

    path = write("plain.txt", b"\xb0\xa1\tx\nline <b>\n")
    code, out, err = run([path])
    check("text: exit", code, 0)
    check("text: bytes", out, b"\x88\x9f    x\r\nline <b>\r\n")
    code, out, err = run(["-H", path])
    check("forced html, no body: only the final line end", out, b"\r\n")

    # A home directory whose config.rc turns the link brackets and images off.
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "rc"))
    os.makedirs(os.path.join(home, "netdata"))
    shutil.copy(os.path.join(TOP, "rc", "string.rc"), os.path.join(home, "rc", "string.rc"))
    with open(os.path.join(home, "rc", "config.rc"), "w") as f:
        f.write("LinkBracket = n\nShowImages = n\n")
    code, out, err = run(["-r", os.path.join(work, "euc.html")], {"DORV": home}, drop_dorv=False)
    check("home settings: exit", code, 0)
    check("home settings: text", out, b"   + \x88\x9f \x82\xa0 \r\n\r\n")
    check("home settings: cache left alone", os.path.exists(os.path.join(home, "rc", "dorv.ini")), False)
    code, out, err = run(["-r", os.path.join(work, "euc.html")], {"DORV": os.path.join(work, "nohome")},
                         drop_dorv=False)
    check("home without rc: exit", code, 1)
finally:
    shutil.rmtree(work)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
