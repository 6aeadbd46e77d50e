"""The windows the built ostrivan program opens: the ways pages open new
windows (with an address, empty and filled or sent somewhere later, blocked
without the user's gesture), and where the windows land under a desktop's
window manager. Real engine, own X server, the shop's pages over HTTPS on
loopback.

Usage: test_windows.py PATH_TO_OSTRIVAN [unittest options]"""

import os
import subprocess
import time

import programtest
from Xlib import X
from harness import NOTICE_COLOUR, OTHER_HOST, PAGE_COLOUR, SECOND_PAGE_COLOUR, wait_for

HTML = "text/html"
# The engine version the program was built with, from the build.
QT_VERSION = tuple(int(part) for part in os.environ.get("OSTRIVAN_QT_VERSION", "6.4").split(".")[:2])

# How a page opens a window, one case a click: (name, script run on the click).
CASES = [
    ("address at once", "window.open('/w/at-once')"),
    ("empty, then its address", "const w = window.open(''); setTimeout(() => w.location = '/w/later', 300)"),
    ("empty, then a download", "const w = window.open(); setTimeout(() => w.location = '/w/report.csv', 300)"),
    ("empty, then written and printed",
     "const w = window.open('', '_blank'); w.document.write('<title>Written</title>"
     "<body style=\"margin:0;background:#2a4f9c\"><h1>Receipt 7</h1>'); w.document.close();"
     " setTimeout(() => w.print(), 500)"),
    ("empty, then elsewhere at once",
     f"const w = window.open(''); setTimeout(() => w.location = 'https://{OTHER_HOST}/w/away', 300)"),
    ("empty, then elsewhere after the gesture",
     f"const w = window.open(''); setTimeout(() => w.location = 'https://{OTHER_HOST}/w/late', 6000)"),
]


def page(title, script="", body=""):
    return (f"<!doctype html><title>{title}</title><body style='margin:0'>{body}"
            f"<script>{script}</script>").encode()


def till_page():
    """A page that is one big button: each click opens a window the next
    way. On load, with no gesture, it opens one after waiting for its server,
    which the popup blocker must stop."""
    cases = ",".join(f"() => {{ {script}; }}" for _, script in CASES)
    return page("Till", body="<button id=b style='display:block;width:100vw;height:100vh;border:0;background:#1f7a4d'></button>",
                script=(f"const cases = [{cases}]; let next = 0;"
                        "b.onclick = () => cases[next++]();"
                        "(async () => { await fetch('/beacon/awaited'); window.open('/w/blocked'); })();"))


def window_page(title):
    return page(title, body="<div style='height:100vh;background:#2a4f9c'></div>")


