"""The shop's network devices in the built ostrivan program: a receipt
printer on the shop's network and a local agent that serve a certificate of
their own, listed by the build with its fingerprint. The shop's page prints
through the printer (an ePOS-Print-like POST) and talks to the agent (a
WebSocket); the same device with another certificate, a device the build
does not list, a frame of another site and plain http get nowhere. Real
engine, own X server, the devices on loopback with their own certificates.

Usage: test_devices.py PATH_TO_OSTRIVAN_LISTING_THE_TEST_PRINTER [unittest options]"""

import base64
import hashlib
import http.server
import os
import ssl
import subprocess
import threading
import urllib.parse

import harness
import programtest
from harness import OTHER_HOST, wait_for

HTML = "text/html"
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
# The certificate that the build lists for https://printer.test:8043, and the
# one it lists for the same printer in another shop.
LISTED = (os.path.join(DATA, "network-device.pem"), os.path.join(DATA, "network-device.key"))
OTHER_SHOP = (os.path.join(DATA, "network-device-other-shop.pem"), os.path.join(DATA, "network-device-other-shop.key"))
LISTED_DEVICE = "printer.test:8043"
# The listed printer's own admin pages, at a port the build does not list.
ADMIN_PORT = "printer.test:8044"
UNLISTED_DEVICE = "other-printer.test:8043"
PLAIN_DEVICE = "printer.test:8080"
WEBSOCKET_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

# Reports what each call did as /beacon/<what>/<result>.
REPORT = "const say = (what, result) => fetch('/beacon/' + what + '/' + encodeURIComponent(result));"
PRINT = ("const print = (what, device) => fetch('https://' + device + '/cgi-bin/epos/service.cgi?devid=local_printer',"
         " {method: 'POST', headers: {'Content-Type': 'text/xml'},"
         "  body: '<epos-print><text>Till 7, receipt R-1001</text><cut/></epos-print>'})"
         " .then(r => r.text()).then(t => say(what, t), e => say(what, e.name));")
TILL = ("<!doctype html><title>Till</title><body style='margin:0;background:#1f7a4d'><script>"
        + REPORT + PRINT +
        # Once the printer has printed, its admin pages at another port.
        f"print('receipt', '{LISTED_DEVICE}').then(() => fetch('https://{ADMIN_PORT}/admin/till'))"
        " .then(() => say('admin', 'ok'), e => say('admin', e.name));"
        f"print('unlisted', '{UNLISTED_DEVICE}');"
        f"fetch('http://{PLAIN_DEVICE}/cgi-bin/epos/service.cgi').then(() => say('plain', 'ok'), e => say('plain', e.name));"
        f"const agent = new WebSocket('wss://{LISTED_DEVICE}/agent');"
        "agent.onmessage = m => say('agent', m.data); agent.onerror = () => say('agent', 'error');"
        "</script>").encode()
# The shop's page with an advertisement's frame in it.
FRAMED = ("<!doctype html><title>Till</title><body style='margin:0'>"
          f"<iframe src='https://{OTHER_HOST}/frame' style='border:0;width:100vw;height:100vh'></iframe>").encode()
# An advertisement's frame that tries the shop's printer, and its admin
# pages at their own port.
FRAME = ("<!doctype html><body><script>" + REPORT + PRINT +
         f"print('frame', '{LISTED_DEVICE}');"
         f"fetch('https://{ADMIN_PORT}/admin/fetch', {{mode: 'no-cors'}})"
         " .then(() => say('frame-admin', 'ok'), e => say('frame-admin', e.name));"
         f"const admin = document.createElement('iframe'); admin.src = 'https://{ADMIN_PORT}/admin/frame';"
         "document.body.append(admin);"
         f"const agent = new WebSocket('wss://{LISTED_DEVICE}/agent');"
         "agent.onmessage = m => say('frame-agent', m.data); agent.onerror = () => say('frame-agent', 'error');"
         # And again and again, as a frame in a loop would.
         f"Promise.allSettled(Array.from({{length: 300}}, () => fetch('https://{LISTED_DEVICE}/status',"
         " {mode: 'no-cors'}))).then(() => say('frame-loop', 'done'));"
         "</script>").encode()


class Device:
    """A receipt printer with a certificate of its own: answers an ePOS-Print
    POST with its XML result, and a WebSocket agent's handshake with a
    greeting; records what reached it."""

    def __init__(self, cert):
        self.requests = []
        device = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def cors(self):
                self.send_header("Access-Control-Allow-Origin", self.headers.get("Origin", "*"))
                self.send_header("Access-Control-Allow-Headers", "Content-Type")

            def do_OPTIONS(self):
                self.send_response(204)
                self.cors()
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0) or 0))
                device.requests.append(("POST " + self.path, body.decode()))
                answer = b"<response success='true' code='' status='251658262' battery='0'/>"
                self.send_response(200)
                self.cors()
                self.send_header("Content-Type", "text/xml")
                self.send_header("Content-Length", str(len(answer)))
                self.end_headers()
                self.wfile.write(answer)

            def do_GET(self):
                device.requests.append(("GET " + self.path, ""))
                if self.headers.get("Upgrade", "").lower() != "websocket":
                    self.send_error(404)
                    return
                accept = base64.b64encode(hashlib.sha1(
                    (self.headers["Sec-WebSocket-Key"] + WEBSOCKET_GUID).encode()).digest()).decode()
                self.send_response(101)
                self.send_header("Upgrade", "websocket")
                self.send_header("Connection", "Upgrade")
                self.send_header("Sec-WebSocket-Accept", accept)
                self.end_headers()
                greeting = b"agent-ready"
                self.wfile.write(bytes([0x81, len(greeting)]) + greeting)  # one text frame
                self.wfile.flush()
                self.rfile.read(2)  # until the page closes or goes
                self.close_connection = True

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # a refused certificate ends the handshake

        self.httpd = Server(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*cert)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def fingerprint(cert):
    out = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-fingerprint", "-sha256"],
                         capture_output=True, text=True, check=True).stdout
    return out.strip().split("=", 1)[1]


