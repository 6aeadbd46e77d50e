"""What the end-to-end tests run the real program against: an X server of its
own, a throwaway certificate authority, an HTTPS server on loopback that
plays the shop's web application, and a fresh home folder per launch."""

import codecs
import glob
import http.server
import os
import re
import resource
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import threading
import time

from Xlib import X, display as xdisplay, protocol

TEST_HOST = "ostrivan.test"
# Hosts the tests' server also answers for: one of the shop's own site, the
# provider the test build lists as trusted, and a site the till must not show.
SAME_SITE_HOST = "pay.ostrivan.test"
PROVIDER_HOST = "signin.provider.test"
OTHER_HOST = "elsewhere.test"
SERVED_HOSTS = (TEST_HOST, SAME_SITE_HOST, PROVIDER_HOST, OTHER_HOST)
PAGE_COLOUR = (0x1F, 0x7A, 0x4D)
# The pale yellow of the notices above a page.
NOTICE_COLOUR = (0xFF, 0xF4, 0xCE)
SECOND_PAGE_COLOUR = (0x2A, 0x4F, 0x9C)
INIT_ERROR_PREFIX = "WebView init error: "
PROFILE_WARNING = "Release of profile requested but WebEnginePage still not deleted"
# What the desktop's stand-in program writes: never in the till's output.
DESKTOP_OUTPUT = "A program of the desktop writes"


def wait_for(predicate, timeout, interval=0.02, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def process_tree(pid):
    """A process and all its descendants (children are listed by the thread
    that started them)."""
    pids, found = [pid], []
    while pids:
        current = pids.pop()
        found.append(current)
        for listing in glob.glob(f"/proc/{current}/task/*/children"):
            try:
                with open(listing) as f:
                    pids += [int(child) for child in f.read().split()]
            except OSError:
                pass
    return found


def tree_pss_kib(pid):
    """Proportional set size of a process tree, in KiB."""
    total = 0
    for member in process_tree(pid):
        try:
            with open(f"/proc/{member}/smaps_rollup") as f:
                total += sum(int(line.split()[1]) for line in f if line.startswith("Pss:"))
        except OSError:
            pass
    return total


class XServer:
    def __init__(self, window_manager=False, command=("Xvfb", "-screen", "0", "1280x800x24", "-nolisten", "tcp")):
        """window_manager: run openbox on it, which frames and places
        windows as a desktop does; command: the X server to start."""
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            [command[0], "-displayfd", str(write_end), *command[1:]],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            self.name = ":" + announced.readline().strip()
        self.display = xdisplay.Display(self.name)
        self.window_manager = None
        if window_manager:
            self.window_manager = subprocess.Popen(
                ["openbox", "--sm-disable"], env={**os.environ, "DISPLAY": self.name},
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            check = self.display.intern_atom("_NET_SUPPORTING_WM_CHECK")
            root = self.display.screen().root
            wait_for(lambda: root.get_full_property(check, X.AnyPropertyType), 30, what="the window manager")

    def close(self):
        self.display.close()
        if self.window_manager:
            self.window_manager.terminate()
            self.window_manager.wait(10)
        self.process.terminate()
        self.process.wait(10)

    def screen_size(self):
        root = self.display.screen().root.get_geometry()
        return root.width, root.height

    def frame_geometry(self, window_id):
        """The window with the window manager's frame around it, on the
        screen: (x, y, width, height). Without a window manager, the window."""
        window = self.display.create_resource_object("window", window_id)
        root = self.display.screen().root
        while True:
            parent = window.query_tree().parent
            if parent.id == root.id:
                break
            window = parent
        geometry = window.get_geometry()
        return geometry.x, geometry.y, geometry.width, geometry.height

    def client_geometry(self, window_id):
        """The window itself, without the window manager's frame, on the
        screen: (x, y, width, height)."""
        window = self.display.create_resource_object("window", window_id)
        geometry = window.get_geometry()
        origin = window.translate_coords(self.display.screen().root, 0, 0)
        return -origin.x, -origin.y, geometry.width, geometry.height

    def on_screen(self, window_id):
        """Whether the window and its frame lie wholly on the screen."""
        x, y, width, height = self.frame_geometry(window_id)
        screen_width, screen_height = self.screen_size()
        return x >= 0 and y >= 0 and x + width <= screen_width and y + height <= screen_height

    def windows(self, title, pattern=None):
        """Ids of the mapped windows with exactly this title, or whose title
        matches the regular expression pattern."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern or f"^{title}$"],
                               env={**os.environ, "DISPLAY": self.name}, capture_output=True, text=True)
        return [int(line) for line in found.stdout.split()]

    def program_windows(self):
        """Ids of all the mapped windows of ostrivan, titled or not."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "ostrivan"],
                               env={**os.environ, "DISPLAY": self.name}, capture_output=True, text=True)
        return [int(line) for line in found.stdout.split()]

    def close_window(self, window_id):
        """Asks the window to close, as a window manager's close button does."""
        window = self.display.create_resource_object("window", window_id)
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.display.flush()

    def share_of_colour(self, window_id, colour, top=60):
        """Share of the pixels below the top bar that have this colour."""
        window = self.display.create_resource_object("window", window_id)
        geometry = window.get_geometry()
        height = geometry.height - top
        image = window.get_image(0, top, geometry.width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        pixels = len(data) // 4
        # 24-bit visuals come back as B, G, R, pad.
        wanted = bytes((colour[2], colour[1], colour[0]))
        matching = sum(1 for i in range(0, len(data), 4 * 7) if data[i:i + 3] == wanted)
        return matching / (pixels / 7)

    def top_bar_buttons(self, window_id, bar_height=34):
        """Centres of the three icon buttons at the right end of the top bar,
        found by their dark glyphs: runs of columns with dark pixels, the
        last three of them from the left."""
        window = self.display.create_resource_object("window", window_id)
        width = window.get_geometry().width
        left = width // 2
        image = window.get_image(left, 0, width - left, bar_height, X.ZPixmap, 0xFFFFFFFF)
        data, stride = image.data, (width - left) * 4
        dark = lambda x, y: max(data[y * stride + x * 4:y * stride + x * 4 + 3]) < 0x70
        columns = [x for x in range(width - left) if any(dark(x, y) for y in range(bar_height))]
        glyphs = []
        for x in columns:
            if glyphs and x - glyphs[-1][-1] <= 3:
                glyphs[-1].append(x)
            else:
                glyphs.append([x])
        if len(glyphs) < 3:
            raise AssertionError(f"found {len(glyphs)} icons in the top bar, not 3")
        centres = []
        for glyph in glyphs[-3:]:
            rows = [y for y in range(bar_height) if any(dark(x, y) for x in glyph)]
            centres.append((left + (glyph[0] + glyph[-1]) // 2, (rows[0] + rows[-1]) // 2))
        return centres

    def keys(self, window_id, *keys):
        """Gives the window the keyboard focus and types the keys into it."""
        env = {**os.environ, "DISPLAY": self.name}
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window_id)], env=env, check=True)
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], env=env, check=True)
            time.sleep(0.1)

    def type_text(self, window_id, text):
        env = {**os.environ, "DISPLAY": self.name}
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window_id)], env=env, check=True)
        subprocess.run(["xdotool", "type", "--delay", "30", text], env=env, check=True)

    def click(self, window_id, x, y):
        # Move, then press and release apart, as a hand does: the page sees
        # the pointer arrive before the button goes down.
        env = {**os.environ, "DISPLAY": self.name}
        for args in (["mousemove", "--window", str(window_id), str(x), str(y)], ["mousedown", "1"], ["mouseup", "1"]):
            subprocess.run(["xdotool", *args], env=env, check=True)
            time.sleep(0.1)

    def move_pointer(self, window_id, x, y):
        env = {**os.environ, "DISPLAY": self.name}
        subprocess.run(["xdotool", "mousemove", "--window", str(window_id), str(x), str(y)], env=env, check=True)

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.name, "-window", "root", path], check=True)


