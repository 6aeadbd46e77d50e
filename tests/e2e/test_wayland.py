"""The built ostrivan program in a Wayland session: Weston nested in the
tests' X server (which gives it a seat), the program on the toolkit's own
Wayland platform: the page shown, typing reaching it, the window closed; and
on a compositor with no input device, a page's field focused and the program
ended by a signal as a session ends it. Real engine, the shop's page over
HTTPS on loopback.

Usage: test_wayland.py PATH_TO_OSTRIVAN [unittest options]"""

import os
import shutil
import signal
import subprocess
import tempfile

import programtest
from harness import wait_for

HTML = "text/html"
# Reports its load and every key it hears, as a scanner's page does. No
# text field: Weston hands a focused one's keys to its input method.
TILL = ("<!doctype html><title>Till</title><body style='margin:0;background:#1f7a4d'><script>"
        "addEventListener('load', () => fetch('/beacon/loaded'));"
        "addEventListener('keydown', e => fetch('/beacon/key/' + e.key));"
        "</script>").encode()
# A field that takes the focus as the page loads.
FIELD = ("<!doctype html><title>Till</title><input id=code autofocus><script>"
         "addEventListener('load', () => fetch('/beacon/loaded'));</script>").encode()


class WaylandTest(programtest.ProgramTestCase):
    def start_compositor(self, backend="x11-backend.so"):
        runtime = tempfile.mkdtemp(prefix="ostrivan-weston-")
        self.addCleanup(shutil.rmtree, runtime, True)
        # No panel: Weston's is a client of its own, which on a loaded
        # machine came after the till had filled the output, and then lay
        # over the till's title bar.
        config = os.path.join(runtime, "weston.ini")
        with open(config, "w") as out:
            out.write("[shell]\npanel-position=none\n")
        compositor = subprocess.Popen(
            ["weston", f"--config={config}", f"--backend={backend}", "--socket=wayland-ostrivan", "--use-pixman",
             "--width=1280", "--height=800", "--idle-time=0"],
            env={**os.environ, "DISPLAY": self.x_server.name, "XDG_RUNTIME_DIR": runtime},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.addCleanup(compositor.wait, 30)
        self.addCleanup(compositor.terminate)
        socket = os.path.join(runtime, "wayland-ostrivan")
        wait_for(lambda: os.path.exists(socket), 30, what="Weston's socket")
        if backend != "x11-backend.so":
            return socket, None
        # Found by its class: xdotool does not match the name Weston gives it.
        output = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--class", "^Weston Compositor$"],
            env={**os.environ, "DISPLAY": self.x_server.name}, capture_output=True, text=True).stdout.split(), 30,
            what="Weston's window")[0]
        return socket, int(output)

    def point_at(self, output, x, y):
        # Weston's X11 backend moves its own pointer by the X pointer's moves
        # from where it last saw it (its start: the corner), and stops it at
        # the output's edges: the far corner, then the near one, bring the
        # two to the same place whatever lay between them.
        for corner in ((1279, 799), (0, 0)):
            self.x_server.move_pointer(output, *corner)
        self.x_server.move_pointer(output, x, y)

    def test_the_till_runs_on_wayland_and_closes_from_its_title_bar(self):
        self.server.routes["/"] = (HTML, TILL, {})
        socket, output = self.start_compositor()
        program = self.launch(extra_env={"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": socket})
        wait_for(lambda: self.beacons("/beacon/loaded"), 60, what="the page on Wayland")
        # Keys typed into Weston's window go to the surface it has activated:
        # the till's, once clicked, as a hand would.
        def type_key():
            self.point_at(output, 640, 400)
            self.x_server.click(output, 640, 400)
            self.x_server.keys(output, "7")
        wait_for(lambda: self.beacons("/beacon/key/") or type_key(), 30, interval=1, what="the page to hear a key")
        self.assertEqual(self.beacons("/beacon/key/")[0], "7")
        log = program.log_lines()
        self.assertFalse([line for line in log if "xcb" in line or "Xwayland" in line], log)
        # Closed with the close button of the title bar the toolkit draws for
        # it (the window fills the output). Clicked again until it has ended:
        # on a loaded machine Weston may not have the pointer there yet.
        def close():
            self.point_at(output, 1262, 15)
            self.x_server.click(output, 1262, 15)
        wait_for(lambda: program.process.poll() is not None or close(), 30, interval=3,
                 what="the till closed from its title bar")
        self.assertEqual(program.process.wait(30), 0, "\n".join(program.log_lines()))

    def test_a_compositor_with_no_input_device_does_not_end_the_till(self):
        # A kiosk compositor started before its touch screen or keyboard is
        # there: the page's field takes the focus all the same.
        self.server.routes["/"] = (HTML, FIELD, {})
        socket, _ = self.start_compositor(backend="headless-backend.so")
        program = self.launch(extra_env={"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": socket})
        wait_for(lambda: self.beacons("/beacon/loaded"), 60, what="the page on Wayland")
        # Its field has taken the focus by now; the program still runs.
        program.assert_running()
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.process.wait(30), 0, "\n".join(program.log_lines()))


if __name__ == "__main__":
    programtest.main(__doc__)
