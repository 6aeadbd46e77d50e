"""The built ostrivan program never sends a form (a payment) twice without
staff's word, whatever shows its answer again: staff's reloads ask, and the
program's own (a crashed or hung page brought back) go to a page staff can
work from. Real engine, own X server, the shop's pages over HTTPS on
loopback; the server counts the forms it receives.

Usage: test_forms.py PATH_TO_OSTRIVAN [unittest options]"""

import os
import signal
import time

import programtest
from harness import NOTICE_COLOUR, PAGE_COLOUR, SECOND_PAGE_COLOUR, wait_for

HTML = "text/html"
QUESTION = "Confirm Form Resubmission"


def page(title, script="", body=""):
    return (f"<!doctype html><title>{title}</title><body style='margin:0'>{body}"
            f"<script>{script}</script>").encode()


# The till's sale: one big Pay button. The answer to the payment fills the
# window in another colour: its top strip starts the next sale, its left half
# reloads it (as a page's own "refresh" does), its right half hangs it.
SALE = page("Sale", script="fetch('/beacon/printing/' + typeof printing);", body=(
    "<form method=post action='/pay'><input type=hidden name=amount value=42.00>"
    "<button style='display:block;width:100vw;height:100vh;border:0;background:#1f7a4d'>Pay</button></form>"))
PAID = page("Paid", script="fetch('/beacon/paid');", body=(
    "<div style='position:fixed;inset:0;background:#2a4f9c'>"
    "<a href='/' style='position:absolute;left:0;top:0;width:100%;height:100px'></a>"
    "<div style='position:absolute;left:0;top:100px;width:50%;bottom:0' onclick='location.reload()'></div>"
    "<div style='position:absolute;right:0;top:100px;width:50%;bottom:0' onclick='for (;;) {}'></div></div>"))

NEXT_SALE, LEFT, RIGHT = (640, 34 + 50), (320, 500), (960, 500)


class FormsTest(programtest.ProgramTestCase):
    quiet_engine = True

    def setUp(self):
        super().setUp()
        self.server.routes["/"] = (HTML, SALE, {})
        self.server.handler = lambda host, path: (200, {}, PAID) if path == "POST /pay" else None
        self.addCleanup(setattr, self.server, "handler", None)

    def payments(self):
        return self.server.paths().count("POST /pay")

    def question(self):
        return self.x_server.windows(None, pattern=f"^{QUESTION}")

    def notice_shown(self, window):
        return self.x_server.share_of_colour(window, NOTICE_COLOUR, top=34) > 0.005

    def pay(self, window):
        """A new sale, paid once."""
        self.server.requests.clear()
        wait_for(lambda: self.painted(window), 30, what="the sale")
        # The engine drops a click that comes too soon after the load.
        wait_for(lambda: self.payments() or self.x_server.click(window, *LEFT), 30, what="the payment")
        wait_for(lambda: self.painted(window, SECOND_PAGE_COLOUR) and "/beacon/paid" in self.server.paths(), 30,
                 what="the payment's answer")

    def answer(self, keys):
        dialog = wait_for(self.question, 20, what="the question before the form is sent again")[0]
        self.x_server.keys(dialog, keys)
        wait_for(lambda: not self.question(), 10, what="the question to close")

    def test_reloads_of_a_payments_answer_send_it_again_only_when_staff_say_so(self):
        program = self.launch(extra_env={"QT_LOGGING_RULES": "ostrivan.page.warning=true"})
        window = program.window()[0]
        buttons = self.buttons(window)
        # Each way staff show the answer again, and how they answer the
        # question that comes: the payments the server then has had, and
        # how staff get to the next sale.
        cases = [
            ("F5, cancelled", ["F5"], "Return", 1),
            ("Ctrl+R, cancelled", ["ctrl+r"], "Escape", 1),
            ("the top bar's reload, continued", [buttons["reload"]], "alt+o", 2),
            ("the page's own reload, cancelled", [LEFT], "Return", 1),
            # Each step of history taken before the next key, as staff see
            # it: back shows the sale; forward leaves it, for the answer from
            # the engine's cache of pages or, when the engine has not kept
            # it, the engine's page that says so.
            ("back, forward, then F5, cancelled", [("alt+Left", True), ("alt+Right", False), "F5"], "Return", 1),
        ]
        for name, acts, keys, sent in cases:
            with self.subTest(name):
                self.pay(window)
                for act in acts:
                    if isinstance(act, str):
                        self.x_server.keys(window, act)
                    elif isinstance(act[0], str):
                        key, sale = act
                        self.x_server.keys(window, key)
                        wait_for(lambda: self.painted(window) == sale, 15, what=f"the page after {key}")
                    else:
                        self.x_server.click(window, *act)
                self.answer(keys)
                if sent == 2:
                    wait_for(lambda: self.server.paths().count("/beacon/paid") == 2, 15, what="the answer again")
                time.sleep(1)
                self.assertEqual(self.payments(), sent)
                self.assertEqual(self.question(), [], "asked once")
                if self.painted(window, SECOND_PAGE_COLOUR):
                    self.x_server.click(window, *NEXT_SALE)
                else:
                    self.x_server.keys(window, "alt+Left")

        # The program's own: the renderer ends, or hangs and staff reload it
        # from its notice; the till goes back to the sale, the form unsent.
        for name in ("crashed", "hung"):
            with self.subTest(name):
                self.pay(window)
                if name == "crashed":
                    for pid in wait_for(program.renderer_pids, 10, what="the renderer process"):
                        os.kill(pid, signal.SIGKILL)
                else:
                    self.x_server.click(window, *RIGHT)
                    wait_for(lambda: self.notice_shown(window), 30, what="the notice that the page is not responding")
                    width = self.x_server.display.create_resource_object("window", window).get_geometry().width
                    # The notice's Reload button, left of its Wait button and close button.
                    self.x_server.click(window, width - 164, 34 + 16)
                # The sale, below the notice that says why.
                wait_for(lambda: self.x_server.share_of_colour(window, PAGE_COLOUR) > 0.8, 30, what="the sale, back")
                self.assertEqual(self.payments(), 1)
                self.assertEqual(self.question(), [])
                wait_for(lambda: "instead of sending the form again" in "\n".join(program.log_lines()), 10,
                         what="the log's line")
                # The renderer that took the page's place runs the program's
                # scripts still (the engine gives it only the page's own, and
                # on a loaded machine sometimes after the document: then the
                # page is loaded once more).
                wait_for(lambda: self.beacons("/beacon/printing/")[-1:] == ["object"], 15,
                         what=f"the sale's report of window.printing, got {self.beacons('/beacon/printing/')}")
                self.assertLessEqual(len(self.beacons("/beacon/printing/")), 2)
                self.assertTrue(self.notice_shown(window), "a notice says why")
                lines = [line for line in program.log_lines() if "instead of sending the form again" in line]
                self.assertEqual(len(lines), 1 if name == "crashed" else 2)
        self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))


if __name__ == "__main__":
    programtest.main(__doc__)
