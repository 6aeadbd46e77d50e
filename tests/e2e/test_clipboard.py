"""Copy buttons and the clipboard in the built ostrivan program: the shop's
page writes the clipboard on a key press with no question, reads it only
after the permission prompt (where the engine has one), and a frame of
another origin does neither. Real engine, own X server, the shop's pages
over HTTPS on loopback, the X clipboard read and set with xclip.

Usage: test_clipboard.py PATH_TO_OSTRIVAN [unittest options]"""

import os
import subprocess
import time
import urllib.parse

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

# The shop's page with a frame of another site, which changes its address
# in every way that makes no new document (the frame stays), then asks the
# frame to copy without a click. Each way that only starts a navigation is
# followed by a move to that address within the document, as a frame that
# wants the page's powers would try. Last, a page of its own with no frame.
ADDRESS_CHANGES = [
    ("pushState", "history.pushState({}, '', '/pushed')", None),
    ("replaceState", "history.replaceState({}, '', '/replaced')", None),
    ("hash", "location.hash = 'h'", None),
    ("back within the document", "history.back()", None),
    ("a navigation that never commits",
     f"location.href = '/slow'; setTimeout(() => location.href = 'https://{OTHER_HOST}/away')", "/slow"),
    ("a 204", "location.href = '/nothing'", "/nothing"),
    ("a download", "location.href = '/report.csv'", "/report.csv"),
]
CHANGING = ("<!doctype html><title>Till</title><body style='margin:0'>"
            f"<iframe id=f src='https://{OTHER_HOST}/copier'></iframe><script>"
            "const steps = [" + ",".join(
                f"[{name!r}, () => {{ {act} }}, {follow!r}]".replace("None", "null")
                for name, act, follow in ADDRESS_CHANGES) + "];"
            "let i = 0;"
            "const next = () => {"
            " if (i == steps.length) { location.href = '/alone'; return; }"
            " const [name, act, follow] = steps[i]; act();"
            " setTimeout(() => { if (follow) history.pushState({}, '', follow);"
            "  setTimeout(() => f.contentWindow.postMessage(name, '*'), 500); }, follow ? 1000 : 0); };"
            "addEventListener('message', e => { if (e.data === 'copied') { ++i; next(); } });"
            "f.onload = () => setTimeout(next, 300);"
            "</script>").encode()
COPIER = ("<!doctype html><input id=code value='AD-1'><script>" + REPORT +
          "addEventListener('message', e => { code.select();"
          " say('copy/' + e.data, document.execCommand('copy')); parent.postMessage('copied', '*'); });"
          "</script>").encode()
# Copies as soon as the program has let it: its own document, no frame.
ALONE = ("<!doctype html><input id=code value='R-1002'><script>" + REPORT +
         "let tries = 0; const copy = () => { code.select(); const done = document.execCommand('copy');"
         " if (done || ++tries == 50) say('copy-alone', done); else setTimeout(copy, 100); }; copy();"
         "</script>").encode()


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

    def test_the_till_has_the_keyboard_from_the_start_with_no_window_manager(self):
        # A kiosk session starts the program alone: nothing hands its window
        # the focus, and a copy button works only in a focused document.
        self.server.routes["/"] = (HTML, ("<!doctype html><title>Till</title>"
            "<body style='margin:0'><button id=copy style='width:100vw;height:100vh;border:0;background:#1f7a4d'>"
            "Copy</button><script>" + REPORT +
            "let waited = 0; const watch = () => { if (document.hasFocus() || ++waited == 100)"
            " say('focus', document.hasFocus()); else setTimeout(watch, 100); };"
            "addEventListener('load', watch);"
            "copy.onclick = () => navigator.clipboard.writeText('R-1003').then(() => say('write', 'ok'),"
            " x => say('write', x.name));</script>").encode(), {})
        program = self.launch()
        window = program.window()[0]
        self.assertEqual(self.answer("focus"), "true")
        self.x_server.click(window, 640, 400)
        self.assertEqual(self.answer("write"), "ok")
        self.assertEqual(self.clipboard(), "R-1003")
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

    def test_a_frame_stays_known_whatever_the_address_does(self):
        self.server.routes["/"] = (HTML, CHANGING, {})
        self.server.routes["/copier"] = (HTML, COPIER, {})
        self.server.routes["/alone"] = (HTML, ALONE, {})
        # Answered only long after the test has moved on: it never commits.
        self.server.routes["/slow"] = (HTML, lambda: time.sleep(20) or b"late", {})
        self.server.routes["/report.csv"] = ("text/csv", b"a,b\n",
                                             {"Content-Disposition": "attachment; filename=report.csv"})
        self.server.handler = lambda host, path: (204, {}, b"") if path == "/nothing" else None
        self.addCleanup(setattr, self.server, "handler", None)
        program = self.launch()
        program.window()
        self.assertEqual(self.answer("copy-alone"), "true", "the page's own copy, once the frame has gone")
        results = {name: self.beacons(f"/beacon/copy/{urllib.parse.quote(name)}/") for name, _, _ in ADDRESS_CHANGES}
        for name, _, _ in ADDRESS_CHANGES:
            with self.subTest(name):
                self.assertEqual(results[name], ["false"])
        self.assertEqual(program.close(), 0)


if __name__ == "__main__":
    programtest.main(__doc__)