class TwoScreenXServer(XServer):
    """An X server with two monitors side by side, as a till with a customer
    display has them: the till's screen (1280x800) at the left and the
    customer's (800x480) to its right. Xvfb shows one monitor only; Xorg's
    dummy driver with RandR monitors shows both. No window manager."""

    TILL = (0, 0, 1280, 800)
    CUSTOMER = (1280, 0, 800, 480)

    def __init__(self, folder):
        config = os.path.join(folder, "xorg-dummy.conf")
        with open(config, "w") as f:
            f.write('Section "ServerFlags"\n Option "AutoAddDevices" "false"\n Option "AutoAddGPU" "false"\n'
                    'EndSection\n'
                    'Section "Device"\n Identifier "dummy"\n Driver "dummy"\n VideoRam 64000\nEndSection\n'
                    'Section "Monitor"\n Identifier "monitor"\n HorizSync 5.0-1000.0\n VertRefresh 5.0-200.0\n'
                    'EndSection\n'
                    'Section "Screen"\n Identifier "screen"\n Device "dummy"\n Monitor "monitor"\n'
                    ' DefaultDepth 24\n SubSection "Display"\n  Depth 24\n  Virtual 2080 800\n EndSubSection\n'
                    'EndSection\n')
        # The server itself, not Debian's wrapper, which lets only the
        # console's user start it: the dummy driver needs no device.
        server = "/usr/lib/xorg/Xorg" if os.path.exists("/usr/lib/xorg/Xorg") else "Xorg"
        super().__init__(command=(server, "-noreset", "-nolisten", "tcp", "-config", config,
                                  "-logfile", os.path.join(folder, "xorg.log")))
        self.xrandr("--fb", "2080x800")
        # The output spans both monitors: the server keeps the pointer within
        # its outputs, and the customer's screen must take clicks too.
        self.xrandr("--newmode", "2080x800", "136", "2080", "2184", "2400", "2720", "800", "803", "813", "831")
        self.xrandr("--addmode", "DUMMY0", "2080x800")
        self.xrandr("--output", "DUMMY0", "--mode", "2080x800")
        self.xrandr("--setmonitor", "till", "1280/339x800/212+0+0", "DUMMY0")
        self.add_customer_screen()

    def xrandr(self, *args):
        subprocess.run(["xrandr", *args], env={**os.environ, "DISPLAY": self.name}, check=True,
                       stdout=subprocess.DEVNULL)

    def add_customer_screen(self):
        self.xrandr("--setmonitor", "customer", "800/212x480/127+1280+0", "none")

    def remove_customer_screen(self):
        self.xrandr("--delmonitor", "customer")

    def share_of_colour_in(self, area, colour):
        """Share of the pixels of the screen's area (x, y, width, height),
        whatever window shows them, that have this colour."""
        x, y, width, height = area
        image = self.display.screen().root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        wanted = bytes((colour[2], colour[1], colour[0]))
        samples = range(0, len(data), 4 * 7)
        return sum(1 for i in samples if data[i:i + 3] == wanted) / len(samples)


