"""The Web Printing API (window.printing) against a CUPS server of the test's
own: an office queue described by its driver (papers, sides, colour), a
stopped kitchen queue out of paper, and raw queues for receipts and labels
whose devices keep the bytes they are sent. The shop's page lists the
queues, reads their state, submits PDF and raw jobs and follows them; the
test stops and starts the queues and ends the program mid-job.

Usage: test_webprinting.py PATH_TO_OSTRIVAN [unittest options]"""

import hashlib
import json
import signal
import urllib.parse

import harness
import programtest
from harness import OTHER_HOST, SAME_SITE_HOST, TEST_HOST, wait_for

HTML = "text/html"
# An ESC/POS drawer kick (ESC p, drawer 0, 50 ms on, 500 ms off), and a ZPL
# label.
DRAWER_KICK = bytes([0x1B, 0x70, 0x00, 0x19, 0xFA])
RECEIPT = b"\x1b@Ostrivan bakery\nRye bread 3.20\nTotal 3.20\n\x1dV\x00"
LABEL = b"^XA^FO50,50^A0N,40,40^FDRye bread 3.20^FS^BY2^FO50,110^BCN,80,Y,N,N^FD4006381333931^FS^XZ"
# A4 and an 80 x 200 mm receipt in hundredths of a millimetre.
A4 = {"xDimension": 21000, "yDimension": 29700}
# An invoice of 20 MB, which takes a moment to hand over.
LARGE_PDF = harness.pdf_document("INVOICE 8", padding=20_000_000)

# What every page has: a report to the test, as the page's own JSON.
COMMON = """<script>
const report = (what, value) =>
    fetch('/beacon/printing/' + what + '/' + encodeURIComponent(JSON.stringify(value === undefined ? null : value)));
const errorOf = async promise => { try { await promise; return 'resolved'; } catch (e) { return e.name; } };
const bytes = list => new Blob([new Uint8Array(list)], { type: 'application/vnd.cups-raw' });
// A job's states as its events tell them, until its last one.
const follow = job => new Promise(resolve => {
    const states = [job.attributes().jobState];
    job.onjobstatechange = () => {
        const attributes = job.attributes();
        states.push(attributes.jobState);
        if (['completed', 'canceled', 'aborted'].includes(attributes.jobState))
            resolve({ states, attributes });
    };
});
const until = state => job => new Promise(resolve => {
    const check = () => { if (job.attributes().jobState === state) resolve(job.attributes()); };
    job.addEventListener('jobstatechange', check);
    check();
});
const pdf = fetch('/a6.pdf').then(answer => answer.blob());
</script>"""

FRAME = """<!doctype html><script>
fetch('/beacon/printing/frame/' + encodeURIComponent(JSON.stringify([self.origin, typeof window.printing, typeof qt])));
</script>"""

