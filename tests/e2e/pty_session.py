"""Runs a built program in a real pseudo-terminal and talks to it like a user.

Standard library only. The test keeps the terminal's slave side open itself,
so that the terminal modes can be read before the program starts and after it
ends: a program that leaves the terminal raw is caught.
"""

import fcntl
import os
import select
import signal
import struct
import subprocess
import termios
import time


def base_env(home=None, locale="C", **extra):
    """A small, predictable environment: PATH, TERM, the locale, DORV."""
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "TERM": "xterm",
        "LC_ALL": locale,
        "HOME": os.environ.get("HOME", "/tmp"),
    }
    if home is not None:
        env["DORV"] = home
    env.update({k: v for k, v in extra.items() if v is not None})
    return env


def _modes_key(attrs):
    # iflag, oflag, cflag, lflag and the control characters; speeds vary.
    return (attrs[0], attrs[1], attrs[2], attrs[3], attrs[6])


class PtySession:
    def __init__(self, argv, env, cwd=None, rows=25, cols=80, stdout=None):
        """stdout: an open file to take standard output instead of the
        terminal (the terminal stays the controlling one)."""
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.modes_before = termios.tcgetattr(self.slave)
        self.output = b""
        self._seen = 0  # expect() searches from here
        self.proc = subprocess.Popen(
            argv, stdin=self.slave, stdout=stdout or self.slave, stderr=self.slave,
            env=env, cwd=cwd, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))

    def _read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 4096)
        except OSError:
            return False
        self.output += data
        return bool(data)

    def send(self, keys, pause=0.15):
        """Types keys (str or bytes), then lets the program take them in."""
        if isinstance(keys, str):
            keys = keys.encode("latin-1")
        os.write(self.master, keys)
        self.pump(pause)

    def type_slowly(self, keys, pause=0.15):
        """One key at a time, as a person types."""
        if isinstance(keys, str):
            keys = keys.encode("latin-1")
        for i in range(len(keys)):
            self.send(keys[i:i + 1], pause)

    def pump(self, seconds):
        """Collects output for a while."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self._read(max(0.0, end - time.monotonic()))

    def expect(self, text, timeout=10.0):
        """Waits until text appears after the previous match; returns the
        output up to and including it. Fails with the screen so far."""
        if isinstance(text, str):
            text = text.encode("latin-1")
        end = time.monotonic() + timeout
        while True:
            at = self.output.find(text, self._seen)
            if at >= 0:
                self._seen = at + len(text)
                return self.output[:self._seen]
            left = end - time.monotonic()
            if left <= 0 or (self.proc.poll() is not None and not self._read(0.2)):
                raise AssertionError("%r did not appear; output was:\n%r" % (text, self.output))
            self._read(min(left, 0.5))

    def signal(self, number=signal.SIGTERM):
        self.proc.send_signal(number)

    def wait(self, timeout=10.0):
        """The exit code (negative for a signal); kills the program after the
        timeout and fails."""
        end = time.monotonic() + timeout
        while self.proc.poll() is None:
            if time.monotonic() > end:
                self.proc.kill()
                self.proc.wait()
                raise AssertionError("program did not end; output was:\n%r" % self.output)
            self._read(0.05)
        self.pump(0.05)
        return self.proc.returncode

    def modes_restored(self):
        return _modes_key(termios.tcgetattr(self.slave)) == _modes_key(self.modes_before)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def run_plain(argv, env, input_bytes=b"", key_pause=0.0, timeout=10.0):
    """Runs a program without a terminal (a new session, so no /dev/tty):
    input from a pipe, optionally one byte at a time. Returns (code, stdout)."""
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=env, start_new_session=True)
    try:
        if key_pause:
            for i in range(len(input_bytes)):
                proc.stdin.write(input_bytes[i:i + 1])
                proc.stdin.flush()
                time.sleep(key_pause)
        elif input_bytes:
            proc.stdin.write(input_bytes)
        proc.stdin.close()
    except BrokenPipeError:
        pass
    proc.stdin = None  # closed: end of input for the program
    try:
        out, _ = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        raise AssertionError("program did not end; output was:\n%r" % out)
    return proc.returncode, out


def read_messages(path):
    """The message texts of a message file, by number, as the program
    stores them (quotes stripped, '!' escapes applied, 129 bytes taken)."""
    texts = {}
    expected = 0
    with open(path, "rb") as f:
        for line in f:
            if expected > 200:
                break
            if not line[:1].isdigit():
                continue
            head = line[:4].lstrip(b" \t\r\n\x1a")
            digits = b""
            for c in head:
                if not chr(c).isdigit():
                    break
                digits += bytes([c])
            if int(digits) != expected:
                break
            first, last = line.find(b'"'), line.rfind(b'"')
            quoted = line[first + 1:last] if 0 <= first < last else b""
            text, i = b"", 0
            while i < len(quoted) and i < 129:
                c = quoted[i:i + 1]
                if c == b"!":
                    i += 1
                    if i < len(quoted) and i < 129:
                        text += b"\x1b" if quoted[i:i + 1] == b"\\" else quoted[i:i + 1]
                else:
                    text += c
                i += 1
            texts[expected] = text
            expected += 1
    return texts