class Certificates:
    def __init__(self, folder):
        self.folder = folder
        self.ca = os.path.join(folder, "ca.pem")
        self.cert = os.path.join(folder, "server.pem")
        self.key = os.path.join(folder, "server.key")
        ca_key = os.path.join(folder, "ca.key")
        csr = os.path.join(folder, "server.csr")
        ext = os.path.join(folder, "server.ext")
        with open(ext, "w") as f:
            names = ",".join(f"DNS:{host}" for host in SERVED_HOSTS)
            f.write(f"subjectAltName={names}\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
        run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True)
        run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", self.ca, "-days", "2",
            "-subj", "/CN=Ostrivan test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key, "-out", csr, "-subj", f"/CN={TEST_HOST}")
        run("x509", "-req", "-in", csr, "-CA", self.ca, "-CAkey", ca_key, "-CAcreateserial", "-out", self.cert,
            "-days", "2", "-extfile", ext)

    def issue(self, name, host, start=None, end=None):
        """A server certificate for host signed by the test CA, valid from
        start to end (YYYYMMDDHHMMSSZ) when given. Returns (cert, key)."""
        folder = os.path.join(self.folder, name)
        os.makedirs(os.path.join(folder, "new"))
        open(os.path.join(folder, "index.txt"), "w").close()
        with open(os.path.join(folder, "serial"), "w") as f:
            f.write("1000\n")
        config = os.path.join(folder, "ca.cnf")
        with open(config, "w") as f:
            f.write(f"""[ca]
default_ca = test
[test]
dir = {folder}
database = {folder}/index.txt
new_certs_dir = {folder}/new
serial = {folder}/serial
certificate = {self.ca}
private_key = {os.path.join(self.folder, "ca.key")}
default_md = sha256
default_days = 2
policy = anything
copy_extensions = none
x509_extensions = server
[anything]
commonName = supplied
[server]
subjectAltName = DNS:{host}
extendedKeyUsage = serverAuth
basicConstraints = CA:FALSE
""")
        key, csr, cert = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
        run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True)
        run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", f"/CN={host}")
        dates = (["-startdate", start] if start else []) + (["-enddate", end] if end else [])
        run("ca", "-batch", "-config", config, "-in", csr, "-out", cert, "-notext", *dates)
        return cert, key

    def issue_till(self, name, days=2, unit=None):
        """A client certificate named name (its subject's CN), signed by the
        test's till authority, "Ostrivan test till CA", valid for days from
        now; unit: its subject's OU, which tells a renewal from the one it
        renews. Returns the PKCS #12 file that holds it with its key, with an
        empty password."""
        till_ca, till_key = (os.path.join(self.folder, n) for n in ("till-ca.pem", "till-ca.key"))
        run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True)
        if not os.path.exists(till_ca):
            run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", till_key, "-out", till_ca, "-days", "2",
                "-subj", "/O=Ostrivan test shop/CN=Ostrivan test till CA",
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
        stem = f"{name}-{unit}" if unit else name
        key, csr, cert, ext, bundle = (os.path.join(self.folder, f"{stem}.{suffix}")
                                       for suffix in ("key", "csr", "pem", "ext", "p12"))
        with open(ext, "w") as f:
            f.write("extendedKeyUsage=clientAuth\nbasicConstraints=CA:FALSE\n")
        subject = f"/O=Ostrivan test shop/OU={unit}/CN={name}" if unit else f"/O=Ostrivan test shop/CN={name}"
        run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", subject)
        run("x509", "-req", "-in", csr, "-CA", till_ca, "-CAkey", till_key, "-CAcreateserial", "-out", cert,
            "-days", str(days), "-extfile", ext)
        run("pkcs12", "-export", "-in", cert, "-inkey", key, "-out", bundle, "-passout", "pass:", "-name", stem)
        return bundle

    @property
    def till_ca(self):
        return os.path.join(self.folder, "till-ca.pem")

    @staticmethod
    def import_till(home, bundle):
        """Puts a till's certificate and key into home's NSS database, where
        the engine looks for client certificates, as pk12util does for a user."""
        nssdb = os.path.join(home, ".pki", "nssdb")
        subprocess.run(["pk12util", "-d", f"sql:{nssdb}", "-i", bundle, "-W", ""], check=True, capture_output=True)

    def trust_in(self, home):
        """Trusts the test CA for the engine only, in home's NSS database."""
        nssdb = os.path.join(home, ".pki", "nssdb")
        os.makedirs(nssdb, exist_ok=True)
        subprocess.run(["certutil", "-d", f"sql:{nssdb}", "-N", "--empty-password"], check=True)
        subprocess.run(["certutil", "-d", f"sql:{nssdb}", "-A", "-t", "C,,", "-n", "ostrivan-test-ca",
                        "-i", self.ca], check=True)