# The shop's page, step by step: what the API gives, what it refuses, and the
# jobs it follows; it waits for the test at "waiting".
TILL = """<!doctype html><title>Till</title>
<button id=go style="position: fixed; inset: 0; opacity: 0"></button>
<iframe src='https://OTHER/framed'></iframe><iframe src='/framed'></iframe>
COMMON<script>
let go = null, waitingFor = null;
const step = what => new Promise(resolve => { go = resolve; waitingFor = what; report('waiting', what); });
addEventListener('load', async () => {
    report('types', [typeof window.printing, window.printing instanceof WebPrintingManager,
        typeof WebPrinter, typeof WebPrintJob]);
    const printers = await printing.getPrinters();
    report('printers', printers.map(printer => printer.cachedAttributes()));
    const queue = Object.fromEntries(printers.map(printer => [printer.cachedAttributes().printerName, printer]));
    report('kitchen', await queue.kitchen.fetchAttributes());
    report('office', await queue.office.fetchAttributes());
    report('cached', queue.office.cachedAttributes().sidesSupported);

    // A PDF with copies and paper, followed to its end.
    const document = await pdf;
    const invoice = await queue.office.submitPrintJob('Invoice 7', document, { copies: 2, mediaCol: { mediaSize: A4 },
        sides: 'two-sided-long-edge', printColorMode: 'monochrome' });
    report('invoice', Object.assign(await follow(invoice), { jobPages: invoice.attributes().jobPages }));

    // Raw bytes: a receipt and its drawer kick to one queue, a label to another.
    const raw = await Promise.all([
        queue.receipts.submitPrintJob('Receipt 1', bytes(RECEIPT)).then(follow),
        queue.receipts.submitPrintJob('Drawer', { data: bytes(DRAWER) }).then(follow),
        queue.labels.printJob('Label', { data: bytes(LABEL) }, {}).then(follow),
    ]);
    report('raw', raw.map(result => result.attributes.jobState));

    // What the queues cannot take.
    const refused = {
        'not a PDF': await errorOf(queue.office.submitPrintJob('Text', new Blob(['Total 3.20'], { type: 'text/plain' }))),
        'a PDF in name only': await errorOf(queue.office.submitPrintJob('Fake', new Blob(['%PDF-1.4 nothing'], { type: 'application/pdf' }))),
        'sides on a raw queue': await errorOf(queue.labels.submitPrintJob('Sides', bytes(LABEL), { sides: 'one-sided' })),
        'too many copies': await errorOf(queue.office.submitPrintJob('Copies', document, { copies: 10000 })),
        'a paper the queue has not': await errorOf(queue.office.submitPrintJob('Paper', document, { mediaCol: { mediaSize: { xDimension: 5000, yDimension: 5000 } } })),
        'a tray the queue has not': await errorOf(queue.office.submitPrintJob('Tray', document, { mediaSource: 'tray-9' })),
        'no such sides': await errorOf(queue.office.submitPrintJob('Sides', document, { sides: 'both' })),
        'no copies': await errorOf(queue.office.submitPrintJob('Copies', document, { copies: 0 })),
    };
    report('refused', refused);

    // The stopped kitchen holds its orders: one cancelled, one printed once
    // the queue starts again.
    const order = await queue.kitchen.submitPrintJob('Order 12', bytes(RECEIPT));
    const printed = follow(order);
    report('held', await until('pending')(order));
    const mistake = await queue.kitchen.submitPrintJob('Order 13', bytes(RECEIPT));
    const cancelled = follow(mistake);
    await until('pending')(mistake);
    mistake.cancel();
    report('cancelled', await cancelled);
    report('printed', await printed);

    // An order held when the page moves on: it prints, and its events end
    // with this document.
    await step('stop the kitchen');
    // The label printer's queue refuses jobs meanwhile: not reached.
    report('not-taken', await errorOf(queue.labels.submitPrintJob('Label', bytes(LABEL))));
    const left = await queue.kitchen.submitPrintJob('Order 14', bytes(RECEIPT));
    report('left', await until('pending')(left));
    await step('open a popup');
    location.href = 'https://SAME_SITE/next';
});
document.getElementById('go').onclick = () => {
    if (!go)
        return;
    const next = go;
    go = null;
    report('clicked', waitingFor);
    if (waitingFor === 'open a popup')
        window.open('https://SAME_SITE/popup', 'popup', 'width=400,height=300');
    next();
};
</script>""".replace("COMMON", COMMON).replace("OTHER", OTHER_HOST).replace("SAME_SITE", SAME_SITE_HOST) \
    .replace("RECEIPT", json.dumps(list(RECEIPT))).replace("DRAWER", json.dumps(list(DRAWER_KICK))) \
    .replace("LABEL", json.dumps(list(LABEL))).replace("A4", json.dumps(A4))

# A top document of the shop's other host, which holds none of the till's
# powers: no window.printing, and the program refuses it whatever it calls
# on the channel itself.
NO_POWERS = """<!doctype html><title>Next</title><script>
const report = (what, value) =>
    fetch('/beacon/printing/' + what + '/' + encodeURIComponent(JSON.stringify(value)));
report('WHERE', [typeof window.printing, typeof qt]);
const transport = qt.webChannelTransport;
transport.onmessage = message => {
    const data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
    if (data.type !== 10 || data.id !== 'mine')
        return;
    const methods = Object.fromEntries(data.data.printing.methods);
    const invoke = (method, id, args) =>
        transport.send(JSON.stringify({ type: 6, object: 'printing', method: methods[method], args, id }));
    invoke('getPrinters', 1, [1]);
    invoke('submitPrintJob', 2, [2, 1, 'Forged', 'application/vnd.cups-raw', btoa('FORGED'), {}]);
    report('WHERE-sent', true);
    if ('WHERE' === 'next')
        setTimeout(() => location.href = 'https://TEST/last', 500);
};
transport.send(JSON.stringify({ type: 3, id: 'mine' }));
</script>""".replace("TEST", TEST_HOST)

