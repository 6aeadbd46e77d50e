"""What a build that prints with no dialog (OSTRIVAN_PRINT=direct) does with
window.print() and Ctrl+P: receipts straight to the printer of a CUPS server
of the test's own, at the paper size the page's CSS asks for.

Usage: test_print.py PATH_TO_DIRECT_PRINTING_OSTRIVAN [unittest options]"""

import os
import re
import subprocess
import tempfile
import time

import signal

import harness
import programtest
from harness import NOTICE_COLOUR, OTHER_HOST, SAME_SITE_HOST, TEST_HOST, wait_for

HTML = "text/html"
MM = 72 / 25.4  # points in a millimetre

# A receipt: its paper and margins from CSS, a frame drawn at the edge of the
# printable area, and a bar 4 mm longer after each print, as a till moves on
# to the next sale.
RECEIPT = """<!doctype html><title>Receipt</title>
<style>
@page {{ size: {size};{margin} }}
html, body {{ margin: 0 }}
#frame {{ box-sizing: border-box; width: 100%; height: 100mm; border: 2mm solid #000; padding: 4mm }}
#bar {{ height: 8mm; background: #000 }}
</style>
<div id=frame><div id=bar></div></div>
<button id=print style="position: fixed; inset: 0; opacity: 0" onclick="fetch('/beacon/clicked'); print()"></button>
<script>
let number = 1;
const show = () => document.getElementById('bar').style.width = number * 4 + 'mm';
show();
addEventListener('afterprint', () => {{ number++; show(); }});
addEventListener('load', () => fetch('/beacon/ready'));
</script>"""


# Pages that print themselves as they load: a receipt on its roll, and a
# two-page A4 invoice of 60 lines.
PRINTS_ON_LOAD = "<script>addEventListener('load', () => {{ fetch('/beacon/ready'); print(); }})</script>"
RECEIPT_TEXT = ("<!doctype html><title>Receipt R-1001</title><style>@page {{ size: 80mm 150mm; margin: 4mm }}</style>"
                "<p>Receipt R-1001</p><p>Coffee 2.40</p><p>Thank you</p>" + PRINTS_ON_LOAD)
INVOICE_LINES = 60
INVOICE = ("<!doctype html><title>Invoice 7</title><style>@page {{ size: A4; margin: 15mm }}"
           " p {{ margin: 0; font: 14pt sans-serif; line-height: 8mm }}</style>"
           + "".join(f"<p>Invoice line {n:02}</p>" for n in range(1, INVOICE_LINES + 1)) + PRINTS_ON_LOAD)


def pdf_text(pdf):
    """The text of a PDF's pages, as pdftotext reads it; one string a page."""
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "job.pdf")
        with open(source, "wb") as f:
            f.write(pdf)
        text = subprocess.run(["pdftotext", "-layout", source, "-"], capture_output=True, text=True, check=True).stdout
    return text.rstrip("\f").split("\f")


def page_points(pdf):
    """The first page's size in points, from the PDF's MediaBox."""
    found = re.search(rb"/MediaBox\s*\[\s*([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s*\]", pdf)
    assert found, "no MediaBox in the printed document"
    x0, y0, x1, y1 = (float(v) for v in found.groups())
    return x1 - x0, y1 - y0


def dark_pixels(pdf, dpi=72):
    """The first page drawn in grey at dpi: its width, height, and which
    pixels are dark."""
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "page.pdf")
        with open(source, "wb") as f:
            f.write(pdf)
        subprocess.run(["pdftoppm", "-gray", "-r", str(dpi), "-f", "1", "-l", "1", "-singlefile", source,
                        os.path.join(folder, "page")], check=True)
        with open(os.path.join(folder, "page.pgm"), "rb") as f:
            data = f.read()
    header = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(header.group(1)), int(header.group(2))
    pixels = data[header.end():]
    return width, height, lambda x, y: pixels[y * width + x] < 100