class ShopServer:
    """The shop's web application: a page in one colour that sets a cookie
    and reports its load event, over HTTPS on loopback."""

    def __init__(self, certificates, port=0, cert=None, tls=True, client_ca=None):
        """cert: (certificate, key) to serve instead of the usual one;
        tls=False: plain HTTP; client_ca: asks every connection for a client
        certificate that this authority signed (and serves those without)."""
        self.requests = []  # (path, cookie header)
        self.client_names = []  # ("host/path", the client certificate's "CN" or "CN (OU)", or None)
        self.host_requests = []  # "host/path", for every host
        # A test's own answers: handler(host, path) returns (status, headers,
        # body) or None to leave the request to the routes.
        self.handler = None
        self.authorizations = []  # Authorization headers received
        self.accept_languages = []  # (path, Accept-Language header) of every request
        self.request_times = []  # (path, time.monotonic()) of every request
        self.page_delay = 0.0
        # Extra routes a test serves: path -> (content type, body, headers);
        # "/" among them replaces the usual start page.
        self.routes = {}
        self._lock = threading.Lock()
        shop = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                # A form sent: recorded as "POST /path", answered by the
                # test's own handler (or 404).
                host = self.headers.get("Host", "").split(":")[0]
                length = int(self.headers.get("Content-Length", 0) or 0)
                self.rfile.read(length)
                with shop._lock:
                    shop.requests.append(("POST " + self.path, self.headers.get("Cookie", "")))
                    shop.host_requests.append(host + self.path)
                answer = shop.handler(host, "POST " + self.path) if shop.handler else None
                status, headers, body = answer or (404, {}, b"")
                self.send_response(status)
                for name, value in {"Content-Type": "text/html", "Cache-Control": "no-store", **headers}.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                host = self.headers.get("Host", "").split(":")[0]
                peer = self.connection.getpeercert() if client_ca else None
                subject = dict(field[0] for field in peer["subject"]) if peer else {}
                client = subject.get("commonName")
                if "organizationalUnitName" in subject:
                    client += f" ({subject['organizationalUnitName']})"
                with shop._lock:
                    shop.requests.append((self.path, self.headers.get("Cookie", "")))
                    shop.host_requests.append(host + self.path)
                    shop.client_names.append((host + self.path, client))
                    if self.headers.get("Authorization"):
                        shop.authorizations.append(self.headers["Authorization"])
                    shop.accept_languages.append((self.path, self.headers.get("Accept-Language")))
                    shop.request_times.append((self.path, time.monotonic()))
                answer = shop.handler(host, self.path) if shop.handler else None
                if answer:
                    status, headers, body = answer
                    self.send_response(status)
                    headers = {"Content-Type": "text/html", "Cache-Control": "no-store", **headers}
                    for name, value in headers.items():
                        self.send_header(name, value)
                    if callable(body):
                        # A body written as it comes: the connection's end ends it.
                        self.send_header("Connection", "close")
                        self.end_headers()
                        self.wfile.flush()
                        body(self.wfile)
                        self.close_connection = True
                        return
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                if self.path.startswith("/beacon/"):
                    self.send_response(204)
                    self.send_header("Cache-Control", "no-store")
                    self.end_headers()
                    return
                route = shop.routes.get(self.path)
                if route and route[2].get("X-Test-Requires-Auth") and \
                        self.headers.get("Authorization") != route[2]["X-Test-Requires-Auth"]:
                    self.send_response(401)
                    self.send_header("WWW-Authenticate", 'Basic realm="Back office"')
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if route:
                    content_type, body, headers = route
                    body = body() if callable(body) else body
                    self.send_response(200)
                    self.send_header("Content-Type", content_type)
                    self.send_header("Cache-Control", "no-store")
                    for name, value in headers.items():
                        self.send_header(name, value)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                if self.path not in ("/", "/two"):
                    self.send_error(404)
                    return
                time.sleep(shop.page_delay)
                name, colour, link = ("one", PAGE_COLOUR, "/two") if self.path == "/" else \
                    ("two", SECOND_PAGE_COLOUR, "/")
                # The whole page is a link to the other one.
                body = (f"<!doctype html><title>Till {name}</title>"
                        f"<body style='margin:0'><a href='{link}' style='display:block;height:100vh;"
                        f"background:#%02x%02x%02x'></a><script>"
                        "addEventListener('load', () => fetch('/beacon/load'));"
                        "addEventListener('resize', () => fetch('/beacon/width/' + innerWidth));"
                        "addEventListener('keydown', e => fetch('/beacon/key/' + e.key));"
                        "</script>" % colour).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Cache-Control", "no-store")
                self.send_header("Set-Cookie", "till=open; Max-Age=86400; Secure; Path=/")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # the program may close while a page is still on its way

        self.httpd = Server(("127.0.0.1", port), Handler)
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*(cert or (certificates.cert, certificates.key)))
            if client_ca:
                context.verify_mode = ssl.CERT_OPTIONAL
                context.load_verify_locations(client_ca)
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def paths(self):
        with self._lock:
            return [path for path, _ in self.requests]

    def host_paths(self):
        with self._lock:
            return list(self.host_requests)

    def documents(self):
        """The pages fetched so far, in order: none is cached, so each
        showing of a page, by history too, fetches it again."""
        return [{"/": "one", "/two": "two"}[path] for path in self.paths() if path in ("/", "/two")]

    def documents_fetched(self):
        """Every page fetched so far: requests other than beacons."""
        return [path for path in self.paths() if not path.startswith("/beacon/") and path != "/favicon.ico"]

    def cookies_sent_for_page(self):
        with self._lock:
            return [cookie for path, cookie in self.requests if path == "/"]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class SlowNetwork:
    """The shop's network in front of a server on loopback: forwards each
    connection's bytes both ways, each chunk after delay seconds. Gone
    (down()), it refuses connections and cuts those under way, as a pulled
    cable or a router's restart does, until up is set again."""

    def __init__(self, server_port, delay=0.0):
        self.delay = delay
        self.server_port = server_port
        self.up = True
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.connections = []
        self._lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            try:
                if not self.up:
                    raise ConnectionRefusedError
                server = socket.create_connection(("127.0.0.1", self.server_port))
            except OSError:
                client.close()
                continue
            with self._lock:
                self.connections += [client, server]
            for source, sink in ((client, server), (server, client)):
                threading.Thread(target=self._forward, args=(source, sink), daemon=True).start()

    def _forward(self, source, sink):
        try:
            while data := source.recv(65536):
                time.sleep(self.delay)
                sink.sendall(data)
            sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def down(self):
        self.up = False
        with self._lock:
            connections, self.connections = self.connections, []
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            connection.close()

    def close(self):
        self.listener.close()
        with self._lock:
            connections, self.connections = self.connections, []
        for connection in connections:
            connection.close()


