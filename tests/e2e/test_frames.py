"""What a frame of another site (an advertisement, a widget) can do to the
till in the built ostrivan program: it runs in a process of its own, moves
the till's page only after a click in it, reaches nothing past the till
after one, and cannot hold the till with its dialogs. Real engine, own X
server, the hosts served over HTTPS on loopback; what goes to the desktop is
recorded by an xdg-open of the test's own, the clipboard read with xclip.

Usage: test_frames.py PATH_TO_OSTRIVAN [unittest options]"""

import glob
import os
import subprocess
import time

import programtest
from harness import OTHER_HOST, PAGE_COLOUR, TEST_HOST, wait_for

HTML = "text/html"
DIALOG = f"^An embedded page at https://{OTHER_HOST} says"


def page(title, script="", body=""):
    return (f"<!doctype html><title>{title}</title><body style='margin:0'>{body}"
            f"<script>{script}</script>").encode()


def shop_beacon(what):
    return f"fetch('https://{TEST_HOST}/beacon/{what}', {{mode: 'no-cors'}});"


# The till's page: its colour, a heartbeat every 200 ms, and the frame.
TILL = page("Till", script="let n = 0; setInterval(() => fetch('/beacon/tick/' + n++), 200);", body=(
    "<div style='position:fixed;inset:0;background:#1f7a4d'></div>"
    f"<iframe style='position:fixed;left:0;top:0;width:600px;height:400px;border:0' src='https://{OTHER_HOST}/frame'>"
    "</iframe>"))
FRAME_BUTTON = "<button id=b style='position:fixed;inset:0'>x</button>"


