"""Web Serial in a test build of ostrivan: pseudo-terminals stand in for the
till's serial devices, at the paths the build offers besides the system's
ports (OSTRIVAN_TEST_SERIAL_PORTS, whose folder OSTRIVAN_TEST_SERIAL_DIR
names). The page talks to them through navigator.serial; the test is the
device at the other end.

Usage: test_serial.py PATH_TO_TEST_BUILD_OSTRIVAN [unittest options]"""

import os
import select
import time
import urllib.parse

import harness
import programtest
from harness import OTHER_HOST, wait_for

HTML = "text/html"
JS = "application/javascript"
VENDOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vendor")
PORTS = os.environ.get("OSTRIVAN_TEST_SERIAL_DIR", "")
PRINTER = os.path.join(PORTS, "printer")
SCALE = os.path.join(PORTS, "scale")

# What every test page has: a report to the test and a page-wide button.
COMMON = """<!doctype html><title>Till</title>
<button id=go style="position: fixed; inset: 0; opacity: 0"></button>
<script>
const report = text => fetch('/beacon/serial/' + encodeURIComponent(text));
const hex = bytes => Array.from(bytes, b => b.toString(16).padStart(2, '0')).join('');
let port = null;
navigator.serial.addEventListener('connect', e => report('connect ' + (e.target === port)));
navigator.serial.addEventListener('disconnect', e => report('disconnect ' + (e.target === port)));
addEventListener('load', async () => report('ports ' + (await navigator.serial.getPorts()).length));
const clicked = action => document.getElementById('go').onclick = async () => {
    try { await action(); } catch (e) { report('error ' + e.name + ': ' + e.message); }
};
</script>"""

# Chooses a port, writes a few bytes, reads four back, then closes the port,
# opens it again and reads into a buffer of its own.
ROUND_TRIP = COMMON + """<script>
clicked(async () => {
    port = await navigator.serial.requestPort();
    report('info ' + JSON.stringify(port.getInfo()));
    await port.open({ baudRate: 9600, dataBits: 8, stopBits: 1, parity: 'none', flowControl: 'none' });
    const writer = port.writable.getWriter();
    await writer.write(new Uint8Array([0x1b, 0x40, 0x68, 0x69, 0x0a]));
    writer.releaseLock();
    report('written');
    const reader = port.readable.getReader();
    let read = '';
    while (read.length < 8) {
        const { value, done } = await reader.read();
        if (done) break;
        read += hex(value);
    }
    report('read ' + read);
    reader.releaseLock();
    await port.close();
    report('closed ' + port.readable + ' ' + port.writable);
    await port.open({ baudRate: 19200 });
    report('reopened ' + (port.readable instanceof ReadableStream));
    // A byte stream: read into the page's own buffer.
    const byob = port.readable.getReader({ mode: 'byob' });
    const { value } = await byob.read(new Uint8Array(16));
    report('into buffer ' + hex(value) + ' of ' + value.buffer.byteLength);
});
</script>"""

# Writes until the device goes away.
FLOOD = COMMON + """<script>
clicked(async () => {
    port = await navigator.serial.requestPort();
    await port.open({ baudRate: 115200 });
    report('opened');
    const writer = port.writable.getWriter();
    const chunk = new Uint8Array(16384).fill(0x55);
    try {
        for (;;) await writer.write(chunk);
    } catch (e) {
        report('write failed ' + e.name);
    }
});
</script>"""

# What a page of another origin inside the till's page reaches.
FRAMED = """<!doctype html><script>
fetch('/beacon/serial/' + encodeURIComponent('frame ' + typeof navigator.serial + ' ' + typeof qt));
</script>"""

# Opens the chosen port and leaves it open, then goes to a page of another
# of the shop's origins.
OPEN_AND_LEAVE = COMMON + """<script>
clicked(async () => {
    port = await navigator.serial.requestPort();
    await port.open({ baudRate: 9600 });
    report('opened');
    location.href = 'https://%s/next';
});</script>"""