# Chromium's log lines, and its script engine's warnings about its flags
# (on standard output).
CHROMIUM_LOG_LINE = re.compile(r"^(\[\d+:\d+:\d{4}/\d{6}\.\d+:[A-Z_]+:|Warning: .* flag)")


class ServiceManager:
    """The service manager's end of the notification socket: every datagram
    the program sends, with when it came."""

    def __init__(self, folder):
        self.path = tempfile.mktemp(prefix="notify-", dir=folder)
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.socket.bind(self.path)
        self.messages = []  # (time.monotonic(), the datagram's text)

    def receive(self, seconds):
        """Collects what comes within seconds."""
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            self.socket.settimeout(left)
            try:
                data = self.socket.recv(4096)
            except socket.timeout:
                break
            self.messages.append((time.monotonic(), data.decode()))

    def wait_for(self, predicate, timeout, what):
        """The first message, from now on, that predicate accepts."""
        end = time.monotonic() + timeout
        seen = len(self.messages)
        while time.monotonic() < end:
            self.receive(0.05)
            for at, message in self.messages[seen:]:
                if predicate(message):
                    return at, message
            seen = len(self.messages)
        raise AssertionError(f"no message {what} within {timeout} s: {[m for _, m in self.messages]}")

    def pings(self, since, until=None):
        return [at for at, message in self.messages
                if message == "WATCHDOG=1" and at >= since and (until is None or at <= until)]

    def close(self):
        self.socket.close()