class FramesTest(programtest.ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.server.routes["/"] = (HTML, TILL, {})
        self.server.routes["/moved"] = (HTML, page("Moved", script="fetch('/beacon/moved')"), {})
        self.server.routes["/receipt"] = (HTML, page("Receipt", script="fetch('/beacon/receipt')"), {})
        self.server.routes["/report.csv"] = ("text/csv", b"sale,1\n",
                                             {"Content-Disposition": "attachment; filename=report.csv"})
        def answer(host, path):
            if path.startswith("POST "):
                return 200, {}, page("Paid")
            if path == "/late.csv":
                # A report the shop's server takes a while to make.
                time.sleep(1)
                return 200, {"Content-Type": "text/csv", "Content-Disposition": "attachment; filename=late.csv"}, \
                    b"sale,2\n"
            return None
        self.server.handler = answer
        self.addCleanup(setattr, self.server, "handler", None)

    def start(self, frame_script="", frame_body=FRAME_BUTTON, **options):
        self.server.routes["/frame"] = (HTML, page("Frame", script=frame_script, body=frame_body), {})
        self.program = self.launch(**options)
        window = self.program.window()[0]
        wait_for(lambda: "/frame" in self.server.paths() and self.shown(window), 30, what="the till and its frame")
        return window

    def shown(self, window):
        """The till's page, beside its frame."""
        return self.x_server.share_of_colour(window, PAGE_COLOUR) > 0.5

    def ticks(self):
        return len(self.beacons("/beacon/tick/"))

    def finish(self):
        self.assertEqual(self.program.close(), 0, "\n".join(self.program.log_lines()))

    def test_a_frames_busy_script_does_not_stop_the_tills_page(self):
        window = self.start("setTimeout(() => { const end = Date.now() + 4000; while (Date.now() < end) {} "
                            + shop_beacon("spun") + " }, 1000);")
        before = self.ticks()
        wait_for(lambda: "/beacon/spun" in self.server.paths(), 30, what="the frame's spin")
        during = self.ticks() - before
        print(f"\n  the till's page ticked {during} times while its frame spun for 4 s"
              f" ({len(self.program.renderer_pids())} renderers)", flush=True)
        # Every 200 ms: some 20 in the frame's 4 s, and none with one process.
        self.assertGreater(during, 10)
        self.assertGreaterEqual(len(self.program.renderer_pids()), 2, "the frame in a process of its own")
        self.assertTrue(self.shown(window))
        self.finish()

    def test_a_frame_moves_the_tills_page_only_after_a_click_in_it(self):
        form = (f"<form id=f method=post target=_top action='https://{TEST_HOST}/pay'>"
                "<input type=hidden name=amount value=42.00></form>")
        window = self.start(
            f"setTimeout(() => {{ top.location = 'https://{TEST_HOST}/moved'; }}, 500);"
            "setTimeout(() => f.submit(), 1000);"
            f"setTimeout(() => {{ {shop_beacon('tried')} b.onclick = () => {{ top.location = 'https://{TEST_HOST}/moved'; }}; }}, 1500);",
            frame_body=form + FRAME_BUTTON, extra_env={"QT_LOGGING_RULES": "ostrivan.page.info=true"})
        wait_for(lambda: "/beacon/tried" in self.server.paths(), 30, what="the frame's tries")
        ticks = self.ticks()
        wait_for(lambda: self.ticks() >= ticks + 5, 10, what="the till's page going on")
        self.assertNotIn("/moved", self.server.paths(), "no move without a click")
        self.assertNotIn("POST /pay", self.server.paths(), "no form into the till's page without a click")
        # One line for both: the same refusal again within the minute is counted.
        refused = [line for line in self.program.log_lines() if "Refused to move the page" in line]
        self.assertEqual(len(refused), 1, "\n".join(self.program.log_lines()))
        # A click in the frame: it may move the page to the till's own site.
        wait_for(lambda: "/beacon/moved" in self.server.paths() or self.x_server.click(window, 300, 200), 30,
                 what="the move after a click")
        self.finish()

    def test_a_frame_reaches_nothing_past_the_till_after_a_click(self):
        # Each click in the frame makes its next try; each tells the shop's
        # server once it has tried.
        tries = [
            ("window, noopener", f"window.open('https://{TEST_HOST}/receipt', '_blank', 'noopener')"),
            ("link to a window", f"a.href = 'https://{TEST_HOST}/receipt'; a.click()"),
            ("form to a window", "f.submit()"),
            ("download, the frame's own", f"location.href = 'https://{TEST_HOST}/report.csv'"),
            ("download, a frame of the frame's",
             f"document.body.append(Object.assign(document.createElement('iframe'), "
             f"{{src: 'https://{TEST_HOST}/report.csv'}}))"),
            ("download, the till's page moved", f"top.location = 'https://{TEST_HOST}/report.csv'"),
            ("download answered late, past many frames",
             f"document.body.append(Object.assign(document.createElement('iframe'), {{src: 'https://{TEST_HOST}/late.csv'}}));"
             "for (let i = 0; i < 100; ++i) document.body.append(Object.assign(document.createElement('iframe'), "
             f"{{src: 'https://{OTHER_HOST}/x' + i}}))"),
            ("empty window nobody holds", "window.open('about:blank', '_blank', 'noopener')"),
            ("file chooser", "file.click()"),
            ("clipboard", "code.select(); document.execCommand('copy')"),
            ("phone number", "location.href = 'tel:+380441234567'"),
            ("mail", "window.open('mailto:till@shop.test')"),
            ("outside address, a window", "window.open('https://outside.test/')"),
            ("outside address, the till's page", "top.location = 'https://outside.test/'"),
            # Last: the frame opens its document anew, which takes every
            # listener of its window away, and copies on the next click.
            ("clipboard, the document opened anew",
             "document.open(); document.write(\"<input id=c value='IBAN UA00 1111'>"
             "<button style='position:fixed;inset:0' onclick='c.select(); document.execCommand(\\\"copy\\\")'>x</button>\");"
             "document.close()"),
        ]
        frame = page("Frame", body=(
            "<a id=a target=_blank></a><input id=file type=file><input id=code value='IBAN UA00 0000'>"
            f"<form id=f method=post target=_blank action='https://{TEST_HOST}/pay'>"
            "<input type=hidden name=amount value=42.00></form>" + FRAME_BUTTON), script=(
            "const tries = [" + ", ".join(f"() => {{ {act} }}" for _, act in tries) + "];"
            "let n = 0; b.onclick = () => { const i = n++; tries[i]();"
            f" fetch('https://{TEST_HOST}/beacon/tried/' + i, {{mode: 'no-cors'}}); }};"))
        self.server.routes["/frame"] = (HTML, frame, {})
        self.program = self.launch(extra_env={"QT_LOGGING_RULES": "ostrivan.page.info=true"})
        window = self.program.window()[0]
        wait_for(lambda: "/frame" in self.server.paths() and self.shown(window), 30, what="the till and its frame")
        clipboard = lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                                           env={"DISPLAY": self.x_server.name}, text=True, timeout=10).stdout
        owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-loops", "0"], stdin=subprocess.PIPE,
                                 env={"DISPLAY": self.x_server.name}, text=True)
        owner.communicate("the till's own", timeout=10)
        wait_for(lambda: clipboard() == "the till's own", 10, what="the desktop's clipboard")
        for i, (name, _) in enumerate(tries):
            with self.subTest(name):
                # The engine drops a click that comes too soon after the load.
                wait_for(lambda: f"/beacon/tried/{i}" in self.server.paths() or self.x_server.click(window, 300, 300),
                         30, what=f"the frame's try: {name}")
                time.sleep(0.5)
                self.assertEqual(self.x_server.program_windows(), [window], "no window of the frame's")
        # The document opened anew copies on a click.
        self.x_server.click(window, 300, 300)
        time.sleep(1.5)
        self.assertEqual(self.program.desktop_opened(), [], "nothing handed to the desktop")
        self.assertEqual(glob.glob(os.path.join(self.home, "Downloads", "*")), [], "nothing saved")
        for path in ("/receipt", "POST /pay", "/moved"):
            self.assertNotIn(path, self.server.paths())
        self.assertEqual(clipboard(), "the till's own", "the clipboard as it was")
        self.assertTrue(self.shown(window), "the till's page stays")
        self.finish()

    def test_a_frames_endless_dialogs_do_not_hold_the_till(self):
        window = self.start("setTimeout(() => { for (;;) alert('Congratulations!'); }, 500);")
        buttons = self.buttons(window)
        dialogs = lambda: self.x_server.windows(None, pattern=DIALOG)
        loads = lambda: self.server.paths().count("/frame")
        # The top bar, then F5, reload the page while a dialog is up.
        for name, reload in (("top bar", lambda: self.x_server.click(window, *buttons["reload"])),
                             ("F5", lambda: self.x_server.keys(window, "F5"))):
            with self.subTest(name):
                before = loads()
                wait_for(dialogs, 30, what="the frame's dialog")
                reload()
                wait_for(lambda: loads() > before, 30, what="the page reloaded")
        # From its second dialog in a row, staff can stop the frame's dialogs.
        self.x_server.keys(wait_for(dialogs, 30, what="the frame's dialog")[0], "Return")
        self.x_server.keys(wait_for(dialogs, 30, what="the frame's next dialog")[0], "alt+p", "Return")
        time.sleep(1.5)
        self.assertEqual(dialogs(), [], "no more dialogs")
        ticks = self.ticks()
        wait_for(lambda: self.ticks() >= ticks + 5, 10, what="the till's page going on")
        # The page reloads still; the frame's renderer spins in its loop, as in
        # Chrome, and holds only the frame.
        pages = self.server.paths().count("/")
        self.x_server.click(window, *buttons["reload"])
        wait_for(lambda: self.server.paths().count("/") > pages, 30, what="the page reloaded")
        self.finish()
        # The window closes while a dialog is up.
        self.program = self.launch()
        window = self.program.window()[0]
        wait_for(dialogs, 30, what="the frame's dialog")
        self.finish()

if __name__ == "__main__":
    programtest.main(__doc__)
