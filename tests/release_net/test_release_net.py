#!/usr/bin/env python3
"""The release check's request end to end, against servers on 127.0.0.1.

A registry stand-in over plain HTTP and over HTTPS (certificates from a test
certificate authority made here with openssl, trusted through SSL_CERT_FILE
or SSL_CERT_DIR), a CONNECT proxy, redirects, and the failures: a certificate
from an unknown authority, a wrong host name, a stalled server and a refused
connection. The notifier (`nuv version`) must stay silent on every failure and
`nuv upgrade --check-only` must report it; neither may crash.

Each nuv run sees a hosts file and a resolv.conf of the test's own, mounted
over /etc/hosts and /etc/resolv.conf in a private mount namespace (unshare,
as root); resolv.conf names a DNS stand-in on a loopback address, so no query
leaves the machine. Without unshare the tests that need names skip, and the
others run without a namespace.

When the Debian 11 root of tests/roots exists and the binary is static, a
request is also made from inside that root (tests/roots/in-root), with the
test's /etc/hosts and /etc/resolv.conf put into it; otherwise that test skips
and says why.

    test_release_net.py SOURCE_DIR NUV_BINARY [unittest arguments]
"""
import base64
import http.server
import os
import random
import select
import struct
import shutil
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest

NUV = None
SOURCE = None
NEWER = "nuv: a newer release is available (v2.2.3 \u2192 v2.3.0). Run `nuv upgrade` to install.\n"
LATEST = b'{"name":"vyr-nuv-cli","version":"2.3.0"}'
NAMES = ("registry.nuv.test", "other.nuv.test")  # both 127.0.0.1; certificates name only the first
# The DNS stand-in's records: only-dns.nuv.test is not in the hosts file; hosts-first.nuv.test is in
# both, with an address in DNS where nothing listens; slow.nuv.test is never answered; no-aaaa.nuv.test
# gets no answer to AAAA questions; lossy.nuv.test loses the first question of each type.
DNS_RECORDS = {"only-dns.nuv.test": "127.0.0.1", "hosts-first.nuv.test": "127.0.0.2",
               "registry.nuv.test": "127.0.0.1", "no-aaaa.nuv.test": "127.0.0.1", "lossy.nuv.test": "127.0.0.1"}
DNS_AAAA = {"dual.nuv.test": "::1"}  # nothing listens on ::1: the A record's address must be tried next
DNS_RECORDS["dual.nuv.test"] = "127.0.0.1"
DNS_SILENT = ("slow.nuv.test",)
DNS_DROPPED = {("no-aaaa.nuv.test", 28)}
DNS_LOSSY = ("lossy.nuv.test",)
PROXY_VARS = ("http_proxy", "https_proxy", "no_proxy", "all_proxy")


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_ca(d, name):
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", f"{name}.key", "-out", f"{name}.pem", "-days", "2", "-subj", f"/CN=nuv test {name}",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            cwd=d)


def make_server_cert(d, name, ca):
    with open(os.path.join(d, f"{name}.ext"), "w") as f:
        f.write("subjectAltName=DNS:registry.nuv.test,DNS:localhost,IP:127.0.0.1\n"
                "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", "/CN=registry.nuv.test", cwd=d)
    openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key", "-CAcreateserial",
            "-days", "2", "-extfile", f"{name}.ext", "-out", f"{name}.pem", cwd=d)


class Registry(http.server.BaseHTTPRequestHandler):
    """The registry's "latest" document, with redirects and chunked answers on other paths."""
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.server.seen.append((self.requestline, dict(self.headers)))
        path = self.path
        if path == "/vyr-nuv-cli/latest":
            self.reply(200, LATEST)
        elif path == "/chunked":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for part in (LATEST[:10], LATEST[10:]):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\n")
        elif path.startswith("/hop/"):  # /hop/N: N relative redirects, then the document
            n = int(path[5:])
            self.redirect(302, f"{n - 1}" if n > 1 else "/vyr-nuv-cli/latest")
        elif path == "/loop":
            self.redirect(307, "/loop")
        elif path.startswith("/to/"):  # /to/<url>: an absolute redirect
            self.redirect(301, path[4:])
        elif path == "/gone":
            self.reply(404, b"{}")
        else:
            self.reply(500, b"oops")

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, status, location):
        self.send_response(status)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()


class RegistryServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, tls=None):
        super().__init__(("127.0.0.1", 0), Registry)
        self.tls = tls
        self.seen = []

    def get_request(self):
        sock, addr = super().get_request()
        if self.tls:
            # The handshake runs in the request's thread, on first use.
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr

    def handle_error(self, request, client_address):
        pass  # clients that refuse a certificate hang up mid-handshake


class Proxy(socketserver.StreamRequestHandler):
    """An http proxy: CONNECT tunnels and absolute-form GETs, names looked up in its own table."""

    def handle(self):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.request.recv(4096)
            if not chunk:
                return
            head += chunk
        head, rest = head.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        fields = {k.strip().lower(): v.strip() for k, v in (l.split(":", 1) for l in lines[1:] if ":" in l)}
        self.server.seen.append(lines[0])
        if self.server.auth and fields.get("proxy-authorization") != self.server.auth:
            self.request.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n")
            return
        method, target, _ = lines[0].split(" ", 2)
        if method == "CONNECT":
            host, port = target.rsplit(":", 1)
            upstream = socket.create_connection((self.server.hosts.get(host, host), int(port)))
            self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        else:
            hostport, path = target.split("://", 1)[1].split("/", 1)
            host, port = hostport.rsplit(":", 1)
            upstream = socket.create_connection((self.server.hosts.get(host, host), int(port)))
            kept = [l for l in lines[1:] if not l.lower().startswith("proxy-authorization:")]
            upstream.sendall(("\r\n".join([f"{method} /{path} HTTP/1.1", *kept]) + "\r\n\r\n").encode() + rest)
        self.pump(upstream)

    def pump(self, upstream):
        socks = [self.request, upstream]
        try:
            while True:
                ready, _, _ = select.select(socks, [], [], 10)
                if not ready:
                    return
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is self.request else self.request).sendall(data)
        finally:
            upstream.close()


class ProxyServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, auth=None):
        super().__init__(("127.0.0.1", 0), Proxy)
        self.hosts = {n: "127.0.0.1" for n in NAMES}
        self.auth = auth
        self.seen = []


class StalledServer:
    """Accepts connections and never says a word."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        self.sock.settimeout(0.1)
        while not self.stop:
            try:
                self.held.append(self.sock.accept()[0])
            except OSError:
                pass

    def close(self):
        self.stop = True
        self.thread.join()
        for s in self.held + [self.sock]:
            s.close()


class DNSStub:
    """A DNS server on a loopback address answering A questions from DNS_RECORDS and AAAA questions
    from DNS_AAAA (other questions: no data; unknown names: NXDOMAIN) and recording every question
    as (name, type)."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for _ in range(50):  # port 53 is fixed; pick a free loopback address
            self.addr = f"127.{random.randint(1, 254)}.{random.randint(0, 255)}.{random.randint(1, 254)}"
            try:
                self.sock.bind((self.addr, 53))
                break
            except OSError:
                continue
        else:
            raise OSError("no free loopback address for the DNS stand-in")
        self.sock.settimeout(0.1)
        self.questions = []
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop:
            try:
                query, peer = self.sock.recvfrom(4096)
            except OSError:
                continue
            labels, i = [], 12
            while i < len(query) and query[i] != 0:
                labels.append(query[i + 1:i + 1 + query[i]].decode("latin-1"))
                i += 1 + query[i]
            qtype = struct.unpack("!H", query[i + 1:i + 3])[0]
            name = ".".join(labels).lower()
            self.questions.append((name, qtype))
            if name in DNS_SILENT or (name, qtype) in DNS_DROPPED:
                continue
            if name in DNS_LOSSY and self.questions.count((name, qtype)) == 1:
                continue
            question = query[12:i + 5]
            answers = b""
            rcode = 0
            if name not in DNS_RECORDS:
                rcode = 3
            elif qtype == 1:
                answers = b"\xc0\x0c" + struct.pack("!HHIH", 1, 1, 60, 4) + socket.inet_aton(DNS_RECORDS[name])
            elif qtype == 28 and name in DNS_AAAA:
                answers = (b"\xc0\x0c" + struct.pack("!HHIH", 28, 1, 60, 16) +
                           socket.inet_pton(socket.AF_INET6, DNS_AAAA[name]))
            head = struct.pack("!HHHHHH", struct.unpack("!H", query[:2])[0], 0x8180 | rcode, 1,
                               1 if answers else 0, 0, 0)
            self.sock.sendto(head + question + answers, peer)

    def close(self):
        self.stop = True
        self.thread.join()
        self.sock.close()