class Launch:
    """One run of the program, with its standard error collected."""

    def __init__(self, binary, x_server, home, server_port, sandbox_disabled=None, user=None, preload=None,
                 http_port=None, extra_env=None, host_rules=(), journal=False):
        """user: an ordinary account to run the program as (needs root);
        preload: a library loaded into the program first (LD_PRELOAD);
        http_port: a plain HTTP server that the test hosts' port 80 reaches;
        extra_env: more environment for the program; host_rules: more of the
        engine's host mapping rules ("MAP printer.test:8043 127.0.0.1:PORT"),
        before the one that sends every test host to the shop's server;
        journal: standard error is named as the journal's stream, as systemd
        names it ($JOURNAL_STREAM)."""
        if sandbox_disabled is None and user:
            sandbox_disabled = False
        if sandbox_disabled is None:
            # The engine refuses root with its sandbox on; an ordinary user keeps it.
            sandbox_disabled = os.geteuid() == 0
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        # What the program hands to the desktop is recorded, never opened.
        # The stand-in talks on both outputs, as the programs a desktop
        # starts do; an address with "no-program" in it has none, as on a
        # desktop without a browser (xdg-open's exit code 3).
        self.desktop_log = os.path.join(home, "desktop-opened")
        tools = os.path.join(home, "desktop-tools")
        os.makedirs(tools, exist_ok=True)
        recorder = os.path.join(tools, "xdg-open")
        with open(recorder, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{self.desktop_log}'\n"
                    f"echo '{DESKTOP_OUTPUT} on standard output'\necho '{DESKTOP_OUTPUT} on standard error' >&2\n"
                    "case \"$*\" in *no-program*) exit 3;; esac\n")
        os.chmod(recorder, 0o755)
        if user:
            subprocess.run(["chown", "-R", user, tools, runtime], check=True)
        rules = [*host_rules, f"MAP *.test:443 127.0.0.1:{server_port}"]
        if http_port:
            rules.append(f"MAP *.test:80 127.0.0.1:{http_port}")
        env = {
            "PATH": tools + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            # A desktop's locale: Qt 6.8 warns about any other.
            "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": runtime,
            "DISPLAY": x_server.name,
            "QTWEBENGINE_CHROMIUM_FLAGS": f'--host-resolver-rules="{", ".join(rules)}"',
            # A print server of the test's own where nothing listens: the
            # machine's printers are never reached, and a print goes to file.
            "CUPS_SERVER": os.path.join(runtime, "no-print-server"),
            **(extra_env or {}),
        }
        # Read through a pipe, to its end: the program's standard error goes
        # through a filter process of its own, whose last lines may come a
        # moment after the program has exited.
        read_end, write_end = os.pipe()
        if journal:
            stream = os.fstat(write_end)
            env["JOURNAL_STREAM"] = f"{stream.st_dev}:{stream.st_ino}"
        if sandbox_disabled:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        if preload:
            env["LD_PRELOAD"] = preload
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        self.x_server = x_server
        self.started = time.monotonic()
        self._stderr = tempfile.TemporaryFile(mode="w+")
        cores = os.environ.get("OSTRIVAN_E2E_CORES")
        limit = (lambda: resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY,) * 2)) if cores else None
        command = [binary]
        if user:
            command = ["runuser", "-u", user, "--", "env", "-i", *(f"{k}={v}" for k, v in env.items()), binary]
        self._lock = threading.Lock()
        try:
            self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=write_end,
                                            stdin=subprocess.DEVNULL, preexec_fn=limit, cwd=cores or None)
        finally:
            os.close(write_end)
        self._reader = threading.Thread(target=self._collect, args=(read_end,), daemon=True)
        self._reader.start()

    def _collect(self, source):
        decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        try:
            while chunk := os.read(source, 65536):
                with self._lock:
                    if not self._stderr.closed:
                        self._stderr.write(decoder.decode(chunk))
        finally:
            os.close(source)

    def desktop_opened(self):
        """The addresses the program handed to the desktop, in order."""
        try:
            with open(self.desktop_log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def log_lines(self):
        if self.process.poll() is not None:
            # Ended: what it wrote last, once the filter and the engine's
            # processes have let go of the output.
            self._reader.join(10)
        with self._lock:
            if self._stderr.closed:
                return self._last_lines
            self._stderr.flush()
            self._stderr.seek(0)
            return self._stderr.read().splitlines()

    def engine_lines(self):
        """What the engine itself logged: Chromium's log lines
        ("[pid:tid:date/time:ERROR:file.cc(line)] ...")."""
        return [line for line in self.log_lines() if CHROMIUM_LOG_LINE.match(line)]

    def window(self, timeout=20):
        def mapped():
            self.assert_running()
            return self.x_server.windows("Ostrivan")
        return wait_for(mapped, timeout, interval=0.005, what="the window")

    def tree_pids(self):
        """This program's process and all its descendants."""
        return process_tree(self.process.pid)

    def pss_kib(self):
        """Proportional set size of the whole process tree, in KiB."""
        return tree_pss_kib(self.process.pid)

    def renderer_pids(self):
        """The engine's renderer processes among this program's descendants:
        started as such, or forked from the engine's zygote (a zygote's own
        helpers run one thread, a renderer many)."""
        def command(pid):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    return f.read()
            except OSError:
                return b""

        def status(pid, field):
            try:
                with open(f"/proc/{pid}/status") as f:
                    return next(int(line.split()[1]) for line in f if line.startswith(field + ":"))
            except (OSError, StopIteration):
                return 0

        found = []
        for pid in self.tree_pids():
            own = command(pid)
            forked = (b"--type=zygote" in own and b"--type=zygote" in command(status(pid, "PPid"))
                      and status(pid, "Threads") > 1)
            if b"--type=renderer" in own or forked:
                found.append(pid)
        return found

    def assert_running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"ostrivan exited with {self.process.returncode}:\n" + "\n".join(self.log_lines()))

    def close(self, timeout=30):
        """Closes the window and returns the exit status."""
        for window_id in self.x_server.windows("Ostrivan"):
            self.x_server.close_window(window_id)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
            raise AssertionError("ostrivan did not exit after its window was closed")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not self._stderr.closed:
            self._last_lines = self.log_lines()
            with self._lock:
                self._stderr.close()


