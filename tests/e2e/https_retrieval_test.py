"""velk-pd -b and velk-pctcp -b fetch an https document from a loopback TLS
server whose certificate a test authority (made with the openssl command)
issued, trusted through SSL_CERT_FILE or SSL_CERT_DIR; without it the line
fails. A plain request goes through the environment's proxy."""

import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velk_http  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build")
BODY = b"<html><title>secure</title>\x88\xea\x94\xca</html>\n"


def make_authority(root):
    """ca.pem, and server.pem/server.key for the name localhost."""
    def openssl(*args):
        subprocess.run(["openssl"] + list(args), cwd=root, check=True, capture_output=True)
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    openssl("req", "-x509", *curve, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=velk e2e authority",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-new", *curve, "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=localhost")
    with open(os.path.join(root, "server.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-set_serial", "2", "-days", "2", "-extfile", "server.ext", "-out", "server.pem")


class TlsServer:
    """Serves each connection the same reply over TLS; records requests."""

    def __init__(self, root, connections):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(os.path.join(root, "server.pem"),
                                     os.path.join(root, "server.key"))
        self.requests = []
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.sock.settimeout(30)
        self.port = self.sock.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, args=(connections,), daemon=True)
        self.thread.start()

    def _serve(self, connections):
        for _ in range(connections):
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            conn.settimeout(10)
            try:
                with self.context.wrap_socket(conn, server_side=True) as tls:
                    received = b""
                    while b"\r\n\r\n" not in received:
                        chunk = tls.recv(4096)
                        if not chunk:
                            break
                        received += chunk
                    self.requests.append(received)
                    tls.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                str(len(BODY)).encode() + b"\r\n\r\n" + BODY)
            except (ssl.SSLError, OSError):
                conn.close()

    def close(self):
        self.thread.join(timeout=30)
        self.sock.close()


@unittest.skipUnless(shutil.which("openssl"), "needs the openssl command")
class HttpsRetrievalTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        make_authority(self.root.name)
        self.home = velk_http.make_home(BUILD, self.root.name, {"SizeLimit": "0"})

    def tearDown(self):
        self.root.cleanup()

    def trust_directory(self):
        """A directory of hashed certificates holding the authority, as
        SSL_CERT_DIR wants it."""
        path = os.path.join(self.root.name, "certs")
        os.makedirs(path, exist_ok=True)
        ca = os.path.join(self.root.name, "ca.pem")
        digest = subprocess.run(["openssl", "x509", "-hash", "-noout", "-in", ca], check=True,
                                capture_output=True, text=True).stdout.strip()
        shutil.copy(ca, os.path.join(path, digest + ".0"))
        return path

    def run_program(self, program, trust, directory=None):
        env = velk_http.without_proxies(dict(os.environ, DORV=self.home, LC_ALL="C",
                                             TMP=os.path.join(self.home, "tmp")))
        env.pop("WATTCP_CFG", None)
        env.pop("SSL_CERT_DIR", None)
        env.pop("SSL_CERT_FILE", None)
        if trust:
            env["SSL_CERT_FILE"] = os.path.join(self.root.name, "ca.pem")
        if directory:
            env["SSL_CERT_DIR"] = directory
        os.makedirs(env["TMP"], exist_ok=True)
        return subprocess.run([os.path.join(BUILD, program), "-b"], env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=60)

    def test_both_programs_fetch_a_trusted_server(self):
        for program in ("velk-pd", "velk-pctcp"):
            server = TlsServer(self.root.name, 1)
            address = "https://localhost:%d/page.html" % server.port
            velk_http.write_list(self.home, [address])
            result = self.run_program(program, trust=True)
            server.close()
            self.assertEqual(result.returncode, 0, result.stdout)
            # The server closes without a TLS farewell: the body's end, no error.
            self.assertNotIn(b"error", result.stdout)
            self.assertEqual(server.requests, [
                b"GET /page.html HTTP/1.0\r\nUser-Agent: DORV/1.00\r\nHost: localhost:%d\r\n\r\n"
                % server.port])
            entries = velk_http.read_index(self.home)
            self.assertEqual(entries[-1]["url"], address)
            name = entries[-1]["file_name"]
            with open(os.path.join(self.home, "netdata", name), "rb") as f:
                self.assertEqual(f.read(), BODY)

    def test_a_directory_of_certificates_is_trusted_too(self):
        server = TlsServer(self.root.name, 1)
        velk_http.write_list(self.home, ["https://localhost:%d/" % server.port])
        result = self.run_program("velk-pctcp", trust=False, directory=self.trust_directory())
        server.close()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(len(velk_http.read_index(self.home)), 1)

    def test_the_proxy_of_the_environment(self):
        proxy = velk_http.ScriptedServer([[b"HTTP/1.0 200 OK\r\n\r\nproxied"]])
        velk_http.write_list(self.home, ["www.example.invalid/p?q=1"])
        env = velk_http.without_proxies(dict(os.environ, DORV=self.home, LC_ALL="C",
                                             TMP=os.path.join(self.home, "tmp")))
        env["HTTP_PROXY"] = "http://127.0.0.1:%d" % proxy.port
        os.makedirs(env["TMP"], exist_ok=True)
        result = subprocess.run([os.path.join(BUILD, "velk-pd"), "-b"], env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        proxy.close()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(proxy.requests, [
            b"GET http://www.example.invalid/p?q=1 HTTP/1.0\r\nUser-Agent: DORV/1.00\r\n"
            b"Host: www.example.invalid\r\n\r\n"])
        self.assertEqual(velk_http.read_index(self.home)[0]["url"],
                         "http://www.example.invalid/p?q=1")

    def test_an_untrusted_server_is_refused_and_nothing_stored(self):
        server = TlsServer(self.root.name, 1)
        velk_http.write_list(self.home, ["https://localhost:%d/page.html" % server.port])
        result = self.run_program("velk-pd", trust=False)
        server.close()
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn(b"TLS handshake with localhost:%d failed: unknown issuer" % server.port,
                      result.stdout)
        self.assertEqual(server.requests, [])
        self.assertEqual(velk_http.read_index(self.home), [])
        self.assertTrue(os.path.exists(os.path.join(self.home, "retr_lst")))


if __name__ == "__main__":
    unittest.main()
