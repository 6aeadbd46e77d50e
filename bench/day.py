"""A shop's day at the till, compressed, with nobody minding it: a
keyboard-wedge scanner rings up a sale every few seconds; the page keeps each
sale until the shop's server has acknowledged it, prints its receipt with
window.print() straight to a print queue, sends the kitchen its order as
raw bytes through window.printing to the kitchen's queue (kept until the
print server has it, and followed until it has printed), and writes the
total to a customer display on a serial port it chose once. On a timetable the network goes, the
server answers 503 while the page's renderer is killed, the print queue
stops (the receipts' and the kitchen's), the display is pulled out, the page hangs in a script loop, and the
renderer is killed while the network is gone. Prints the program's own
memory by kind of process at the start and the end, and what reached the
server, the printers and the display.

Runs the build's program that prints with no dialog and offers the tests'
serial ports (tests/direct-print/ostrivan, which the build makes).

Usage: day.py BUILD_DIR [--minutes N] [--sale-every SECONDS] [--without faults|receipts|kitchen|display ...]"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import NOTICE_COLOUR, PAGE_COLOUR, SlowNetwork, wait_for  # noqa: E402
from Xlib import X  # noqa: E402
from test_serial import Device  # noqa: E402

PRINTER = "Receipts"
# The kitchen's printer, a raw queue whose device keeps what it is sent.
KITCHEN = "Kitchen"
# 13-digit codes, as a scanner types them, each sale's own, so that a sale
# that went missing is named; and the test page's own code for a script that
# never ends.
def code_of(sale):
    return f"20{sale:011d}"


HANG = "0000000000000"

TILL = """<!doctype html><title>Till</title>
<style>
body { margin: 0; font: 16px sans-serif; background: #1f7a4d; color: white }
#receipt { display: none }
@media print { @page { size: 80mm 120mm; margin: 4mm } body { background: white; color: black }
  #screen { display: none } #receipt { display: block } }
</style>
<div id=screen><input id=scan autofocus autocomplete=off><p id=state></p></div>
<div id=receipt></div>
<script>
const report = text => fetch('/beacon/' + text).catch(() => {});
const unsent = () => JSON.parse(localStorage.getItem('unsent') || '{}');
let sending = false;
async function send() {
    if (sending) return;
    sending = true;
    try {
        for (const [id, sale] of Object.entries(unsent())) {
            const answer = await fetch('/sale?id=' + id + '&code=' + sale.code, { method: 'POST' });
            if (!answer.ok) break;
            const left = unsent();
            delete left[id];
            localStorage.setItem('unsent', JSON.stringify(left));
        }
    } catch (e) {
    } finally {
        sending = false;
        state.textContent = Object.keys(unsent()).length + ' unsent';
    }
}
addEventListener('online', send);
setInterval(send, 3000);

// The customer display: chosen once, opened again after a reload and when
// it is plugged in again.
let display = null, lastTotal = null;
async function openDisplay(port) {
    try {
        await port.open({ baudRate: 9600 });
        display = port;
        report('display-open');
        if (lastTotal !== null) await show(lastTotal);
    } catch (e) { report('display-error-' + e.name); }
}
async function show(total) {
    lastTotal = total;
    if (!display) return;
    const writer = display.writable.getWriter();
    try { await writer.write(new TextEncoder().encode('TOTAL ' + total + '\\n')); }
    catch (e) { display = null; }
    finally { try { writer.releaseLock(); } catch (e) {} }
}
// The kitchen's order, as ESC/POS bytes for its printer through
// window.printing: kept until the print server has it, then followed.
const unprinted = () => JSON.parse(localStorage.getItem('kitchen') || '{}');
const order = code => new Blob([new TextEncoder().encode('\\x1b@KITCHEN ' + code + '\\n\\x1dV\\x00')],
    { type: 'application/vnd.cups-raw' });
let kitchen = null, printingKitchen = false;
async function printKitchen() {
    if (printingKitchen) return;
    printingKitchen = true;
    try {
        if (!kitchen)
            kitchen = (await printing.getPrinters()).find(p => p.cachedAttributes().printerName === 'KITCHEN_QUEUE');
        for (const [id, code] of Object.entries(unprinted())) {
            const job = await kitchen.submitPrintJob('Order ' + code, order(code));
            const left = unprinted();
            delete left[id];
            localStorage.setItem('kitchen', JSON.stringify(left));
            report('kitchen-submitted');
            job.onjobstatechange = () => { if (job.attributes().jobState === 'completed') report('kitchen-printed'); };
        }
    } catch (e) { report('kitchen-error-' + e.name); kitchen = null; }
    finally { printingKitchen = false; }
}
setInterval(printKitchen, 3000);
navigator.serial.addEventListener('connect', e => openDisplay(e.target));
navigator.serial.addEventListener('disconnect', () => { display = null; });
addEventListener('load', async () => {
    const ports = await navigator.serial.getPorts();
    if (ports.length) await openDisplay(ports[0]);
    else document.addEventListener('click', async () => openDisplay(await navigator.serial.requestPort()), { once: true });
    send();
    printKitchen();
    report('load');
});

// The scanner's field keeps the keyboard, as a till's does.
setInterval(() => { if (document.activeElement !== scan) scan.focus(); }, 500);

let sales = +(localStorage.getItem('sales') || 0);
scan.addEventListener('keydown', e => {
    if (e.key !== 'Enter') return;
    const code = scan.value;
    scan.value = '';
    if (code === 'HANG_CODE') for (;;) {}
    sales += 1;
    localStorage.setItem('sales', sales);
    const id = crypto.randomUUID();
    const total = (code.charCodeAt(3) * 1.07).toFixed(2);
    localStorage.setItem('unsent', JSON.stringify({ ...unsent(), [id]: { code, total } }));
    receipt.textContent = 'Receipt ' + sales + ' ' + code + ' ' + total;
    show(total);
    window.print();
    localStorage.setItem('kitchen', JSON.stringify({ ...unprinted(), [id]: code }));
    printKitchen();
    send();
});
</script>""".replace("HANG_CODE", HANG).replace("KITCHEN_QUEUE", KITCHEN)


def own_memory_by_kind(program):
    """The program's own memory in MiB (Pss_Anon + Pss_Shmem, which other
    programs' use of the same libraries cannot move) by kind of process."""
    kinds = {"browser": 0.0, "renderer": 0.0, "other": 0.0}
    renderers = set(program.renderer_pids())
    for member in harness.process_tree(program.process.pid):
        kind = "browser" if member == program.process.pid else "renderer" if member in renderers else "other"
        try:
            with open(f"/proc/{member}/smaps_rollup") as f:
                kinds[kind] += sum(int(line.split()[1]) for line in f
                                   if line.startswith(("Pss_Anon:", "Pss_Shmem:"))) / 1024
        except OSError:
            pass
    kinds["total"] = sum(kinds.values())
    return kinds


def shown(memory):
    return f"{memory['total']:.1f} (browser {memory['browser']:.1f}, renderer {memory['renderer']:.1f}, " \
           f"other {memory['other']:.1f})"


class Day:
    def __init__(self, build_dir, minutes, sale_every, without=frozenset(), weigh_every=None, quiet=0):
        self.minutes, self.sale_every, self.without = minutes, sale_every, without
        self.weigh_every, self.quiet = weigh_every, quiet
        self.engine_flags = []
        self.binary = os.path.join(build_dir, "tests", "direct-print", "ostrivan")
        ports = os.path.join(build_dir, "tests", "serial-ports")
        os.makedirs(ports, exist_ok=True)
        self.display_path = os.path.join(ports, "printer")
        self.home = None
        self.workdir = tempfile.mkdtemp(prefix="ostrivan-day-")
        self.x_server = harness.XServer()
        self.certificates = harness.Certificates(self.workdir)
        self.server = harness.ShopServer(self.certificates)
        self.till = TILL
        if "receipts" in without:
            self.till = self.till.replace("window.print();", "")
        if "kitchen" in without:
            self.till = self.till.replace("    if (printingKitchen) return;", "    return;")
        if "display" in without:
            self.till = self.till.replace("if (ports.length) await openDisplay(ports[0]);\n    else ", "if (false) ")
        self.server.routes["/"] = ("text/html", self.till.encode(), {})
        self.server.handler = self.answer
        # The shop's network, at full speed, between the till and its server.
        self.gate = SlowNetwork(self.server.port)
        self.print_server = harness.PrintServer(printers=(PRINTER, KITCHEN), default=PRINTER, kept=(KITCHEN,))
        self.display = Device(self.display_path)
        self.display_lines = []
        self.unavailable = False
        self.sales_received = []  # ids, as they came, acknowledged or not
        self.sales_acknowledged = []
        self.staff_actions = []
        self.events = []
        self.codes_typed = 0
        self.scanned_at = {}  # code -> seconds into the day
        self.codes_received = set()
        # Sales not rung up: the till's page was not on the screen.
        self.skipped = 0
        self.program = None

    def answer(self, host, path):
        if not path.startswith("POST /sale?"):
            return None
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(path[5:]).query)
        self.sales_received.append(query["id"][0])
        self.codes_received.add(query["code"][0])
        if self.unavailable:
            return 503, {}, b"busy"
        self.sales_acknowledged.append(query["id"][0])
        return 200, {"Content-Type": "application/json"}, json.dumps({"ok": True}).encode()

    def at(self, started, what):
        self.events.append((time.monotonic() - started, what))
        print(f"  {time.monotonic() - started:6.0f} s  {what}", flush=True)

    def read_display(self):
        while not self.stopping:
            device = self.display
            try:
                data = device.read(1, timeout=0.5)
            except (OSError, TypeError):  # pulled out while read
                data = b""
            if data:
                self.display_lines.append(data)
            else:
                time.sleep(0.05)

    def displayed(self):
        return b"".join(self.display_lines).count(b"TOTAL ")

    def scan(self, code):
        # A keyboard-wedge scanner: the digits 2 ms apart, then Return.
        env = {**os.environ, "DISPLAY": self.x_server.name}
        subprocess.run(["xdotool", "type", "--delay", "2", code], env=env, check=True)
        subprocess.run(["xdotool", "key", "Return"], env=env, check=True)

    def column(self, window, x=6, height=200):
        """The colours down the window's left edge, from its top."""
        data = self.x_server.display.create_resource_object("window", window).get_image(
            x, 0, 1, height, X.ZPixmap, 0xffffffff).data
        return [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), 4)]

    def notice_top(self, window):
        """The top of the first notice bar above the page, or None."""
        return next((y for y, colour in enumerate(self.column(window)) if colour == NOTICE_COLOUR), None)

    def till_shown(self, window):
        return self.x_server.share_of_colour(window, PAGE_COLOUR, top=0) > 0.5

    def hangs_named(self):
        return len([line for line in self.program.log_lines() if "has not answered" in line])

    def kill_renderer(self, window):
        for pid in self.program.renderer_pids():
            os.kill(pid, signal.SIGKILL)
        # Staff see the page go before they scan again: keys typed into a
        # renderer that is gone are no sale.
        wait_for(lambda: not self.till_shown(window), 10, what="the killed page to go")

    def run(self):
        self.home = harness.temporary_home(self.certificates)
        self.stopping = False
        env = {"CUPS_SERVER": self.print_server.socket}
        if self.engine_flags:
            # The tests' host rules, and the alternative to measure.
            env["QTWEBENGINE_CHROMIUM_FLAGS"] = " ".join(
                [f'--host-resolver-rules="MAP *.test:443 127.0.0.1:{self.gate.port}"', *self.engine_flags])
        self.program = harness.Launch(self.binary, self.x_server, self.home, self.gate.port, extra_env=env)
        threading.Thread(target=self.read_display, daemon=True).start()
        window = self.program.window(60)[0]
        wait_for(lambda: "/beacon/load" in self.server.paths(), 60, what="the till's page")
        # Staff choose the display once, as on the till's first day.
        if "display" not in self.without:
            self.choose_display(window)
        length = self.minutes * 60
        # What happens when, in fractions of the day: (start, end, fault).
        # Twice a day: what the first round leaves behind, the second shows
        # whether it keeps growing.
        faults = [
            (0.15, 0.23, "network gone"),
            (0.30, 0.38, "server answers 503, renderer killed during it"),
            (0.45, 0.53, "print queues stopped"),
            (0.60, 0.64, "display pulled out"),
            (0.72, 0.72, "page hangs"),
            (0.82, 0.88, "network gone, renderer killed during it"),
        ]
        timetable = [] if "faults" in self.without else [
            ((half + begin) / 2, (half + end) / 2, f"{fault} ({'morning' if half == 0 else 'afternoon'})")
            for half in (0, 1) for begin, end, fault in faults]
        started = time.monotonic()
        warm = midday = None
        active = set()
        next_sale, n = started, 0
        next_weighing = started + 60 * self.weigh_every if self.weigh_every else None
        while time.monotonic() - started < length:
            now = time.monotonic() - started
            if warm is None and now >= min(60, 0.05 * length):
                if self.quiet:
                    # Weighed at a quiet moment, as at the end: the engine's
                    # garbage from the sales goes in its collections when
                    # the page has had nothing to do for a while.
                    self.at(started, f"warm-up done; {self.quiet:g} s without a sale")
                    time.sleep(self.quiet)
                    started += self.quiet
                    next_sale = time.monotonic()
                warm = own_memory_by_kind(self.program)
                self.at(started, "after warm-up: " + shown(warm))
            if midday is None and now >= 0.5 * length:
                midday = own_memory_by_kind(self.program)
                self.at(started, "at midday: " + shown(midday))
            if next_weighing is not None and time.monotonic() >= next_weighing:
                if self.quiet:
                    # A quiet moment before each weighing too, so that what
                    # the engine keeps is told apart from what it has not
                    # collected yet.
                    time.sleep(self.quiet)
                    started += self.quiet
                    next_sale = time.monotonic()
                next_weighing = time.monotonic() + 60 * self.weigh_every
                self.at(started, "weighed: " + shown(own_memory_by_kind(self.program)))
            for begin, end, fault in timetable:
                if fault not in active and begin * length <= now and "done " + fault not in active:
                    active.add(fault)
                    self.at(started, "begins: " + fault)
                    self.begin(fault, window, started)
                if fault in active and now >= end * length and not fault.startswith("page hangs"):
                    active.discard(fault)
                    active.add("done " + fault)
                    self.end(fault)
                    self.at(started, "ends: " + fault)
                if fault.startswith("page hangs") and fault in active:
                    active.discard(fault)
                    active.add("done " + fault)
            if time.monotonic() >= next_sale:
                next_sale += self.sale_every
                # Staff scan when the till's page is there to take it.
                if self.till_shown(window):
                    n += 1
                    self.scan(code_of(n))
                    self.codes_typed += 1
                    self.scanned_at[code_of(n)] = time.monotonic() - started
                else:
                    self.skipped += 1
            time.sleep(0.05)
        # The day ends: whatever is left unsent goes once the shop's server has it.
        self.at(started, "last sale rung up; waiting for the till to send what it holds")
        try:
            wait_for(lambda: len(set(self.sales_acknowledged)) >= self.codes_typed, 120, interval=0.5,
                     what="every sale acknowledged")
        except AssertionError as error:
            print(f"  {error}", flush=True)
        time.sleep(self.quiet or 3)
        end = own_memory_by_kind(self.program)
        self.report(warm, midday, end)
        self.stopping = True
        self.program.close()

    def choose_display(self, window):
        time.sleep(1.5)
        self.x_server.click(window, 640, 500)
        chooser = wait_for(lambda: self.x_server.windows(None, pattern="^Connect a serial device"), 30,
                           what="the serial port chooser")[0]
        self.x_server.keys(chooser, "Return")
        self.staff_actions.append("chose the display")
        wait_for(lambda: "/beacon/display-open" in self.server.paths(), 30, what="the display opened")

    def begin(self, fault, window, started):
        if fault.startswith("network gone"):
            self.gate.down()
            if "renderer killed" in fault:
                time.sleep(5)
                self.kill_renderer(window)
        elif fault.startswith("server answers 503"):
            self.unavailable = True
            self.server.routes["/"] = ("text/html", b"<!doctype html><title>Down</title><h1>503</h1>", {})
            self.server.handler = lambda host, path: (503, {}, b"<h1>503</h1>") if path == "/" else self.answer(
                host, path)
            time.sleep(5)
            self.kill_renderer(window)
        elif fault.startswith("print queues stopped"):
            for queue in (PRINTER, KITCHEN):
                subprocess.run(["cupsdisable", "-h", self.print_server.socket, queue], check=True)
        elif fault.startswith("display pulled out"):
            self.display.pull_out()
        elif fault.startswith("page hangs"):
            loads = self.server.paths().count("/beacon/load")
            hangs = self.hangs_named()
            self.scan(HANG)
            wait_for(lambda: self.hangs_named() > hangs, 40, interval=0.5, what="the hung page named")
            # Its notice is the first above the page: nothing is being tried again.
            top = wait_for(lambda: self.notice_top(window), 10, what="the hung page's notice")
            self.at(started, "the hung page named; staff press its Reload")
            width = self.x_server.display.create_resource_object("window", window).get_geometry().width
            self.x_server.click(window, width - 164, top + 16)
            self.staff_actions.append("reloaded the hung page")
            wait_for(lambda: self.server.paths().count("/beacon/load") > loads, 60, interval=0.5,
                     what="the page back after the hang")

    def end(self, fault):
        if fault.startswith("network gone"):
            self.gate.up = True
        elif fault.startswith("server answers 503"):
            self.unavailable = False
            self.server.routes["/"] = ("text/html", self.till.encode(), {})
            self.server.handler = self.answer
        elif fault.startswith("print queues stopped"):
            for queue in (PRINTER, KITCHEN):
                subprocess.run(["cupsenable", "-h", self.print_server.socket, queue], check=True)
        elif fault.startswith("display pulled out"):
            self.display = Device(self.display_path)

    def report(self, warm, midday, end):
        received = set(self.sales_received)
        acknowledged = self.sales_acknowledged
        duplicates = len(acknowledged) - len(set(acknowledged))
        receipts = len([job for job, _ in self.print_server.jobs()
                        if job.get("job-printer-uri", [""])[0].endswith("/" + PRINTER)])
        print(f"\nA shop's day of {self.minutes} min, a sale every {self.sale_every} s", flush=True)
        print(f"  sales rung up {self.codes_typed}, reached the server {len(received)}, acknowledged "
              f"{len(set(acknowledged))}, acknowledged twice {duplicates}")
        missing = [f"{code} at {at:.0f} s" for code, at in self.scanned_at.items() if code not in self.codes_received]
        if missing:
            print(f"  sales that never reached the server: {', '.join(missing)}")
        print(f"  sales not rung up while the till's page was away {self.skipped}")
        print(f"  receipts at the print server {receipts}")
        if "kitchen" not in self.without:
            # Each order's code, as the kitchen's printer received it.
            orders = [data.split(b"KITCHEN ", 1)[1].split(b"\n", 1)[0].decode()
                      for data in self.print_server.received(KITCHEN) if b"KITCHEN " in data]
            twice = len(orders) - len(set(orders))
            missing = [code for code in self.scanned_at if code not in set(orders)]
            heard = self.server.paths()
            print(f"  kitchen orders at the kitchen's printer {len(set(orders))} of {self.codes_typed}, printed twice "
                  f"{twice}, missing {len(missing)}{': ' + ', '.join(missing) if missing else ''}; the page "
                  f"heard {heard.count('/beacon/kitchen-submitted')} submitted and "
                  f"{heard.count('/beacon/kitchen-printed')} printed, failures "
                  f"{len([p for p in heard if p.startswith('/beacon/kitchen-error-')])}")
        print(f"  display writes {self.displayed()}")
        print(f"  staff actions {len(self.staff_actions)}: {', '.join(self.staff_actions)}")
        print(f"  own memory after warm-up (MiB): {shown(warm)}")
        print(f"  own memory at midday (MiB):     {shown(midday)}")
        print(f"  own memory at the end (MiB):    {shown(end)}")
        for kind in ("total", "browser", "renderer"):
            print(f"  {kind}: {100 * (end[kind] - warm[kind]) / warm[kind]:+.1f} % over the day, "
                  f"{100 * (end[kind] - midday[kind]) / midday[kind]:+.1f} % over the afternoon")

    def close(self):
        self.stopping = True
        if self.program:
            self.program.kill()
        self.display.pull_out()
        self.gate.close()
        self.print_server.close()
        self.server.close()
        self.x_server.close()
        if self.home:
            harness.remove_home(self.home)
        shutil.rmtree(self.workdir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("--minutes", type=float, default=12)
    parser.add_argument("--sale-every", type=float, default=4)
    # To find what holds on to memory: the day without a part of it.
    parser.add_argument("--without", action="append", choices=("faults", "receipts", "kitchen", "display"), default=[])
    # Every weighing comes after this many seconds without a sale, as a
    # till has between customers.
    parser.add_argument("--quiet", type=float, default=0, metavar="SECONDS")
    # A long day's trend: the program weighed every so many minutes as well.
    parser.add_argument("--weigh-every", type=float, metavar="MINUTES")
    # One more flag for the engine, to measure an alternative
    # (--engine-flag=--js-flags=--optimize-for-size).
    parser.add_argument("--engine-flag", action="append", default=[], metavar="FLAG")
    args = parser.parse_args()
    day = Day(args.build_dir, args.minutes, args.sale_every, set(args.without), args.weigh_every, args.quiet)
    day.engine_flags = args.engine_flag
    try:
        day.run()
    finally:
        day.close()


if __name__ == "__main__":
    main()