def ipp_attributes(message):
    """The attributes of an IPP message (a CUPS job's control file): name ->
    list of values, integers and enums as int, collections as dicts of the
    same kind, the rest as text."""
    at = 8  # version, operation and request id first

    def read():
        nonlocal at
        tag = message[at]
        name_length = int.from_bytes(message[at + 1:at + 3], "big")
        name = message[at + 3:at + 3 + name_length].decode(errors="replace")
        at += 3 + name_length
        value_length = int.from_bytes(message[at:at + 2], "big")
        raw = message[at + 2:at + 2 + value_length]
        at += 2 + value_length
        return tag, name, raw

    def value(tag, raw):
        if tag in (0x21, 0x23):  # integer, enum
            return int.from_bytes(raw, "big", signed=True)
        if tag == 0x34:  # a collection, up to its end: member name, then its values
            members, member = {}, None
            while at < len(message):
                inner, _, inner_raw = read()
                if inner == 0x37:
                    break
                if inner == 0x4A:
                    member = inner_raw.decode(errors="replace")
                else:
                    members.setdefault(member, []).append(value(inner, inner_raw))
            return members
        return raw.decode(errors="replace")

    attributes, name = {}, None
    while at < len(message):
        tag = message[at]
        if tag == 0x03:  # end of attributes
            break
        if tag < 0x10:  # a new group
            at += 1
            continue
        tag, told, raw = read()
        name = told or name
        attributes.setdefault(name, []).append(value(tag, raw))
    return attributes


def pdf_document(text, colour=(0.12, 0.48, 0.30), size=(298, 420), padding=0):
    """A one-page PDF of the given size in points (A6 by default), filled
    with colour, text in white on it; padding: that many more bytes, as a
    comment in the page's content, for a document that takes time to send."""
    width, height = size
    red, green, blue = colour
    content = (f"{red} {green} {blue} rg 0 0 {width} {height} re f 1 1 1 rg "
               f"BT /F1 24 Tf 40 {height - 120} Td ({text}) Tj ET").encode()
    if padding:
        content = b"%" + b"x" * padding + b"\n" + content
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R"
               b" /Resources << /Font << /F1 5 0 R >> >> >>" % (width, height),
               b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def temporary_home(certificates):
    home = tempfile.mkdtemp(prefix="ostrivan-home-")
    certificates.trust_in(home)
    return home


def remove_home(home):
    shutil.rmtree(home, ignore_errors=True)


# An office printer as its driver describes it (a PPD): three papers, two
# trays, both sides, colour or grey, two resolutions. The queue passes the
# page's PDF to its device as it is: no filter is needed, and none is
# installed.
OFFICE_PPD = """*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "OFFICE.PPD"
*Manufacturer: "Ostrivan"
*Product: "(Office test printer)"
*ModelName: "Office test printer"
*ShortNickName: "Office test printer"
*NickName: "Office test printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*cupsFilter2: "application/pdf application/vnd.cups-pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A6/A6: "<</PageSize[298 420]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Media Size: PickOne
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A6/A6: "<</PageSize[298 420]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "12 12 583 830"
*ImageableArea Letter/Letter: "12 12 600 780"
*ImageableArea A6/A6: "12 12 286 408"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/Letter: "612 792"
*PaperDimension A6/A6: "298 420"
*OpenUI *InputSlot/Media Source: PickOne
*DefaultInputSlot: Auto
*InputSlot Auto/Automatic: ""
*InputSlot Tray1/Tray 1: ""
*CloseUI: *InputSlot
*OpenUI *Duplex/2-Sided Printing: PickOne
*DefaultDuplex: None
*Duplex None/Off: "<</Duplex false>>setpagedevice"
*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"
*Duplex DuplexTumble/Short Edge: "<</Duplex true/Tumble true>>setpagedevice"
*CloseUI: *Duplex
*OpenUI *ColorModel/Color Mode: PickOne
*DefaultColorModel: RGB
*ColorModel RGB/Color: ""
*ColorModel Gray/Grayscale: ""
*CloseUI: *ColorModel
*OpenUI *Resolution/Resolution: PickOne
*DefaultResolution: 600dpi
*Resolution 300dpi/300 DPI: ""
*Resolution 600dpi/600 DPI: ""
*CloseUI: *Resolution
*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
"""

# A device that keeps what it is sent: a backend that writes each job's
# bytes to a file of its own, named by the queue's device URI
# (keep:/folder/name) and the job's number. It lives in the print server's
# own folder of programs (its ServerBin), so that no system folder is
# written and servers of tests that run side by side never share it.
KEEPING_BACKEND = """#!/bin/sh
if [ $# -eq 0 ]; then
    echo 'direct keep "Unknown" "Keeps the bytes it is sent"'
    exit 0
fi
out="${DEVICE_URI#keep:}-$1"
if [ -n "$6" ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi
mv "$out.part" "$out"
"""