# The shop's page that is printing when the program is told to end.
LAST = """<!doctype html><title>Last</title>COMMON<script>
addEventListener('load', async () => {
    const [office] = (await printing.getPrinters()).filter(p => p.cachedAttributes().printerName === 'office');
    office.submitPrintJob('Invoice 8', await (await fetch('/large.pdf')).blob());
});
</script>""".replace("COMMON", COMMON)


class WebPrintingTest(programtest.ProgramTestCase):
    quiet_engine = True

    def reports(self, what):
        prefix = f"/beacon/printing/{what}/"
        return [json.loads(urllib.parse.unquote(path[len(prefix):])) for path in self.server.paths()
                if path.startswith(prefix)]

    def report(self, what, timeout=30):
        return wait_for(lambda: self.reports(what), timeout, what=f"the page's report {what!r}")[-1]

    def waiting(self, step):
        wait_for(lambda: step in self.reports("waiting"), 30, what=f"the page to wait for {step!r}")

    def test_the_shops_page_lists_reads_submits_and_follows_and_nothing_else_reaches_the_printers(self):
        print_server = harness.PrintServer(
            printers=("office", "kitchen", "receipts", "labels"), default="office", described=("office",),
            stopped=("kitchen",), kept=("kitchen", "receipts", "labels"),
            reasons={"kitchen": ("paused", "media-empty-error")}, messages={"kitchen": "Out of paper"})
        self.addCleanup(print_server.close)
        self.server.routes.update({
            "/": (HTML, TILL.encode(), {}),
            "/framed": (HTML, FRAME.encode(), {}),
            "/next": (HTML, NO_POWERS.replace("WHERE", "next").encode(), {}),
            "/popup": (HTML, NO_POWERS.replace("WHERE", "popup").encode(), {}),
            "/last": (HTML, LAST.encode(), {}),
            "/a6.pdf": ("application/pdf", harness.pdf_document("INVOICE 7"), {}),
            "/large.pdf": ("application/pdf", LARGE_PDF, {}),
        })
        program = self.launch(extra_env={"CUPS_SERVER": print_server.socket,
                                         "QT_LOGGING_RULES": "ostrivan.print.debug=true;ostrivan.print.info=true"})
        window = program.window()[0]

        # Only the shop's top document has window.printing.
        self.assertEqual(self.report("types"), ["object", True, "function", "function"])
        wait_for(lambda: len(self.reports("frame")) == 2, 30, what="both frames' reports")
        self.assertEqual(sorted(self.reports("frame")),
                         [[f"https://{OTHER_HOST}", "undefined", "undefined"],
                          [f"https://{TEST_HOST}", "undefined", "undefined"]])

        # The till's queues, with their ids as the draft derives them.
        printers = self.report("printers")
        self.assertEqual(sorted(p["printerName"] for p in printers), ["kitchen", "labels", "office", "receipts"])
        for printer in printers:
            self.assertEqual(printer["printerId"], hashlib.sha256(printer["printerName"].encode()).hexdigest())
        kitchen = self.report("kitchen")
        self.assertEqual(kitchen["printerState"], "stopped")
        self.assertEqual(kitchen["printerStateReasons"], ["paused", "media-empty"])
        self.assertEqual(kitchen["printerStateMessage"], "Out of paper")
        self.assertIn("application/vnd.cups-raw", kitchen["documentFormatSupported"])
        office = self.report("office")
        self.assertEqual(office["printerState"], "idle")
        self.assertEqual(office["copiesSupported"], {"from": 1, "to": 9999})
        self.assertEqual(office["sidesSupported"], ["one-sided", "two-sided-long-edge", "two-sided-short-edge"])
        self.assertEqual(office["printColorModeSupported"], ["monochrome", "color"])
        self.assertEqual(office["documentFormatSupported"], ["application/pdf", "application/vnd.cups-raw"])
        self.assertIn({"mediaSizeName": "iso_a4_210x297mm", "mediaSize": {"xDimension": 20990, "yDimension": 29704}},
                      office["mediaColDatabase"])
        self.assertEqual(office["mediaSourceSupported"], ["auto", "tray-1"])
        self.assertEqual([r["crossFeedDirectionResolution"] for r in office["printerResolutionSupported"]], [300, 600])
        self.assertEqual(self.report("cached"), office["sidesSupported"], "cachedAttributes() keeps what was fetched")

        # The PDF at the server with the IPP attributes asked for, its
        # states followed to completed.
        invoice = self.report("invoice")
        self.assertEqual(invoice["states"][0], "preliminary")
        self.assertEqual(invoice["states"][-1], "completed")
        self.assertEqual(invoice["jobPages"], 1)
        [(job, document)] = [(job, data) for job, data in print_server.jobs() if job["job-name"] == ["Invoice 7"]]
        self.assertEqual(document, harness.pdf_document("INVOICE 7"))
        self.assertEqual(job["copies"], [2])
        self.assertEqual(job["media-col"], [{"media-size": [{"x-dimension": [21000], "y-dimension": [29700]}]}])
        self.assertEqual(job["sides"], ["two-sided-long-edge"])
        self.assertEqual(job["print-color-mode"], ["monochrome"])
        self.assertEqual(job["document-format"], ["application/pdf"])

        # Raw bytes reach the devices byte for byte.
        self.assertEqual(self.report("raw"), ["completed"] * 3)
        self.assertEqual(print_server.received("receipts"), [RECEIPT, DRAWER_KICK])
        self.assertEqual(print_server.received("labels"), [LABEL])

        self.assertEqual(self.report("refused"), {
            "not a PDF": "DataError", "a PDF in name only": "DataError", "sides on a raw queue": "DataError",
            "too many copies": "DataError", "a paper the queue has not": "DataError",
            "a tray the queue has not": "DataError", "no such sides": "TypeError", "no copies": "TypeError",
        })

        # The stopped queue holds the orders: pending, with the queue's
        # reason, until it starts again.
        self.assertEqual(self.report("held")["jobStateReasons"], ["printer-stopped"])
        self.assertEqual(self.report("cancelled")["states"][-1], "canceled")
        print_server.command("cupsenable", "kitchen")
        self.assertEqual(self.report("printed")["states"][-1], "completed")
        self.assertEqual(print_server.received("kitchen"), [RECEIPT], "the cancelled order never printed")

        # An order held while the page moves on to a top document of the
        # shop's other host, and opens a popup of it: neither has
        # window.printing, and what they call on the channel is refused.
        self.waiting("stop the kitchen")
        print_server.command("cupsdisable", "kitchen")
        print_server.command("cupsreject", "labels")
        self.click(window, "stop the kitchen")
        self.assertEqual(self.report("not-taken"), "NetworkError")
        self.assertEqual(self.report("left")["jobState"], "pending")
        self.click(window, "open a popup")
        self.assertEqual(self.report("next"), ["undefined", "object"])
        self.assertEqual(self.report("popup"), ["undefined", "object"])
        self.report("next-sent")
        self.report("popup-sent")
        wait_for(lambda: len(self.refusals(program)) >= 4, 30, what="the forged calls refused")
        self.assertTrue(any("No longer following 1 print job(s)" in line for line in program.log_lines()))
        print_server.command("cupsenable", "kitchen")
        wait_for(lambda: len(print_server.received("kitchen")) == 2, 30, what="the order held at the move printed")

        # The program is told to end while a large invoice is on its way:
        # it reaches the print server whole first.
        wait_for(lambda: any("A page submits Invoice 8" in line for line in program.log_lines()), 30,
                 what="the invoice submitted")
        program.process.send_signal(signal.SIGTERM)
        self.assertFalse(any("office has Invoice 8" in line for line in program.log_lines()),
                         "the invoice was at the server before the program was told to end")
        self.assertEqual(program.process.wait(30), 0, "\n".join(program.log_lines()))
        [document] = [data for job, data in print_server.jobs() if job["job-name"] == ["Invoice 8"]]
        self.assertEqual(document, LARGE_PDF)
        self.assertEqual([line for line in program.log_lines() if "did not reach" in line], [])
        self.assertEqual(len([line for line in program.log_lines() if "Could not print" in line]), 1,
                         "only the label the queue did not take")

    def refusals(self, program):
        return [line for line in program.log_lines() if "to a document without the till's powers" in line]

    def click(self, window, step):
        """Clicks the page until it has gone on from step."""
        self.waiting(step)
        seen = len(self.reports("clicked"))
        for _ in range(10):
            self.x_server.click(window, 300, 300)
            try:
                wait_for(lambda: len(self.reports("clicked")) > seen, 3, what="the page's click")
                return
            except AssertionError:
                pass
        self.fail("the page never saw a click")


if __name__ == "__main__":
    programtest.main(__doc__)