class WindowsTest(programtest.ProgramTestCase):
    def serve_windows(self):
        self.server.routes["/"] = (HTML, till_page(), {})
        for path, title in (("/w/at-once", "At once"), ("/w/later", "Later"), ("/w/blocked", "Blocked")):
            self.server.routes[path] = (HTML, window_page(title), {})
        self.server.routes["/w/report.csv"] = ("text/csv", b"till,7\n",
                                               {"Content-Disposition": "attachment; filename=report.csv"})

    def start(self):
        self.serve_windows()
        self.program = self.launch()
        window = self.program.window()[0]
        wait_for(lambda: self.painted(window), 30, what="the page")
        return window

    def finish(self):
        self.assertEqual(self.program.close(), 0, "\n".join(self.program.log_lines()))

    def titled(self, title):
        return self.x_server.windows(title)

    def popups(self, window):
        return [other for other in self.x_server.program_windows() if other != window]

    def open_next(self, window):
        # Away from where popups appear, in the middle of the screen.
        self.x_server.click(window, 1200, 700)

    def test_ways_of_opening_a_window(self):
        window = self.start()
        wait_for(lambda: "/beacon/awaited" in self.server.paths(), 30, what="the page's request")
        results = {}

        def shown_painted(title):
            popup = wait_for(lambda: self.titled(title), 30, what=f"the window {title!r}")[0]
            wait_for(lambda: self.x_server.share_of_colour(popup, SECOND_PAGE_COLOUR, top=40) > 0.9, 15,
                     what=f"the page in {title!r}")
            self.x_server.close_window(popup)
            wait_for(lambda: not self.popups(window), 15, what=f"{title!r} to close")
            return "shown"

        def downloaded():
            saved = os.path.join(self.home, "Downloads", "report.csv")
            wait_for(lambda: os.path.exists(saved), 30, what="the download")
            wait_for(lambda: not self.popups(window), 15, what="the empty window to close")
            return "downloaded, window closed"

        def written():
            popup = wait_for(lambda: self.titled("Written"), 30, what="the written window")[0]
            dialog = wait_for(lambda: self.x_server.windows(None, pattern="^Print"), 30, what="its print dialog")[0]
            self.x_server.keys(dialog, "Escape")
            wait_for(lambda: not self.x_server.windows(None, pattern="^Print"), 15, what="the dialog to close")
            painted = self.x_server.share_of_colour(popup, SECOND_PAGE_COLOUR, top=40) > 0.9
            if QT_VERSION >= (6, 8):
                self.assertTrue(painted, "the written document is drawn")
            self.x_server.close_window(popup)
            wait_for(lambda: not self.popups(window), 15, what="the written window to close")
            return "shown, printed" if painted else "shown empty (not drawn), printed"

        def to_desktop():
            wait_for(self.program.desktop_opened, 15, what="the address handed to the desktop")
            self.assertEqual(self.program.desktop_opened(), [f"https://{OTHER_HOST}/w/away"])
            wait_for(lambda: not self.popups(window), 15, what="the empty window to close")
            return "desktop, window closed"

        def refused():
            wait_for(lambda: self.x_server.share_of_colour(window, NOTICE_COLOUR, top=34) > 0.005, 30,
                     what="the notice in the till's window")
            wait_for(lambda: not self.popups(window), 15, what="the empty window to close")
            self.assertEqual(len(self.program.desktop_opened()), 1)
            return "refused with a notice, window closed"

        outcomes = [lambda: shown_painted("At once"), lambda: shown_painted("Later"), downloaded, written,
                    to_desktop, refused]
        for (name, _), outcome in zip(CASES, outcomes):
            with self.subTest(name):
                self.open_next(window)
                results[name] = outcome()
        results["after an await, no gesture"] = "blocked" if not self.popups(window) else "opened"
        self.assertNotIn(OTHER_HOST + "/w/away", self.server.host_paths())
        self.assertNotIn(OTHER_HOST + "/w/late", self.server.host_paths())
        self.assertNotIn("/w/blocked", self.server.paths())
        self.assertEqual(results["after an await, no gesture"], "blocked")
        print("\n" + "\n".join(f"  Qt {QT_VERSION[0]}.{QT_VERSION[1]}  {name:40} -> {outcome}"
                               for name, outcome in results.items()), flush=True)
        self.program.assert_running()
        self.finish()