class PrintServer:
    """A CUPS server of the test's own, on a socket in a folder of its own: the
    machine's printers are never reached. Its queues print to /dev/null and
    the server keeps each job's document, so a test reads what was printed."""

    def __init__(self, printers=(), default=None, stopped=(), described=(), kept=(), reasons=None, messages=None):
        """described: queues of an office printer as its driver describes it
        (OFFICE_PPD), the others saying nothing of their papers and sides, as
        raw queues do; kept: queues whose device keeps the bytes of each job
        (see received()); reasons, messages: a queue's printer-state-reasons
        (a list) and printer-state-message, as its printer set them."""
        reasons, messages = reasons or {}, messages or {}
        # Filters run as CUPS's own user, which must reach the spool.
        self.folder = tempfile.mkdtemp(prefix="ostrivan-cups-")
        os.chmod(self.folder, 0o755)
        conf, self.spool, log, tmp = (os.path.join(self.folder, name) for name in ("conf", "spool", "log", "tmp"))
        for path in (conf, self.spool, log, tmp):
            os.makedirs(path, mode=0o755)
        self.devices = os.path.join(self.folder, "devices")
        programs = ""
        if kept:
            # The server's own programs: the daemon's helpers as installed,
            # and the keeping backend.
            bin_folder = os.path.join(self.folder, "bin")
            os.makedirs(os.path.join(bin_folder, "backend"), mode=0o755)
            os.makedirs(self.devices, mode=0o755)
            os.symlink("/usr/lib/cups/daemon", os.path.join(bin_folder, "daemon"))
            backend = os.path.join(bin_folder, "backend", "keep")
            with open(backend, "w") as f:
                f.write(KEEPING_BACKEND)
            # Owner only: CUPS runs it as root, who owns the devices folder.
            os.chmod(backend, 0o700)
            programs = f"ServerBin {bin_folder}\n"
        if described:
            os.makedirs(os.path.join(conf, "ppd"), mode=0o755)
            for name in described:
                with open(os.path.join(conf, "ppd", f"{name}.ppd"), "w") as f:
                    f.write(OFFICE_PPD)
        self.socket = os.path.join(self.folder, "cups.sock")
        # A job's attributes are written at once (DirtyCleanInterval 0), not
        # half a minute later, also for a job held by a stopped queue. Every
        # job is kept (MaxJobs 0): CUPS keeps only the last 500 otherwise,
        # fewer than a long day's receipts.
        with open(os.path.join(conf, "cupsd.conf"), "w") as f:
            f.write(f"Listen {self.socket}\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                    "PreserveJobFiles Yes\nMaxJobs 0\nDefaultAuthType None\nDirtyCleanInterval 0\n"
                    "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
        with open(os.path.join(conf, "cups-files.conf"), "w") as f:
            f.write(f"FileDevice Yes\nServerRoot {conf}\nRequestRoot {self.spool}\nCacheDir {tmp}\n"
                    f"StateDir {tmp}\nTempDir {tmp}\nErrorLog {log}/error_log\nAccessLog {log}/access_log\n"
                    f"PageLog {log}/page_log\n{programs}")
        with open(os.path.join(conf, "printers.conf"), "w") as f:
            for name in printers:
                tag = "DefaultPrinter" if name == default else "Printer"
                state = "Stopped" if name in stopped else "Idle"
                device = f"keep:{os.path.join(self.devices, name)}" if name in kept else "file:///dev/null"
                said = "".join(f"Reason {reason}\n" for reason in reasons.get(name, ()))
                if name in messages:
                    said += f"StateMessage {messages[name]}\n"
                f.write(f"<{tag} {name}>\nInfo {name}\nDeviceURI {device}\nState {state}\n{said}"
                        f"Accepting Yes\nShared No\n</{tag}>\n")
        self.error_log = os.path.join(log, "error_log")
        self.process = subprocess.Popen(
            ["/usr/sbin/cupsd", "-f", "-c", os.path.join(conf, "cupsd.conf"), "-s", os.path.join(conf, "cups-files.conf")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        wait_for(lambda: self._answers() or self.process.poll() is not None, 30, what="the print server")
        if self.process.poll() is not None:
            raise AssertionError(f"cupsd ended with {self.process.returncode}: {self.log()}")

    def received(self, name):
        """What the device of the kept queue name was sent, one bytes object
        per job, in the order of the jobs."""
        found = []
        for path in glob.glob(os.path.join(self.devices, f"{name}-*")):
            job = path.rsplit("-", 1)[1]
            if job.isdigit():
                with open(path, "rb") as f:
                    found.append((int(job), f.read()))
        return [data for _, data in sorted(found)]

    def _answers(self):
        result = subprocess.run(["lpstat", "-h", self.socket, "-r"], capture_output=True, text=True)
        return result.returncode == 0 and "not running" not in result.stdout

    def log(self):
        try:
            with open(self.error_log, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def documents(self):
        """What was printed, in the order the jobs came: (job name, PDF bytes)."""
        return [(job["job-name"][0] if "job-name" in job else "", data) for job, data in self.jobs()]

    def jobs(self):
        """Each job the server has taken in, in the order they came: its
        attributes (name -> list of values: text, or int for integers and
        enums) and its document."""
        found = []
        for path in sorted(glob.glob(os.path.join(self.spool, "d*-001"))):
            job = os.path.basename(path)[1:].split("-")[0]
            try:
                with open(os.path.join(self.spool, "c" + job), "rb") as f:
                    control = f.read()
            except FileNotFoundError:
                break  # that job is still being taken in
            with open(path, "rb") as f:
                found.append((ipp_attributes(control), f.read()))
        return found

    def lpstat(self, *args):
        return subprocess.run(["lpstat", "-h", self.socket, *args], capture_output=True, text=True).stdout

    def command(self, *command):
        """Runs one of CUPS's commands (cupsenable, cupsreject) on this server."""
        subprocess.run([command[0], "-h", self.socket, *command[1:]], check=True, capture_output=True)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
