"""Helpers of the retrieval end-to-end tests: a fresh velk home, a run of
velk-pd -b, a scripted raw-bytes web server on loopback, and index.tbl
decoding."""

import os
import shutil
import socket
import struct
import subprocess
import threading
import time

ENTRY_SIZE = 242


def make_home(build, root, config_changes=None):
    """A home directory with the built defaults; config_changes maps a
    config.rc key to its new value."""
    home = os.path.join(root, "home")
    os.makedirs(os.path.join(home, "rc"), exist_ok=True)
    os.makedirs(os.path.join(home, "netdata"), exist_ok=True)
    for name in ("string.rc", "config.rc"):
        shutil.copy(os.path.join(build, "rc", name), os.path.join(home, "rc", name))
    changes = dict(config_changes or {})
    path = os.path.join(home, "rc", "config.rc")
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    out = []
    for line in lines:
        key = line.split(b"=")[0].strip().decode("latin-1")
        if key in changes:
            line = ("%s = %s" % (key, changes.pop(key))).encode() + (b"\r" if line.endswith(b"\r") else b"")
        out.append(line)
    with open(path, "wb") as f:
        f.write(b"\n".join(out))
    with open(os.path.join(home, "rc", "WATTCP.CFG"), "w") as f:
        f.write("SOCKDELAY = 5\nINACTIVITY = 3\n")
    return home


def write_list(home, lines):
    with open(os.path.join(home, "retr_lst"), "wb") as f:
        f.write(("".join(line + "\r\n" for line in lines)).encode())


def run_batch(build, home, timeout=60):
    env = dict(os.environ, DORV=home, TMP=os.path.join(home, "tmp"), LC_ALL="C")
    env.pop("WATTCP_CFG", None)
    os.makedirs(env["TMP"], exist_ok=True)
    return subprocess.run([os.path.join(build, "velk-pd"), "-b"], env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)


def read_index(home):
    """The entries of netdata/index.tbl as dictionaries."""
    path = os.path.join(home, "netdata", "index.tbl")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        data = f.read()
    entries = []
    for k in range(len(data) // ENTRY_SIZE):
        raw = data[k * ENTRY_SIZE:(k + 1) * ENTRY_SIZE]
        text = lambda a, n: raw[a:a + n].split(b"\0")[0].decode("latin-1")
        entries.append({
            "raw": raw,
            "unread": struct.unpack_from("<H", raw, 0)[0],
            "doc_type": struct.unpack_from("<h", raw, 2)[0],
            "title": text(4, 81),
            "url": text(85, 129),
            "file_name": text(214, 14),
            "size": struct.unpack_from("<I", raw, 228)[0],
        })
    return entries


# A script step that ends the connection with a reset instead of a close.
RESET = "reset"


class ScriptedServer:
    """Serves one connection per script on 127.0.0.1, each on its own thread,
    so that a stalled one does not hold the next. A script is a list of
    steps: bytes to send, a float to pause (seconds), None to close at once
    without reading the request, or RESET to end with a reset."""

    def __init__(self, scripts):
        self.scripts = list(scripts)
        self.requests = []
        self.workers = []
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.sock.settimeout(30)
        self.port = self.sock.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        for script in self.scripts:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.requests.append(b"")
            worker = threading.Thread(target=self._answer,
                                      args=(conn, script, len(self.requests) - 1), daemon=True)
            self.workers.append(worker)
            worker.start()

    def _answer(self, conn, script, index):
        with conn:
            received = b""
            if script and script[0] is not None:
                conn.settimeout(10)
                while b"\r\n\r\n" not in received:
                    try:
                        chunk = conn.recv(4096)
                    except OSError:
                        break
                    if not chunk:
                        break
                    received += chunk
            self.requests[index] = received
            for step in script:
                if step is None:
                    break
                if step is RESET:
                    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    break
                if isinstance(step, float):
                    time.sleep(step)
                    continue
                try:
                    conn.sendall(step)
                except OSError:
                    break

    def close(self):
        self.thread.join(timeout=30)
        for worker in self.workers:
            worker.join(timeout=30)
        self.sock.close()


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def find_nginx():
    for path in (shutil.which("nginx"), "/usr/sbin/nginx"):
        if path and os.access(path, os.X_OK):
            return path
    return None


def wait_for_port(port, seconds=10):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False