class WindowManagerTest(programtest.ProgramTestCase):
    """Under openbox, whose title bars take room as a desktop's do."""

    window_manager = True

    def test_main_window_and_popups_fit_the_screen(self):
        self.server.routes["/"] = (HTML, page("Till", body=(
            "<button id=b style='display:block;width:100vw;height:100vh;border:0;background:#1f7a4d'></button>"), script=(
            "let next = 0; b.onclick = () => [() => window.open('/big', 'big', 'width=1400,height=1000'),"
            " () => { const w = window.open(''); setTimeout(() => w.location = '/big', 300); }][next++]();"
            "addEventListener('resize', () => fetch('/beacon/size/' + innerWidth + 'x' + innerHeight));"
            "fetch('/beacon/size/' + innerWidth + 'x' + innerHeight);")), {})
        self.server.routes["/big"] = (HTML, window_page("Big"), {})
        self.program = self.launch()
        window = self.program.window()[0]
        wait_for(lambda: self.beacons("/beacon/size/"), 30, what="the page")
        # Drawn only once it is on screen: a window off the screen's edge
        # cannot be read back.
        self.assertTrue(self.x_server.on_screen(window), f"the window at {self.x_server.frame_geometry(window)}")
        wait_for(lambda: self.painted(window), 30, what="the page drawn")
        # The top bar is drawn, and the page reaches the window's bottom edge.
        self.assertEqual(len(self.buttons(window)), 3)
        geometry = self.x_server.display.create_resource_object("window", window).get_geometry()
        wait_for(lambda: self.x_server.share_of_colour(window, PAGE_COLOUR, top=geometry.height - 10) > 0.9, 15,
                 what="the page at the bottom edge")
        for _ in range(2):
            self.x_server.click(window, 640, 400)
            popup = wait_for(lambda: self.x_server.windows("Big"), 30, what="the popup")[0]
            wait_for(lambda: self.x_server.share_of_colour(popup, SECOND_PAGE_COLOUR, top=40) > 0.9, 15,
                     what="the popup's page")
            self.assertTrue(self.x_server.on_screen(popup), f"the popup at {self.x_server.frame_geometry(popup)}")
            self.x_server.close_window(popup)
            wait_for(lambda: not self.x_server.windows("Big"), 15, what="the popup to close")
        self.assertEqual(self.program.close(), 0, "\n".join(self.program.log_lines()))

    def top_level(self, window_id):
        """The window manager's frame around the window: the root's child."""
        window = self.x_server.display.create_resource_object("window", window_id)
        root = self.x_server.display.screen().root
        while (parent := window.query_tree().parent).id != root.id:
            window = parent
        return window.id

    def stacked_above(self, upper, lower):
        """Whether upper's frame lies above lower's on the screen."""
        order = [child.id for child in self.x_server.display.screen().root.query_tree().children]
        return order.index(self.top_level(upper)) > order.index(self.top_level(lower))

    def test_popups_open_in_front_apart_and_close_over_a_permission_prompt(self):
        ask = "Notification.requestPermission().then(answer => fetch('/beacon/answer/' + answer))"
        self.server.routes["/"] = (HTML, page("Till", body=(
            "<button id=b style='display:block;width:100vw;height:100vh;border:0;background:#1f7a4d'></button>"),
            script=("let next = 0; b.onclick = () => [() => window.open('/note', 'a', 'width=500,height=400'),"
                    " () => window.open('/ask', 'b', 'width=500,height=400'), () => " + ask + "][next++]();")), {})
        self.server.routes["/note"] = (HTML, window_page("Note"), {})
        self.server.routes["/ask"] = (HTML, page("Asks", body="<div style='height:100vh;background:#2a4f9c'></div>",
                                                 script=ask), {})
        self.program = self.launch()
        window = self.program.window()[0]
        wait_for(lambda: self.painted(window), 30, what="the page")
        self.x_server.click(window, 640, 400)
        note = wait_for(lambda: self.x_server.windows("Note"), 30, what="the first popup")[0]
        # A click into the till, which raises its window, opens the second.
        self.x_server.click(window, 100, 700)
        asks = wait_for(lambda: self.x_server.windows("Asks"), 30, what="the second popup")[0]
        prompt = wait_for(lambda: self.x_server.windows(None, pattern="^Permission request"), 30,
                          what="the permission prompt on the second popup")[0]
        for popup in (note, asks):
            self.assertTrue(self.stacked_above(popup, window), "a popup in front of the till's window")
        placed = [self.x_server.frame_geometry(popup)[:2] for popup in (note, asks)]
        self.assertNotEqual(placed[0], placed[1], "the popups one over the other")
        # The popup's close button works with the prompt on it; the prompt
        # goes with it, its answer kept nowhere: the till's page asks again.
        self.x_server.close_window(asks)
        wait_for(lambda: not self.x_server.windows("Asks"), 15, what="the popup to close")
        wait_for(lambda: not self.x_server.windows(None, pattern="^Permission request"), 15, what="the prompt to go")
        self.x_server.click(window, 100, 700)
        prompt = wait_for(lambda: self.x_server.windows(None, pattern="^Permission request"), 30,
                          what="the till's own permission prompt")[0]
        self.x_server.keys(prompt, "alt+d")
        self.assertEqual(wait_for(lambda: self.beacons("/beacon/answer/"), 30, what="the answer"), ["denied"])
        self.assertEqual(self.program.close(), 0, "\n".join(self.program.log_lines()))

    def test_a_second_launch_brings_back_the_running_window(self):
        program = self.launch()
        window = program.window()[0]
        wait_for(lambda: self.painted(window), 30, what="the page")
        env = {**os.environ, "DISPLAY": self.x_server.name}
        subprocess.run(["xdotool", "windowminimize", "--sync", str(window)], env=env, check=True, timeout=10)
        later = self.launch()
        self.assertEqual(later.process.wait(20), 0)
        wait_for(lambda: self.x_server.display.create_resource_object("window", window).get_attributes().map_state
                 == X.IsViewable, 10, what="the window back on screen")
        wait_for(lambda: self.x_server.display.get_input_focus().focus.id == window, 10,
                 what="the window to take the keyboard")
        self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))


if __name__ == "__main__":
    programtest.main(__doc__)