class DirectPrintTest(programtest.ProgramTestCase):
    quiet_engine = True

    def setUp(self):
        super().setUp()
        self.print_server = None
        self.program = None

    def tearDown(self):
        super().tearDown()
        if self.print_server:
            self.print_server.close()

    def start(self, **print_server):
        if self.print_server:  # an earlier case that failed half-way
            self.print_server.close()
        self.print_server = harness.PrintServer(**print_server)
        self.program = self.launch(extra_env={"CUPS_SERVER": self.print_server.socket, "QT_LOGGING_RULES": "ostrivan.print.debug=true;ostrivan.print.info=true"})
        return self.program.window()[0]

    def print_dialogs(self):
        return self.x_server.windows(None, pattern="^Print")

    def finish(self):
        self.assertEqual(self.program.close(), 0, "\n".join(self.program.log_lines()))

    def end_case(self):
        """Ends a case's program and print server, also when it failed
        half-way: the next case's launch must not find the first running."""
        if self.program:
            self.program.kill()
        if self.print_server:
            self.print_server.close()
            self.print_server = None

    def click_receipt(self, window):
        """Clicks the receipt page until it has seen a click: for a moment
        after a page has loaded the engine drops the pointer's clicks."""
        seen = self.server.paths().count("/beacon/clicked")
        for _ in range(10):
            self.x_server.click(window, 300, 300)
            try:
                wait_for(lambda: self.server.paths().count("/beacon/clicked") > seen, 3, what="the page's click")
                return
            except AssertionError:
                pass
        self.fail("the page never saw a click")

    def test_receipts_come_out_in_order_at_their_css_size_with_no_dialog(self):
        cases = [  # CSS size, CSS margin, expected paper and margin in millimetres
            ("80mm 150mm", "4mm", (80, 150), 4),
            ("58mm 120mm", "4mm", (58, 120), 4),
            ("A4", "4mm", (210, 297), 4),
            # None named: Chrome's default of 1 cm.
            ("80mm 150mm", None, (80, 150), 10),
        ]
        prints = 3
        self.server.routes["/"] = (HTML, b"<!doctype html><title>Till</title>", {})
        window = self.start(printers=("receipts",), default="receipts")
        wait_for(lambda: "/" in self.server.paths(), 20, what="the first page")
        printed = 0
        for size, css_margin, (width_mm, height_mm), margin in cases:
            with self.subTest(size=size, margin=css_margin):
                page = RECEIPT.format(size=size, margin=f" margin: {css_margin}" if css_margin else "")
                self.server.routes["/"] = (HTML, page.encode(), {})
                loads = self.server.paths().count("/beacon/ready")
                # The engine drops a key that comes too soon after a load, and
                # now and then one on a busy machine: pressed again until the
                # receipt page is there, with time for a reload in between.
                for _ in range(6):
                    self.x_server.keys(window, "F5")
                    try:
                        wait_for(lambda: self.server.paths().count("/beacon/ready") > loads, 5,
                                 what="the receipt page")
                        break
                    except AssertionError:
                        pass
                else:
                    self.fail("the receipt page never came")
                self.click_receipt(window)
                for _ in range(prints - 1):
                    self.x_server.click(window, 300, 300)
                printed += prints
                wait_for(lambda: len(self.print_server.documents()) >= printed, 60,
                         what=f"{printed} printed documents")
                time.sleep(1)
                documents = self.print_server.documents()
                self.assertEqual(len(documents), printed, "one document per print")
                self.assertEqual(self.print_dialogs(), [], "no print dialog")
                bars = []
                for _, pdf in documents[-prints:]:
                    self.assertEqual(pdf[:5], b"%PDF-")
                    width, height = page_points(pdf)
                    self.assertAlmostEqual(width, width_mm * MM, delta=2)
                    self.assertAlmostEqual(height, height_mm * MM, delta=2)
                    # The frame's four edges are on the paper, the margin in:
                    # the page's margins kept, nothing cropped.
                    px_width, _, dark = dark_pixels(pdf)
                    mm = lambda value: round(value * MM)
                    middle_y, middle_x = mm(margin + 50), px_width // 2
                    self.assertTrue(dark(mm(margin + 1), middle_y), "left edge")
                    self.assertFalse(dark(mm(margin - 2), middle_y), "left margin")
                    self.assertTrue(dark(px_width - 1 - mm(margin + 1), middle_y), "right edge")
                    self.assertFalse(dark(px_width - 1 - mm(margin - 2), middle_y), "right margin")
                    self.assertTrue(dark(middle_x, mm(margin + 1)), "top edge")
                    self.assertTrue(dark(middle_x, mm(margin + 99)), "bottom edge")
                    bar_row = mm(margin + 2 + 4 + 4)
                    bars.append(sum(dark(x, bar_row) for x in range(mm(margin + 3), px_width - mm(margin + 3))))
                # In the order asked: each receipt's bar is longer than the
                # one before.
                self.assertEqual(bars, sorted(set(bars)), "receipts out of order")
        self.finish()


    def test_jobs_are_the_pages_own_pdf_with_their_text_on_their_paper(self):
        # The job at the print server is the page's own PDF, text and all,
        # on the paper it asks for; the print server's filters make what
        # each printer needs of it. Through the dialog, what staff chose
        # goes with it.
        lines = [f"Invoice line {n:02}" for n in range(1, INVOICE_LINES + 1)]
        cases = [  # page, on the site's other host (the dialog), paper in mm, pages, lines in it and not, chosen
            ("a receipt", RECEIPT_TEXT, False, (80, 150), 1, ["Receipt R-1001", "Coffee 2.40", "Thank you"], [], None),
            ("a two-page A4 invoice", INVOICE, False, (210, 297), 2, lines, [], None),
            ("the dialog: two copies of page 2", INVOICE, True, (210, 297), 1, lines[-1:], lines[:1],
             {"copies": "2", "pages": "2"}),
        ]
        for name, page, other_host, (width_mm, height_mm), pages, present, absent, chosen in cases:
            with self.subTest(name):
                try:
                    self.print_case(name, page, other_host, width_mm, height_mm, pages, present, absent, chosen)
                finally:
                    self.end_case()

    def print_case(self, name, page, other_host, width_mm, height_mm, pages, present, absent, chosen):
        self.server.requests.clear()
        self.server.routes["/"] = (HTML, (
            f"<!doctype html><title>Till</title><script>location.replace('https://{SAME_SITE_HOST}/print')"
            "</script>" if other_host else page.format()).encode(), {})
        self.server.routes["/print"] = (HTML, page.format().encode(), {})
        window = self.start(printers=("office",), default="office")
        if chosen:
            self.choose_in_dialog(**chosen)
        [(job, pdf)] = wait_for(self.print_server.jobs, 30, what="the job")
        self.assertEqual(pdf[:5], b"%PDF-", "the job is a PDF")
        width, height = page_points(pdf)
        self.assertAlmostEqual(width, width_mm * MM, delta=2)
        self.assertAlmostEqual(height, height_mm * MM, delta=2)
        text = pdf_text(pdf)
        self.assertEqual(len(text), pages)
        for line in present:
            self.assertIn(line, "".join(text))
        for line in absent:
            self.assertNotIn(line, "".join(text))
        if chosen:
            self.assertEqual(job.get("copies"), [2])
        else:
            # On its own paper, whatever the queue's default.
            media = "A4" if width_mm == 210 else f"Custom.{width_mm}x{height_mm}mm"
            self.assertEqual(job.get("media"), [media])
            self.assertEqual(self.print_dialogs(), [], "no print dialog")
        print(f"\n  {name}: {len(pdf)} bytes, {len(text)} page(s), all its lines as text", flush=True)
        self.assertTrue(window)
        self.finish()

    def choose_in_dialog(self, copies, pages):
        """Chooses copies and a page in Qt's print dialog, and prints: its
        options shown, the "Pages from" choice (at its place in the dialog's
        left column), then from the keyboard its two pages and the copies."""
        dialog = wait_for(self.print_dialogs, 30, what="the print dialog")[0]
        self.x_server.keys(dialog, "alt+o")
        self.x_server.click(dialog, 38, 244)
        for key in ("Tab", "ctrl+a", pages, "Tab", "ctrl+a", pages, "Tab", "Tab", "ctrl+a", copies, "Return"):
            self.x_server.keys(dialog, key)

    def test_a_print_under_way_when_the_program_ends_reaches_the_print_server(self):
        # Staff press Print, and the till is told to end at once (a log-off).
        self.server.routes["/"] = (HTML, (
            f"<!doctype html><title>Till</title><script>location.replace('https://{SAME_SITE_HOST}/print')"
            "</script>").encode(), {})
        self.server.routes["/print"] = (HTML, INVOICE.format().encode(), {})
        self.start(printers=("office",), default="office")
        dialog = wait_for(self.print_dialogs, 30, what="the print dialog")[0]
        self.x_server.keys(dialog, "Return")
        self.program.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.process.wait(30), 0, "\n".join(self.program.log_lines()))
        [(_, pdf)] = wait_for(self.print_server.jobs, 10, what="the job")
        self.assertEqual(len(pdf_text(pdf)), 2, "the whole invoice")

    def test_a_stopped_printer_holds_the_receipts_and_a_missing_or_refusing_one_is_named(self):
        cases = [  # the print server's queues, what is done to them, what the program says
            ("stopped", dict(printers=("receipts",), default="receipts", stopped=("receipts",)), None, None),
            ("missing", dict(printers=()), None, "Could not print: This computer has no default printer."),
            ("refusing jobs", dict(printers=("receipts",), default="receipts"), "cupsreject",
             "Could not print: "),
        ]
        for name, print_server, command, message in cases:
            with self.subTest(name):
                try:
                    self.queue_case(name, print_server, command, message)
                finally:
                    self.end_case()

    def queue_case(self, name, print_server, command, message):
        # Two receipts, one after the other, as the till moves on.
        page = RECEIPT_TEXT.format().replace("print();", "print(); setTimeout(() => print(), 500);")
        self.server.routes["/"] = (HTML, page.encode(), {})
        self.server.requests.clear()
        self.print_server = harness.PrintServer(**print_server)
        if command:
            self.print_server.command(command, "receipts")
        # The service manager's status names a stopped printer, for the till's IT.
        manager = harness.ServiceManager(self.home)
        self.addCleanup(manager.close)
        self.program = self.launch(extra_env={"CUPS_SERVER": self.print_server.socket,
                                              "NOTIFY_SOCKET": manager.path})
        window = self.program.window()[0]
        if name == "stopped":
            wait_for(lambda: len(self.print_server.jobs()) == 2, 30, what="both receipts at the server")
            self.assertIn("receipts-1", self.print_server.lpstat("-W", "not-completed", "-o"))
            wait_for(lambda: self.x_server.share_of_colour(window, NOTICE_COLOUR, top=34) > 0.005, 15,
                     what="the notice that the printer is stopped")
            manager.wait_for(lambda m: m.endswith('; printer "receipts" is stopped, its prints wait there'), 5,
                             "naming the stopped printer")
            self.print_server.command("cupsenable", "receipts")
            wait_for(lambda: "receipts-2" in self.print_server.lpstat("-W", "completed", "-o"), 30,
                     what="both receipts printed once the printer started")
            # The notice goes with its fault: the printer prints again.
            wait_for(lambda: self.x_server.share_of_colour(window, NOTICE_COLOUR, top=34) == 0, 15,
                     what="the notice to go once the printer started")
            self.assertEqual([line for line in self.program.log_lines() if "Could not print" in line], [])
        else:
            wait_for(lambda: any(message in line for line in self.program.log_lines()), 30,
                     what="the failure in the log")
            wait_for(lambda: self.x_server.share_of_colour(window, NOTICE_COLOUR, top=34) > 0.005, 15,
                     what="the notice")
            self.assertEqual(self.print_server.jobs(), [])
        # The till goes on and closes cleanly.
        self.finish()

    def test_a_pdf_shown_in_the_viewer_prints_as_it_is_and_an_attached_one_is_saved(self):
        # A receipt PDF in a window of its own, shown by the engine's viewer;
        # Ctrl+P there prints the document on its own paper, not the viewer.
        self.server.routes["/"] = (HTML, (
            "<!doctype html><title>Till</title><a id=saved href='/invoice.pdf'>invoice</a><script>"
            "addEventListener('keydown', e => { if (e.key == 'o') open('/receipt.pdf'); if (e.key == 's') saved.click(); });"
            "</script>").encode(), {})
        self.server.routes["/receipt.pdf"] = ("application/pdf", harness.pdf_document("R-1001"), {})
        self.server.routes["/invoice.pdf"] = ("application/pdf", harness.pdf_document("INVOICE"),
                                             {"Content-Disposition": "attachment; filename=invoice.pdf"})
        window = self.start(printers=("receipts",), default="receipts")
        wait_for(lambda: "/" in self.server.paths(), 20, what="the page")
        viewer = wait_for(lambda: [w for w in self.x_server.program_windows() if w != window] or
                          self.x_server.keys(window, "o"), 30, interval=1, what="the PDF's window")[0]
        wait_for(lambda: "/receipt.pdf" in self.server.paths(), 20, what="the PDF")
        # The viewer has drawn the page: the PDF's colour is on screen.
        wait_for(lambda: self.x_server.share_of_colour(viewer, (0x1F, 0x7A, 0x4D), top=0) > 0.05, 30,
                 what="the viewer to show the PDF")
        self.x_server.keys(viewer, "ctrl+p")
        wait_for(lambda: self.print_server.documents(), 60, what="the printed PDF")
        [(_, printed)] = self.print_server.documents()
        self.assertEqual(self.print_dialogs(), [])
        width, height = page_points(printed)
        self.assertAlmostEqual(width, 298, delta=2)
        self.assertAlmostEqual(height, 420, delta=2)
        px_width, px_height, dark = dark_pixels(printed)
        # The document's own fill, edge to edge: no toolbar, no thumbnails.
        for x, y in ((5, 5), (px_width - 5, 5), (px_width // 2, px_height // 2), (5, px_height - 5)):
            self.assertTrue(dark(x, y), f"({x}, {y}) is not the document's fill")

        # A PDF that cannot be fetched again (a one-time address) is
        # reported, not printed as the viewer.
        self.server.routes.pop("/receipt.pdf")
        self.x_server.keys(viewer, "ctrl+p")
        failed = "Could not print: The PDF could not be read again for printing."
        wait_for(lambda: any(failed in line for line in self.program.log_lines()), 30, what="the failure reported")
        self.assertEqual(len(self.print_server.documents()), 1)

        self.x_server.keys(window, "s")
        saved = os.path.join(self.home, "Downloads", "invoice.pdf")
        wait_for(lambda: os.path.exists(saved), 30, what="the attached PDF saved")
        self.finish()

    def test_an_untrusted_frame_prints_nothing(self):
        # Printing is the shop's: a frame of another site that asks gets no
        # print and no dialog (which, asked in a loop, would hold the till),
        # nor does a frame of the shop's own inside one. Older engines report
        # a frame's print as the page's own, without saying which frame: in a
        # page with an untrusted frame in it, a print that no click of the
        # till's own asked for is refused then.
        prints_on_load = b"<!doctype html><script>addEventListener('load', () => print())</script>"
        cases = [  # what the page holds, and what must have been asked for before the print
            ("an untrusted frame", f"<iframe src='https://{OTHER_HOST}/ad'></iframe>",
             {"/ad": prints_on_load}, None),
            # The page moves on to a download, which leaves its frames; the
            # frame prints once that has been asked for.
            ("an untrusted frame, the page's next address a download",
             "<iframe src='https://{other}/late'></iframe>"
             "<script>addEventListener('message', () => location = '/report.csv')</script>".format(other=OTHER_HOST),
             {"/late": b"<!doctype html><script>addEventListener('load', () => {"
                       b" parent.postMessage('ready', '*'); setTimeout(() => print(), 2000); })</script>"},
             "/report.csv"),
            ("the till's own frame inside an untrusted one", f"<iframe src='https://{OTHER_HOST}/wrap'></iframe>",
             {"/wrap": f"<!doctype html><iframe src='https://{harness.TEST_HOST}/inner'></iframe>".encode(),
              "/inner": prints_on_load}, None),
        ]
        for name, body, routes, asked_first in cases:
            with self.subTest(name):
                self.server.routes.clear()
                self.server.requests.clear()
                self.server.routes.update({path: (HTML, content, {}) for path, content in routes.items()})
                self.server.routes["/"] = (HTML, f"<!doctype html><title>Till</title>{body}".encode(), {})
                self.server.routes["/report.csv"] = (
                    "text/csv", b"a,b\n", {"Content-Disposition": "attachment; filename=report.csv"})
                self.start(printers=("receipts",), default="receipts")
                wait_for(lambda: any("Refused to print for" in line for line in self.program.log_lines()), 30,
                         what="the print refused")
                if asked_first:
                    self.assertIn(asked_first, self.server.paths())
                time.sleep(1)
                self.assertEqual(self.print_dialogs(), [])
                self.assertEqual(self.print_server.documents(), [])
                self.finish()
                self.print_server.close()
                self.print_server = None


if __name__ == "__main__":
    programtest.main(__doc__)
