"""Copy buttons and the clipboard in the built ostrivan program: the shop's
page writes the clipboard on a key press with no question, reads it only
after the permission prompt (where the engine has one), and a frame of
another origin does neither. Real engine, own X server, the shop's pages
over HTTPS on loopback, the X clipboard read and set with xclip.

Usage: test_clipboard.py PATH_TO_OSTRIVAN [unittest options]"""

import os
import subprocess

import programtest
from harness import OTHER_HOST, wait_for

HTML = "text/html"
QT_VERSION = tuple(int(part) for part in os.environ.get("OSTRIVAN_QT_VERSION", "6.4").split(".")[:2])
PROMPT = "^Permission request"
# Reports what each clipboard call did as /beacon/<what>/<result>.
REPORT = "const say = (what, result) => fetch('/beacon/' + what + '/' + encodeURIComponent(result));"
TILL = ("<!doctype html><title>Till</title><body style='margin:0;background:#1f7a4d'><script>" + REPORT +
        "addEventListener('keydown', async e => {"
        " say('key', e.key);"
        " if (e.key == 'c') navigator.clipboard.writeText('R-1001').then(() => say('write', 'ok'),"
        "  x => say('write', x.name));"
        " if (e.key == 'r') navigator.clipboard.readText().then(t => say('read', t), x => say('read', x.name));"
        "});</script>").encode()
# The shop's page filled by a frame of another site, which the page lets use
# the clipboard as far as the page can.
FRAMED = (f"<!doctype html><title>Till</title><body style='margin:0'><iframe src='https://{OTHER_HOST}/frame'"
          " allow='clipboard-read; clipboard-write' style='border:0;width:100vw;height:100vh'></iframe>").encode()
FRAME = ("<!doctype html><title>Frame</title><body style='margin:0;height:100vh;background:#2a4f9c'>"
         "<input id=code value='AD-1'><script>" + REPORT +
         "addEventListener('load', () => { code.select(); say('copy-unasked', document.execCommand('copy')); });"
         "addEventListener('click', () => { say('clicked', 1);"
         " navigator.clipboard.writeText('AD-2').then(() => say('write', 'ok'), x => say('write', x.name));"
         " navigator.clipboard.readText().then(t => say('read', t), x => say('read', x.name));"
         "});</script>").encode()


class ClipboardTest(programtest.ProgramTestCase):
    def clipboard(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env={"DISPLAY": self.x_server.name},
                              capture_output=True, text=True, timeout=10).stdout

    def set_clipboard(self, text):
        # xclip stays to serve what it holds, as a desktop program would.
        owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-loops", "0"], stdin=subprocess.PIPE,
                                 env={"DISPLAY": self.x_server.name}, text=True)
        owner.communicate(text, timeout=10)
        wait_for(lambda: self.clipboard() == text, 10, what="the desktop's clipboard")

    def press_until_seen(self, window, key):
        # The engine drops a key that comes too soon after the load, and now
        # and then one on a busy machine: pressed again until the page saw it.
        wait_for(lambda: self.beacons(f"/beacon/key/{key}") or self.x_server.keys(window, key), 30,
                 interval=1, what=f"the page to see {key}")

    def answer(self, what):
        found = wait_for(lambda: self.beacons(f"/beacon/{what}/"), 30, what=f"the page's {what}")
        return found[-1]

    def test_a_copy_button_writes_with_no_question_and_reading_asks_first(self):
        self.server.routes["/"] = (HTML, TILL, {})
        program = self.launch()
        window = program.window()[0]
        wait_for(lambda: "/" in self.server.paths(), 30, what="the page")
        self.set_clipboard("FROM-DESKTOP")
        self.press_until_seen(window, "c")
        self.assertEqual(self.answer("write"), "ok")
        self.assertEqual(self.clipboard(), "R-1001")
        self.assertEqual(self.x_server.windows(None, pattern=PROMPT), [])

        self.set_clipboard("FROM-DESKTOP")
        self.press_until_seen(window, "r")
        if QT_VERSION >= (6, 8):
            prompt = wait_for(lambda: self.x_server.windows(None, pattern=PROMPT), 30, what="the prompt")[0]
            self.x_server.keys(prompt, "alt+a")
            self.assertEqual(self.answer("read"), "FROM-DESKTOP")
        else:
            # Qt 6.4 has no permission to ask for: reading stays refused.
            self.assertEqual(self.answer("read"), "NotAllowedError")
            self.assertEqual(self.x_server.windows(None, pattern=PROMPT), [])
        self.assertEqual(program.close(), 0)

    def test_a_frame_of_another_site_neither_writes_nor_reads(self):
        self.server.routes["/"] = (HTML, FRAMED, {})
        self.server.routes["/frame"] = (HTML, FRAME, {})
        program = self.launch()
        window = program.window()[0]
        self.set_clipboard("FROM-DESKTOP")
        self.assertEqual(self.answer("copy-unasked"), "false")
        # The engine drops a click that comes too soon after the load.
        wait_for(lambda: self.beacons("/beacon/clicked/") or self.x_server.click(window, 200, 200), 30,
                 what="the click in the frame")
        self.assertEqual(self.answer("write"), "NotAllowedError")
        self.assertEqual(self.answer("read"), "NotAllowedError")
        self.assertEqual(self.clipboard(), "FROM-DESKTOP")
        self.assertEqual(self.x_server.windows(None, pattern=PROMPT), [])
        self.assertEqual(program.close(), 0)


if __name__ == "__main__":
    programtest.main(__doc__)