# A page of another of the shop's origins whose own script takes the channel
# from the program's: it asks the channel itself for what can be called,
# keeps the answers from the program's script, and calls the program
# directly, with no click.
HIJACK = """<!doctype html><title>Next</title><script>
const report = text => fetch('/beacon/serial/' + encodeURIComponent(text));
const transport = qt.webChannelTransport;
transport.onmessage = message => {
    const data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
    if (data.type !== 10 || data.id !== 'mine')
        return;
    const methods = Object.fromEntries(data.data.serial.methods);
    const invoke = (method, id, args) =>
        transport.send(JSON.stringify({ type: 6, object: 'serial', method: methods[method], args, id }));
    for (let port = 1; port <= 5; port++) {
        invoke('write', 100 + port, [100 + port, port, btoa('HIJACK')]);
        invoke('setSignals', 200 + port, [200 + port, port, { break: true }]);
    }
    invoke('requestPort', 300, [300, []]);
    report('sent');
};
transport.send(JSON.stringify({ type: 3, id: 'mine' }));
</script>"""

# The till's receipt printing as shops write it, with two npm packages
# nobody here wrote: the encoder makes ESC/POS, the printer sends it.
RECEIPT = COMMON + """<script src="/encoder.js"></script><script src="/printer.js"></script>
<script>
const printer = new WebSerialReceiptPrinter({ baudRate: 19200 });
printer.addEventListener('connected', () => {
    const receipt = new ReceiptPrinterEncoder({ language: 'esc-pos', columns: 32 })
        .initialize()
        .line('Ostrivan bakery')
        .table([{ width: 20 }, { width: 10, align: 'right' }], [['Rye bread', '3.20'], ['Coffee', '2.50']])
        .rule()
        .bold(true).line('Total 5.70').bold(false)
        .barcode('4006381333931', 'ean13', 60)
        .cut()
        .encode();
    report('expect ' + hex(receipt));
    printer.print(receipt);
});
clicked(() => printer.connect());
</script>"""


class Device:
    """A pseudo-terminal: the program opens the path, a link to one end;
    the test holds the other."""

    def __init__(self, path):
        self.path = path
        self.master, follower = os.openpty()
        name = os.ttyname(follower)
        os.close(follower)
        if os.path.lexists(path):  # left by an earlier run that was killed
            os.unlink(path)
        os.symlink(name, path)

    def read(self, count, timeout=20):
        data = b""
        deadline = time.monotonic() + timeout
        while len(data) < count and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.2)
            if ready:
                try:
                    data += os.read(self.master, 65536)
                except OSError:  # nobody has the other end open yet
                    time.sleep(0.1)
        return data

    def write(self, data):
        os.write(self.master, data)

    def pull_out(self):
        if self.master is not None:
            os.close(self.master)
            self.master = None
        if os.path.lexists(self.path):
            os.unlink(self.path)