def namespaces_work():
    """True when this process may run a command in a private mount namespace."""
    if shutil.which("unshare") is None or os.geteuid() != 0:
        return False
    r = subprocess.run(["unshare", "-m", "sh", "-c", "mount --bind /etc/hostname /etc/hostname"],
                       capture_output=True)
    return r.returncode == 0 and os.path.exists("/etc/resolv.conf")


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]  # nothing listens there once closed


class ReleaseCheckNet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="nuv-release-net-")
        d = cls.dir
        make_ca(d, "ca")
        make_ca(d, "rogue-ca")
        make_server_cert(d, "server", "ca")
        make_server_cert(d, "rogue", "rogue-ca")
        os.mkdir(os.path.join(d, "certs"))
        shutil.copy(os.path.join(d, "ca.pem"), os.path.join(d, "certs", "test-ca.pem"))
        cls.ca = os.path.join(d, "ca.pem")
        cls.hosts = os.path.join(d, "hosts")
        with open(cls.hosts, "w") as f:
            f.write("# the test's hosts file\n127.0.0.1 localhost hosts-first.nuv.test " + " ".join(NAMES) + "\n")
        cls.namespaces = namespaces_work()
        cls.dns = DNSStub() if cls.namespaces else None
        cls.resolv = os.path.join(d, "resolv.conf")
        with open(cls.resolv, "w") as f:
            f.write(f"nameserver {cls.dns.addr if cls.dns else '127.0.0.1'}\nsearch nuv.test\n"
                    "options ndots:1 timeout:1 attempts:1\n")

        def tls(name):
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(os.path.join(d, f"{name}.pem"), os.path.join(d, f"{name}.key"))
            return ctx

        cls.http = serve(RegistryServer())
        cls.https = serve(RegistryServer(tls("server")))
        cls.rogue = serve(RegistryServer(tls("rogue")))
        cls.proxy = serve(ProxyServer())
        cls.auth_proxy = serve(ProxyServer(auth="Basic " + base64.b64encode(b"me@corp:s3cret").decode()))
        cls.stalled = StalledServer()

    @classmethod
    def tearDownClass(cls):
        for s in (cls.http, cls.https, cls.rogue, cls.proxy, cls.auth_proxy):
            s.shutdown()
            s.server_close()
        cls.stalled.close()
        if cls.dns:
            cls.dns.close()
        shutil.rmtree(cls.dir)

    def need_names(self):
        if not self.namespaces:
            self.skipTest("names need a private mount namespace for the test's /etc/hosts (unshare, as root)")

    def url(self, server, path="/vyr-nuv-cli/latest", host="127.0.0.1", scheme=None):
        port = server if isinstance(server, int) else server.server_address[1]
        scheme = scheme or ("https" if getattr(server, "tls", None) else "http")
        return f"{scheme}://{host}:{port}{path}"

    def run_nuv(self, url, *args, env=None):
        """Runs nuv in a fresh HOME with the notifier on, pointed at url."""
        home = tempfile.mkdtemp(dir=self.dir)
        e = {k: v for k, v in os.environ.items()
             if k.lower() not in PROXY_VARS and k not in ("SSL_CERT_FILE", "SSL_CERT_DIR", "NO_NUV_UPDATE_NOTIFIER")}
        e.update(HOME=home, NUV_REGISTRY_URL=url, SSL_CERT_FILE=self.ca)
        for k, v in (env or {}).items():
            if v is None:
                e.pop(k, None)
            else:
                e[k] = v
        argv = [NUV, *args]
        if self.namespaces:
            argv = ["unshare", "-m", "sh", "-c",
                    'mount --bind "$1" /etc/hosts && mount --bind "$2" /etc/resolv.conf && shift 2 && exec "$@"',
                    "sh", self.hosts, self.resolv, *argv]
        r = subprocess.run(argv, env=e, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=60)
        r.cache = os.path.exists(os.path.join(home, ".cache/orvane-nuv/release-check.json"))
        return r

    def assert_found(self, url, env=None):
        r = self.run_nuv(url, "version", env=env)
        self.assertEqual((r.returncode, r.stderr), (0, NEWER), url)
        self.assertTrue(r.cache, url)
        r = self.run_nuv(url, "upgrade", "--check-only", env=env)
        self.assertEqual((r.returncode, r.stdout), (0, "nuv v2.2.3 \u2192 v2.3.0\n"), r.stderr)

    def assert_fails(self, url, error, env=None, notifier=True):
        """The notifier stays silent and writes nothing; upgrade reports error."""
        if notifier:
            r = self.run_nuv(url, "version", env=env)
            self.assertEqual((r.returncode, r.stderr, r.cache), (0, "", False), url)
        r = self.run_nuv(url, "upgrade", "--check-only", env=env)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertTrue(r.stderr.endswith(f"fetch latest release: {error}\n"), r.stderr)

    def test_plain_http(self):
        self.http.seen.clear()
        self.assert_found(self.url(self.http))
        line, fields = self.http.seen[0]
        self.assertEqual(line, "GET /vyr-nuv-cli/latest HTTP/1.1")
        self.assertEqual(fields.get("User-Agent"), "orvane-nuv-cli")
        self.assertEqual(fields.get("Host"), f"127.0.0.1:{self.http.server_address[1]}")
        self.assert_found(self.url(self.http, "/chunked"))

    def test_https_address_literal(self):
        self.assert_found(self.url(self.https))
        self.assert_fails(self.url(self.rogue), f'Get "{self.url(self.rogue)}": tls: failed to verify certificate: '
                                                f'x509: certificate signed by unknown authority')

    def test_https_verified(self):
        self.need_names()
        name = self.url(self.https, host="registry.nuv.test")
        cases = [
            ("name from the hosts file", name, {}),
            ("localhost", self.url(self.https, host="localhost"), {}),
            ("trust from SSL_CERT_DIR", name, {"SSL_CERT_FILE": None, "SSL_CERT_DIR": os.path.join(self.dir, "certs")}),
        ]
        for what, url, env in cases:
            with self.subTest(what):
                self.assert_found(url, env)

    def test_certificate_failures(self):
        self.need_names()
        unknown = "tls: failed to verify certificate: x509: certificate signed by unknown authority"
        cases = [
            ("unknown authority", self.url(self.rogue, host="registry.nuv.test"), {}, unknown),
            ("system trust only", self.url(self.https, host="registry.nuv.test"), {"SSL_CERT_FILE": None}, unknown),
            ("wrong host name", self.url(self.https, host="other.nuv.test"), {},
             "tls: failed to verify certificate: x509: certificate is valid for registry.nuv.test, localhost, "
             "127.0.0.1, not other.nuv.test"),
        ]
        for what, url, env, why in cases:
            with self.subTest(what):
                self.assert_fails(url, f'Get "{url}": {why}', env)

    def test_names_through_dns(self):
        self.need_names()
        self.dns.questions.clear()
        # In DNS only; a single label gets the search domain (ndots:1).
        self.assert_found(self.url(self.http, host="only-dns.nuv.test"))
        self.assert_found(self.url(self.http, host="only-dns"))
        self.assertIn(("only-dns.nuv.test", 1), self.dns.questions)   # A
        self.assertIn(("only-dns.nuv.test", 28), self.dns.questions)  # AAAA
        # The name that has an A record answers for both families: its empty AAAA answer sends no
        # question on down the search list.
        self.assertNotIn("only-dns.nuv.test.nuv.test", [n for n, _ in self.dns.questions])
        # Both families' addresses are kept: the IPv4 one is tried when the IPv6 one refuses.
        self.assert_found(self.url(self.http, host="dual.nuv.test"))
        # The hosts file is read first: DNS's address has no server behind it and is never asked for.
        self.assert_found(self.url(self.http, host="hosts-first.nuv.test"))
        self.assertNotIn("hosts-first.nuv.test", [n for n, _ in self.dns.questions])
        url = self.url(self.http, host="nowhere.nuv.test")
        self.assert_fails(url, f'Get "{url}": dial tcp: lookup nowhere.nuv.test: no such host')
        # A name server that never answers: the notifier gives up within its limit, silently.
        r = self.run_nuv(self.url(self.http, host="slow.nuv.test"), "version")
        self.assertEqual((r.returncode, r.stderr, r.cache), (0, "", False))
        self.assertIn(("slow.nuv.test", 1), self.dns.questions)

    def test_lost_answers(self):
        """A lost answer costs a short retry, and a family that never answers holds the other up only
        briefly: the notifier, with its 500 ms, still finds the release (resolv.conf asks for 1 s tries)."""
        self.need_names()
        for name, asked in (("no-aaaa.nuv.test", ("no-aaaa.nuv.test", 28)),
                            ("lossy.nuv.test", ("lossy.nuv.test", 1))):
            with self.subTest(name):
                self.dns.questions.clear()
                self.assert_found(self.url(self.http, host=name))
                self.assertIn(asked, self.dns.questions)

    def test_address_literals_ask_no_resolver(self):
        self.need_names()  # the namespace's resolv.conf names the stand-in, which counts every question
        self.dns.questions.clear()
        self.assert_found(self.url(self.http))
        self.assert_found(self.url(self.https))
        self.assert_found(self.url(self.https, host="registry.nuv.test"),
                          {"HTTPS_PROXY": f"http://127.0.0.1:{self.proxy.server_address[1]}"})
        refused = free_port()
        self.assert_fails(self.url(refused), f'Get "{self.url(refused)}": dial tcp 127.0.0.1:{refused}: connect: '
                                             f'connection refused')
        r = self.run_nuv(f"http://[::1]:{refused}/vyr-nuv-cli/latest", "upgrade", "--check-only")
        self.assertIn(f"dial tcp [::1]:{refused}: connect: ", r.stderr)  # refused, or no IPv6 here
        self.assertEqual(self.dns.questions, [])

    def test_unreachable(self):
        refused = free_port()
        url = self.url(refused)
        self.assert_fails(url, f'Get "{url}": dial tcp 127.0.0.1:{refused}: connect: connection refused')

    def test_stalled_server(self):
        for scheme in ("http", "https"):  # no answer to the request; no answer to the TLS hello
            with self.subTest(scheme):
                url = self.url(self.stalled.port, scheme=scheme)
                r = self.run_nuv(url, "version")
                self.assertEqual((r.returncode, r.stderr, r.cache), (0, "", False))
        url = self.url(self.stalled.port, scheme="https")
        self.assert_fails(url, f'Get "{url}": context deadline exceeded (Client.Timeout exceeded while awaiting '
                               f'headers)', notifier=False)

    def test_redirects(self):
        self.assert_found(self.url(self.http, "/hop/3"))
        self.assert_found(self.url(self.http, "/to/" + self.url(self.https)))  # http to https, another server
        loop = self.url(self.http, "/loop")
        self.assert_fails(loop, f'Get "{loop}": stopped after 10 redirects')
        gone = self.url(self.http, "/to/" + self.url(self.http, "/gone"))
        self.assert_fails(gone, "status 404")

    def test_proxy(self):
        self.need_names()  # loopback addresses never go through a proxy
        proxy = f"http://127.0.0.1:{self.proxy.server_address[1]}"
        https_url = self.url(self.https, host="registry.nuv.test")
        http_url = self.url(self.http, host="registry.nuv.test")
        connect = f"CONNECT registry.nuv.test:{self.https.server_address[1]} HTTP/1.1"
        cases = [
            ("CONNECT tunnel", https_url, {"HTTPS_PROXY": proxy}, connect),
            ("lower-case name", https_url, {"https_proxy": proxy}, connect),
            ("absolute-form request", http_url, {"HTTP_PROXY": proxy}, f"GET {http_url} HTTP/1.1"),
        ]
        for what, url, env, seen in cases:
            with self.subTest(what):
                self.proxy.seen.clear()
                self.assert_found(url, env)
                self.assertEqual(set(self.proxy.seen), {seen})

        # NO_PROXY and loopback addresses go direct: the proxy named here does not exist.
        dead = f"127.0.0.1:{free_port()}"
        self.assert_found(https_url, {"HTTPS_PROXY": dead, "NO_PROXY": "other.test,.nuv.test"})
        self.assert_found(self.url(self.https), {"HTTPS_PROXY": dead})
        self.assert_fails(https_url, f'Get "{https_url}": proxyconnect tcp: dial tcp {dead}: connect: '
                                     f'connection refused', {"HTTPS_PROXY": dead})

    def test_proxy_credentials(self):
        self.need_names()
        port = self.auth_proxy.server_address[1]
        url = self.url(self.https, host="registry.nuv.test")
        self.assert_found(url, {"HTTPS_PROXY": f"http://me%40corp:s3cret@127.0.0.1:{port}"})
        self.assert_fails(url, f'Get "{url}": proxyconnect tcp: proxy refused the tunnel: 407 Proxy '
                               f'Authentication Required', {"HTTPS_PROXY": f"127.0.0.1:{port}"})

    def test_inside_debian11_root(self):
        roots = os.path.join(SOURCE, "tests", "roots")
        if not os.path.exists(os.path.join(roots, "in-root")):
            self.skipTest("this tree has no tests/roots/in-root to enter the Debian 11 root with")
        if os.geteuid() != 0:
            self.skipTest("entering the Debian 11 root needs root privileges")
        found = subprocess.run(["bash", os.path.join(roots, "make-root"), "--check"], capture_output=True, text=True)
        if found.returncode != 0:
            self.skipTest("the Debian 11 root is absent — run scripts/install-deps (tests/roots/make-root)")
        root = found.stdout.strip()
        if b"INTERP" in subprocess.run(["readelf", "-lW", NUV], capture_output=True).stdout:
            self.skipTest("the binary is not static: it cannot run on the root's older C library")
        cases = [
            ("a name from the root's /etc/hosts, over HTTPS", self.url(self.https, host="registry.nuv.test")),
            ("a name from the DNS server in the root's /etc/resolv.conf", self.url(self.http, host="only-dns")),
        ]
        if not self.dns:
            cases = cases[:1]
        for what, url in cases:
            with self.subTest(what):
                env = {"PATH": "/usr/bin:/bin", "HOME": "/tmp", "NO_NUV_UPDATE_NOTIFIER": "1",
                       "NUV_REGISTRY_URL": url, "SSL_CERT_FILE": "/etc/nuv-test-ca.pem"}
                r = subprocess.run(
                    ["bash", os.path.join(roots, "in-root"), "--put", f"{NUV}=/usr/local/bin/nuv",
                     "--put", f"{self.hosts}=/etc/hosts", "--put", f"{self.resolv}=/etc/resolv.conf",
                     "--put", f"{self.ca}=/etc/nuv-test-ca.pem", root, "/usr/local/bin/nuv", "upgrade", "--check-only"],
                    env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
                self.assertEqual((r.returncode, r.stdout), (0, "nuv v2.2.3 \u2192 v2.3.0\n"), r.stderr)


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv.pop(1))
    NUV = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