class NetworkDeviceTest(programtest.ProgramTestCase):
    quiet_engine = True

    def start(self, device):
        self.extra_servers.append(device)
        plain = harness.ShopServer(self.certificates, tls=False)
        self.extra_servers.append(plain)
        self.server.routes["/"] = (HTML, TILL, {})
        self.server.routes["/frame"] = (HTML, FRAME, {})
        program = self.launch(extra_env={"QT_LOGGING_RULES": "ostrivan.devices.info=true"}, host_rules=(
            f"MAP {LISTED_DEVICE} 127.0.0.1:{device.port}", f"MAP {UNLISTED_DEVICE} 127.0.0.1:{device.port}",
            f"MAP {ADMIN_PORT} 127.0.0.1:{device.port}",
            f"MAP {PLAIN_DEVICE} 127.0.0.1:{plain.port}"))
        program.window()
        return program, plain

    def answer(self, what):
        found = wait_for(lambda: self.beacons(f"/beacon/{what}/"), 30, what=f"the page's {what}")
        return urllib.parse.unquote(found[-1])

    def test_the_listed_printer_prints_and_nothing_else_reaches_it(self):
        device = Device(LISTED)
        program, plain = self.start(device)
        self.assertEqual(self.answer("receipt"), "<response success='true' code='' status='251658262' battery='0'/>")
        self.assertEqual(self.answer("agent"), "agent-ready")
        # The same device under a name the build does not list, and plain
        # http from the https page.
        self.assertEqual(self.answer("unlisted"), "TypeError")
        self.assertEqual(self.answer("plain"), "TypeError")
        # An advertisement's frame in the shop's page, once the printer has
        # been reached (its certificate accepted) by the page.
        self.server.routes["/"] = (HTML, FRAMED, {})
        self.x_server.keys(program.window()[0], "F5")
        self.assertEqual(self.answer("frame"), "TypeError")
        self.assertEqual(self.answer("frame-agent"), "error")
        # The device's other port is nobody's: the engine took its certificate
        # for the host once the page had reached the printer.
        self.assertEqual(self.answer("admin"), "TypeError")
        self.assertEqual(self.answer("frame-admin"), "TypeError")
        self.assertEqual([request for request, _ in device.requests if "/admin/" in request], [])
        prints = [body for request, body in device.requests if request.startswith("POST ")]
        self.assertEqual(prints, ["<epos-print><text>Till 7, receipt R-1001</text><cut/></epos-print>"])
        self.assertEqual(plain.paths(), [])
        self.assertEqual(self.answer("frame-loop"), "done")
        # Once in the log, the 300 others counted, not written.
        refused = f"Refused a request for the device at https://{LISTED_DEVICE} from https://{OTHER_HOST}"
        self.assertEqual([line for line in program.log_lines() if refused in line], [f"ostrivan.devices: {refused}"])
        self.assertEqual(program.close(), 0)

    def test_the_same_printer_in_another_shop_prints_with_its_own_certificate(self):
        # One build for every shop: the printer's origin is listed twice.
        device = Device(OTHER_SHOP)
        program, _ = self.start(device)
        self.assertEqual(self.answer("receipt"), "<response success='true' code='' status='251658262' battery='0'/>")
        self.assertEqual(self.answer("agent"), "agent-ready")
        self.assertNotIn("Refused the device", "\n".join(program.log_lines()))
        self.assertEqual(program.close(), 0)

    def test_a_device_with_another_certificate_is_refused_and_named(self):
        # Replaced, or another machine at the printer's address.
        folder = os.path.join(self.workdir, "other-device")
        os.makedirs(folder, exist_ok=True)
        other = harness.Certificates(folder)
        other_cert = other.issue("other-device", LISTED_DEVICE.split(":")[0])
        device = Device(other_cert)
        program, _ = self.start(device)
        self.assertEqual(self.answer("receipt"), "TypeError")
        self.assertEqual(self.answer("agent"), "error")
        self.assertFalse([request for request, _ in device.requests])
        presented = fingerprint(other_cert[0])
        wait_for(lambda: presented in "\n".join(program.log_lines()), 10, what="the fingerprint in the log")
        self.assertEqual(program.close(), 0)


if __name__ == "__main__":
    programtest.main(__doc__)
