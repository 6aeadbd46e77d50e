"""The built ostrivan program through a shop's day with nobody minding it:
the page comes back by itself when the network or the shop's server does,
a form is never sent twice, and a page that hangs is named and recovered.
Real engine, own X server, the shop's pages over HTTPS on loopback.

Usage: test_unattended.py PATH_TO_OSTRIVAN PATH_TO_OSTRIVAN_BUILT_FULL_SCREEN [unittest options]"""

import os
import signal
import sys
import socket
import time

import harness
import programtest
from harness import NOTICE_COLOUR, PAGE_COLOUR, wait_for

HTML = "text/html"
DOWN_COLOUR = (0x7A, 0x1F, 0x4D)
QT_VERSION = tuple(int(part) for part in os.environ.get("OSTRIVAN_QT_VERSION", "6.4").split(".")[:2])


def page(title, script="", body=""):
    return (f"<!doctype html><title>{title}</title><body style='margin:0'>{body}"
            f"<script>{script}</script>").encode()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class UnattendedTest(programtest.ProgramTestCase):
    quiet_engine = True

    def notice_shown(self, window):
        return self.x_server.share_of_colour(window, NOTICE_COLOUR, top=34) > 0.005

    def test_start_page_comes_by_itself_once_the_site_answers(self):
        port = free_port()
        program = self.launch(port=port)
        window = program.window()[0]
        # The site is down at start: the till says it is trying again.
        wait_for(lambda: self.notice_shown(window), 30, what="the notice that it tries again")
        time.sleep(6)
        site = harness.ShopServer(self.certificates, port=port)
        self.extra_servers.append(site)
        up = time.monotonic()
        wait_for(lambda: "/beacon/load" in site.paths(), 30, what="the start page, by itself")
        shown_after = time.monotonic() - up
        print(f"\n  the start page loaded {shown_after:.1f} s after the site came up", flush=True)
        self.assertLess(shown_after, 15)
        wait_for(lambda: self.painted(window), 15, what="the page")
        self.assertFalse(self.notice_shown(window))
        self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))

    def test_unavailable_server_is_tried_again_when_it_asks(self):
        answers = iter([503, 503])

        def deploying(host, path):
            if path != "/":
                return None
            status = next(answers, 200)
            if status == 200:
                return None
            return status, {"Retry-After": "2"}, page("Down for a moment", body="<h1>Deploying</h1>")
        self.server.handler = deploying
        self.addCleanup(setattr, self.server, "handler", None)
        program = self.launch()
        window = program.window()[0]
        wait_for(lambda: "/beacon/load" in self.server.paths(), 30, what="the page, after two 503s")
        wait_for(lambda: self.painted(window), 15, what="the page")
        times = [at for path, at in self.server.request_times if path == "/"]
        gaps = [later - earlier for earlier, later in zip(times, times[1:])]
        print("\n  tries after a 503 with Retry-After: 2 came after " + ", ".join(f"{gap:.1f} s" for gap in gaps),
              flush=True)
        self.assertEqual(len(times), 3)
        # The engine shows Retry-After from Qt 6.6; before that, the schedule's 1 s and 2 s.
        expected = (2, 2) if QT_VERSION >= (6, 6) else (1, 2)
        for gap, wanted in zip(gaps, expected):
            self.assertGreater(gap, wanted - 0.3)
            self.assertLess(gap, wanted + 1.5)
        self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))

    def test_failed_form_is_sent_again_only_when_staff_say_so(self):
        # The payment's backend is down for a moment, and says to try again
        # at once; the form reaches it straight, or through the shop's
        # front server, which hands it on (307 keeps a POST a POST).
        answers = {
            "answered 503": {"POST /pay": (503, {"Retry-After": "0"}, page("Busy"))},
            "handed on by a 307, answered 503": {
                "POST /pay": (307, {"Location": "/backend/pay"}, b""),
                "POST /backend/pay": (503, {"Retry-After": "0"}, page("Busy"))},
        }
        self.server.routes["/"] = (HTML, page("Till", body=(
            "<form method=post action='/pay'><input name=amount value=42.00>"
            "<button id=b style='display:block;width:100vw;height:100vh;border:0;background:#1f7a4d'>Pay</button>"
            "</form>")), {})
        self.addCleanup(setattr, self.server, "handler", None)
        for route, answer in answers.items():
            with self.subTest(route):
                self.server.requests.clear()
                self.server.handler = lambda host, path, answer=answer: answer.get(path)
                backend = "POST /backend/pay" if "POST /backend/pay" in answer else "POST /pay"
                program = self.launch()
                try:
                    self.send_form_that_fails(program, backend)
                finally:
                    # A case that fails leaves no program to hold the next one's lock.
                    program.kill()

    def send_form_that_fails(self, program, backend):
        window = program.window()[0]
        wait_for(lambda: self.painted(window), 30, what="the page")
        self.x_server.click(window, 640, 400)
        wait_for(lambda: backend in self.server.paths(), 15, what="the form")
        wait_for(lambda: self.notice_shown(window), 15, what="the notice")
        # Well past the first tries of the schedule (1 s, 2 s).
        time.sleep(4)
        self.assertEqual(self.server.paths().count(backend), 1, "sent once")
        # Staff send it again from the notice: its button, left of the close button.
        width = self.x_server.display.create_resource_object("window", window).get_geometry().width
        self.x_server.click(window, width - 80, 34 + 16)
        wait_for(lambda: self.server.paths().count(backend) == 2, 15, what="the form sent again")
        self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))

    def test_hung_page_is_named_and_its_reload_recovers_it(self):
        self.server.routes["/"] = (HTML, page("Till", body=(
            "<button id=b style='display:block;width:100vw;height:100vh;border:0;background:#1f7a4d'>Hang</button>"),
            script="fetch('/beacon/up'); b.onclick = () => { for (;;) {} };"), {})
        # The service manager's status says it too, for the till's IT.
        manager = harness.ServiceManager(self.home)
        self.addCleanup(manager.close)
        program = self.launch(extra_env={"NOTIFY_SOCKET": manager.path})
        window = program.window()[0]
        wait_for(lambda: self.painted(window), 30, what="the page")
        self.x_server.click(window, 640, 400)
        hung = time.monotonic()
        wait_for(lambda: self.notice_shown(window), 25, what="the notice that the page is not responding")
        manager.wait_for(lambda m: m == "STATUS=Showing https://ostrivan.test; the page is not responding", 5,
                         "naming the hung page")
        named_after = time.monotonic() - hung
        print(f"\n  the hung page was named after {named_after:.1f} s", flush=True)
        self.assertLess(named_after, 20)
        # The notice's Reload button, left of its Wait button and close button.
        width = self.x_server.display.create_resource_object("window", window).get_geometry().width
        self.x_server.click(window, width - 164, 34 + 16)
        wait_for(lambda: self.beacons("/beacon/up") == ["", ""], 30, what="the page reloaded")
        wait_for(lambda: not self.notice_shown(window), 15, what="the notice to go")
        manager.wait_for(lambda m: m == "STATUS=Showing https://ostrivan.test", 5, "the page answering again")
        self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))

    def test_a_page_that_crashes_while_its_site_is_down_says_so_and_comes_back(self):
        # The shop's server is down for a moment (503) when the page's
        # renderer ends: the reload meets the 503, and the till says that it
        # tries again, with its countdown, over the server's own page.
        down = []
        self.server.handler = lambda host, path: (
            (503, {}, page("Down", body="<div style='height:100vh;background:#7a1f4d'>Down</div>"))
            if down and path == "/" else None)
        self.addCleanup(setattr, self.server, "handler", None)
        program = self.launch()
        window = program.window()[0]
        wait_for(lambda: self.painted(window), 30, what="the page")
        down.append(True)
        for pid in wait_for(program.renderer_pids, 10, what="the renderer process"):
            os.kill(pid, signal.SIGKILL)
        wait_for(lambda: self.server.paths().count("/") >= 2, 30, what="the page reloaded")
        wait_for(lambda: self.notice_shown(window) and self.painted(window, DOWN_COLOUR), 30,
                 what="the retry notice over the server's page")
        down.clear()
        wait_for(lambda: self.painted(window), 30, what="the page back by itself")
        wait_for(lambda: not self.notice_shown(window), 15, what="the notice to go")
        self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))

    def test_closing_a_hung_page_ends_the_program_at_once(self):
        self.server.routes["/"] = (HTML, page("Till", script="setTimeout(() => { for (;;) {} }, 500);"), {})
        program = self.launch()
        program.window()
        wait_for(lambda: "/" in self.server.paths(), 30, what="the page")
        time.sleep(2)
        started = time.monotonic()
        status = program.close()
        print(f"\n  a hung page's till closed in {time.monotonic() - started:.1f} s", flush=True)
        self.assertEqual(status, 0, "\n".join(program.log_lines()))


class FullScreenTest(programtest.ProgramTestCase):
    """The build that fills the screen, under a window manager."""

    window_manager = True
    full_screen_build = None

    def test_window_covers_the_screen_and_stays(self):
        program = self.launch(binary=self.full_screen_build)
        window = program.window()[0]
        wait_for(lambda: self.painted(window), 30, what="the page")
        screen = (0, 0, *self.x_server.screen_size())
        # The window itself, with no title bar above it.
        wait_for(lambda: self.x_server.client_geometry(window) == screen, 15, what="the window to cover the screen")
        self.assertEqual(len(self.buttons(window)), 3, "the top bar is there, with its buttons")
        for key in ("F11", "Escape"):
            self.x_server.keys(window, key)
            time.sleep(1)
            self.assertEqual(self.x_server.client_geometry(window), screen, f"still full screen after {key}")
        self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    FullScreenTest.full_screen_build = sys.argv.pop(2)
    programtest.main(__doc__)