class SerialTest(programtest.ProgramTestCase):
    def setUp(self):
        super().setUp()
        if not PORTS:
            self.skipTest("OSTRIVAN_TEST_SERIAL_DIR names no folder of test ports")
        os.makedirs(PORTS, exist_ok=True)
        self.devices = []

    def tearDown(self):
        super().tearDown()
        for device in self.devices:
            device.pull_out()

    def plug_in(self, path):
        device = Device(path)
        self.devices.append(device)
        return device

    def serve(self, page):
        self.server.routes["/"] = (HTML, page.encode(), {})

    def start(self):
        program = self.launch(extra_env={"QT_LOGGING_RULES": "ostrivan.serial.debug=true"})
        window = program.window()[0]
        wait_for(lambda: self.reports("ports "), 30, what="the page's first report")
        return program, window

    def reports(self, prefix=""):
        return [text for text in (urllib.parse.unquote(path) for path in self.beacons("/beacon/serial/"))
                if text.startswith(prefix)]

    def wait_report(self, prefix, what=None):
        return wait_for(lambda: self.reports(prefix), 30, what=what or f"the page's report {prefix!r}")[-1]

    def chooser(self):
        return wait_for(lambda: self.x_server.windows(None, pattern="^Connect a serial device"), 30,
                        what="the serial port chooser")[0]

    def choose(self, window, *keys):
        # The page is ready for a click a moment after it has loaded.
        time.sleep(1.5)
        self.x_server.click(window, 300, 300)
        chooser = self.chooser()
        self.x_server.keys(chooser, *keys)
        wait_for(lambda: not self.x_server.windows(None, pattern="^Connect a serial device"), 10,
                 what="the chooser to close")

    def finish(self, program):
        self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))

    def test_bytes_go_both_ways_and_the_grant_lasts_the_run_until_taken_back(self):
        printer = self.plug_in(PRINTER)
        self.serve(ROUND_TRIP)
        program, window = self.start()
        self.assertEqual(self.reports("ports "), ["ports 0"])
        self.choose(window, "Return")
        self.assertEqual(self.wait_report("info "), "info {}", "a pseudo-terminal has no USB identity")
        self.assertEqual(printer.read(5), b"\x1b\x40hi\n")
        self.wait_report("written")
        printer.write(b"\x02OK\x03")
        self.assertEqual(self.wait_report("read "), "read 024f4b03")
        self.assertEqual(self.wait_report("closed "), "closed null null")
        self.assertEqual(self.wait_report("reopened "), "reopened true")
        printer.write(b"\x06")
        self.assertEqual(self.wait_report("into buffer "), "into buffer 06 of 16")
        self.assertEqual(self.reports("error"), [])
        # The page loaded again: the port is still the site's.
        self.server.requests.clear()
        self.x_server.keys(window, "F5")
        self.assertEqual(self.wait_report("ports "), "ports 1")
        self.finish(program)

        # The next morning: a port known only by its path may have another
        # device on it now, so it is asked for again.
        self.server.requests.clear()
        program, window = self.start()
        self.assertEqual(self.reports("ports "), ["ports 0"])
        self.choose(window, "Return")
        self.assertEqual(printer.read(5), b"\x1b\x40hi\n")
        # Staff take it back in the chooser, and choose nothing.
        self.choose(window, "Delete", "Escape")
        self.assertIn("error NotFoundError", self.wait_report("error "))
        self.server.requests.clear()
        self.x_server.keys(window, "F5")
        self.assertEqual(self.wait_report("ports "), "ports 0")
        self.finish(program)

    def test_a_device_pulled_out_mid_write_fails_the_write_and_disconnects(self):
        printer = self.plug_in(PRINTER)
        self.serve(FLOOD)
        program, window = self.start()
        self.choose(window, "Return")
        self.wait_report("opened")
        # The device takes a little, then stops reading, then is gone.
        self.assertGreater(len(printer.read(4096, timeout=5)), 0)
        time.sleep(1)
        printer.pull_out()
        self.assertEqual(self.wait_report("write failed "), "write failed NetworkError")
        self.assertEqual(self.wait_report("disconnect "), "disconnect true")
        # Plugged in again: the site hears of its port.
        again = self.plug_in(PRINTER)
        self.assertEqual(self.wait_report("connect "), "connect true")
        # A chooser that opened while no device was there offers the one
        # plugged in meanwhile, at once.
        again.pull_out()
        wait_for(lambda: len(self.reports("disconnect ")) == 2, 30, what="the device pulled out again")
        self.x_server.click(window, 300, 300)
        chooser = self.chooser()
        self.plug_in(PRINTER)
        wait_for(lambda: len(self.reports("connect ")) == 2, 30, what="the device plugged in while staff choose")
        self.x_server.keys(chooser, "Return")
        wait_for(lambda: len(self.reports("opened")) == 2, 30, what="the device plugged in meanwhile, chosen")
        self.x_server.keys(window, "F5")
        program.assert_running()
        self.finish(program)

    def test_only_the_shops_own_top_document_reaches_serial_ports(self):
        self.plug_in(PRINTER)
        self.plug_in(SCALE)
        other = f"https://{OTHER_HOST}/framed"
        own = f"https://{harness.TEST_HOST}/framed"
        self.server.routes["/framed"] = (HTML, FRAMED.encode(), {})
        cases = [  # the page's script, and what it must report
            ("no user gesture", "navigator.serial.requestPort().catch(e => report('error ' + e.name))",
             "error SecurityError"),
            ("product without vendor",
             "clicked(() => navigator.serial.requestPort({filters: [{usbProductId: 1}]}))", "error TypeError"),
        ]
        page = COMMON + "".join(f"<script>{script}</script>" for _, script, _ in cases) + \
            f"<iframe src='{other}'></iframe><iframe src='{own}'></iframe>"
        self.serve(page)
        program, window = self.start()
        wait_for(lambda: len(self.reports("frame ")) == 2, 30, what="both frames' reports")
        self.assertEqual(self.reports("frame "), ["frame undefined undefined"] * 2,
                         "frames, of any origin, see no serial ports and no channel")
        self.assertEqual(self.reports("error Security"), ["error SecurityError"])
        time.sleep(1.5)
        self.x_server.click(window, 300, 300)
        self.assertIn("error TypeError", self.wait_report("error Type"))

        # A filter that no test port matches: the chooser offers nothing and
        # Return takes nothing.
        self.server.routes["/"] = (HTML, (COMMON + """<script>
clicked(async () => {
    port = await navigator.serial.requestPort({ filters: [{ usbVendorId: 0x0416, usbProductId: 0x5011 }] });
    report('chosen');
});</script>""").encode(), {})
        self.server.requests.clear()
        self.x_server.keys(window, "F5")
        self.wait_report("ports ")
        self.choose(window, "Return", "Escape")
        self.assertIn("error NotFoundError", self.wait_report("error "))
        self.assertEqual(self.reports("chosen"), [])
        self.finish(program)

    def test_a_page_that_moves_on_while_staff_choose_takes_the_chooser_with_it(self):
        self.plug_in(PRINTER)
        self.serve(COMMON + """<script>
clicked(async () => {
    setTimeout(() => location.reload(), 1500);
    port = await navigator.serial.requestPort();
    report('chosen');
});</script>""")
        program, window = self.start()
        time.sleep(1.5)
        self.x_server.click(window, 300, 300)
        self.chooser()
        wait_for(lambda: len(self.reports("ports ")) == 2, 30, what="the reloaded page")
        wait_for(lambda: not self.x_server.windows(None, pattern="^Connect a serial device"), 10,
                 what="the chooser to close")
        self.assertEqual(self.reports("ports "), ["ports 0"] * 2, "nothing was granted")
        self.assertEqual(self.reports("chosen") + self.reports("error"), [])
        self.finish(program)

    def test_a_port_is_the_documents_that_opened_it_whatever_the_next_one_calls(self):
        printer = self.plug_in(PRINTER)
        self.serve(OPEN_AND_LEAVE % harness.PROVIDER_HOST)
        self.server.routes["/next"] = (HTML, HIJACK.encode(), {})
        program, window = self.start()
        self.choose(window, "Return")
        self.wait_report("opened")
        # The next document has taken the page: the port is closed, whatever
        # that document's scripts do.
        wait_for(lambda: any(line.endswith("Closed " + PRINTER) for line in program.log_lines()), 30,
                 what="the port closed")
        self.wait_report("sent")
        def refusals():
            lines = [line for line in program.log_lines() if "Refused" in line]
            return lines if len(lines) >= 11 else None
        refused = wait_for(refusals, 30, what="the next document's calls refused")
        self.assertEqual(len([line for line in refused if "not open for this document" in line]), 10, refused)
        self.assertEqual(len([line for line in refused if "Refused to offer a port" in line]), 1, refused)
        self.assertEqual(printer.read(1, timeout=1), b"", "no byte reaches the device")
        self.assertEqual(self.x_server.windows(None, pattern="^Connect a serial device"), [],
                         "no chooser without the user's click")
        self.finish(program)

    def test_a_receipt_from_the_npm_receipt_printer_packages_arrives_byte_for_byte(self):
        for name, path in (("encoder", "receipt-printer-encoder.umd.js"),
                           ("printer", "webserial-receipt-printer.umd.js")):
            with open(os.path.join(VENDOR, path), "rb") as f:
                self.server.routes[f"/{name}.js"] = (JS, f.read(), {})
        printer = self.plug_in(PRINTER)
        self.serve(RECEIPT)
        program, window = self.start()
        self.choose(window, "Return")
        expected = bytes.fromhex(self.wait_report("expect ")[len("expect "):])
        self.assertGreater(len(expected), 100)
        self.assertEqual(printer.read(len(expected)).hex(), expected.hex())
        self.assertEqual(self.reports("error"), [])
        self.finish(program)


if __name__ == "__main__":
    programtest.main(__doc__)
