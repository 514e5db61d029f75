#!/usr/bin/env python3
"""The shipped viewer and editor wrappers, driven with stand-in pagers and
editors: conversion on a UTF-8 terminal, the plain programs elsewhere, and a
file left untouched whenever the edit cannot be written back.

Usage: helper_scripts_test.py BUILD_DIR
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

SJIS = "日本語のテキスト\r\nabc\r\n".encode("cp932")
UTF8 = SJIS.decode("cp932").encode("utf-8")

failures = []


def check(what, condition, detail=""):
    if not condition:
        failures.append("%s %s" % (what, detail))


def tool(directory, name, body):
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)
    return path


def run(script, path, locale, extra):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": locale, "TMPDIR": extra.pop("TMPDIR")}
    env.update(extra)
    return subprocess.run([script, path], env=env, capture_output=True, timeout=30)


def main():
    build = os.path.abspath(sys.argv[1])
    view = os.path.join(build, "scripts", "velk-view")
    edit = os.path.join(build, "scripts", "velk-edit")
    work = tempfile.mkdtemp(prefix="velk-scripts-")
    try:
        seen = os.path.join(work, "seen")
        doc = os.path.join(work, "doc.txt")
        tmp = os.path.join(work, "tmp")
        os.mkdir(tmp)

        def fresh(data=SJIS, mode=0o644):
            if os.path.isfile(doc):
                os.chmod(doc, 0o644)
            with open(doc, "wb") as f:
                f.write(data)
            os.chmod(doc, mode)
            os.utime(doc, (1000000000, 1000000000))

        def content():
            with open(doc, "rb") as f:
                return f.read()

        def seen_bytes():
            with open(seen, "rb") as f:
                return f.read()

        # Viewer: UTF-8 through the pager's standard input, raw elsewhere.
        pager = tool(work, "pager", 'case $1 in -*) shift ;; esac\n'
                            'if [ $# -gt 0 ]; then cat "$1"; else cat; fi > "%s"' % seen)
        fresh(mode=0o444)
        r = run(view, doc, "C.UTF-8", {"PAGER": pager, "TMPDIR": tmp})
        check("view utf-8", r.returncode == 0 and seen_bytes() == UTF8, r.stderr)
        r = run(view, doc, "C", {"PAGER": pager, "TMPDIR": tmp})
        check("view plain", r.returncode == 0 and seen_bytes() == SJIS, r.stderr)
        r = run(view, doc, "C.UTF-8", {"PAGER": pager + " -x", "TMPDIR": tmp})
        check("view pager with arguments", r.returncode == 0 and seen_bytes() == UTF8, r.stderr)
        fresh(data=b"ok \x82\r\n")  # a lead byte without its second byte
        r = run(view, doc, "C.UTF-8", {"PAGER": pager, "TMPDIR": tmp})
        check("view damaged text", r.returncode == 0 and seen_bytes().startswith(b"ok "), r.stderr)
        r = run(view, os.path.join(work, "missing"), "C.UTF-8", {"PAGER": pager, "TMPDIR": tmp})
        check("view missing file", r.returncode != 0 and b"cannot read" in r.stderr)

        # A pager that is not installed: the next of less, more, cat.
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        for name in ("sh", "locale", "iconv", "cat", "cmp", "cp", "mv", "rm", "mktemp"):
            found = shutil.which(name)
            if found:
                os.symlink(found, os.path.join(bin_dir, name))
        tool(bin_dir, "more", 'cat > "%s"' % seen)
        fresh()
        r = subprocess.run([view, doc], env={"PATH": bin_dir, "LC_ALL": "C.UTF-8", "PAGER": "no-such-pager"},
                           capture_output=True, timeout=30)
        check("view fallback pager", r.returncode == 0 and seen_bytes() == UTF8, r.stderr)

        # Editor: works on UTF-8, the file comes back in Shift_JIS.
        editor = tool(work, "editor", 'cat "$1" > "%s"; printf "追加\\r\\n" >> "$1"' % seen)
        fresh(mode=0o600)
        r = run(edit, doc, "C.UTF-8", {"EDITOR": editor, "TMPDIR": tmp})
        check("edit utf-8", r.returncode == 0 and seen_bytes() == UTF8, r.stderr)
        check("edit written back", content() == SJIS + "追加\r\n".encode("cp932"), content())
        check("edit keeps permissions", stat.S_IMODE(os.stat(doc).st_mode) == 0o600)
        r = run(edit, doc, "C.UTF-8", {"VISUAL": editor, "EDITOR": "false", "TMPDIR": tmp})
        check("VISUAL before EDITOR", r.returncode == 0, r.stderr)

        untouched = [
            ("editor fails", tool(work, "fails", 'echo junk >> "$1"; exit 3'), 3),
            ("not convertible back", tool(work, "emoji", 'printf "\\360\\237\\230\\200\\n" >> "$1"'), 1),
            ("editor unchanged", tool(work, "nothing", "true"), 0),
        ]
        for what, command, code in untouched:
            fresh()
            r = run(edit, doc, "C.UTF-8", {"EDITOR": command, "TMPDIR": tmp})
            check(what + " status", r.returncode == code, (r.returncode, r.stderr))
            check(what + " content", content() == SJIS)
            check(what + " time", os.stat(doc).st_mtime == 1000000000)
        kept = [n for n in os.listdir(tmp)]
        check("edited text kept when it cannot be written back", len(kept) == 1, kept)
        for n in kept:
            with open(os.path.join(tmp, n), "rb") as f:
                check("kept text", f.read().endswith("\U0001F600\n".encode("utf-8")))

        fresh(data=b"bad \x82\r\n")
        r = run(edit, doc, "C.UTF-8", {"EDITOR": editor, "TMPDIR": tmp})
        check("edit refuses what is not Shift_JIS", r.returncode != 0 and content() == b"bad \x82\r\n", r.stderr)

        fresh()
        r = run(edit, doc, "C", {"EDITOR": editor, "TMPDIR": tmp})
        check("edit plain", r.returncode == 0 and seen_bytes() == SJIS, r.stderr)

        if failures:
            print("\n".join(failures))
            sys.exit(1)
        print("ok")
    finally:
        # Removing needs no write permission on the files themselves; never
        # chmod here, since bin/ holds links to the system's programs.
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
