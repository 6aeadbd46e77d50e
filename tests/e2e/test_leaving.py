"""Closing the built ostrivan program with a page open, as a browser closes a
tab: a page that guards a sale in progress (beforeunload) asks staff first,
and "Stay" keeps the till; on every close, the window's or a signal's, the
page's pagehide, visibilitychange and unload handlers run and the beacons
they send reach the server; a signal never asks, and a page that hangs
there does not hold the till. Real engine, own X server, the shop's pages
over HTTPS on loopback.

Usage: test_leaving.py PATH_TO_OSTRIVAN [unittest options]"""

import os
import signal
import time

import harness
import programtest
from harness import OTHER_HOST, wait_for

HTML = "text/html"
QUESTION = "^Leave site"
LAST_WORDS = ["pagehide", "visibilitychange", "unload"]


def till(guard="", last_words="", name="", title="Till"):
    """The shop's page: reports each key press, says goodbye with beacons as
    it goes, and runs guard on a key press (Chromium lets a page's
    beforeunload ask only after the user has used the page); name comes
    before what each beacon says. Its visibilitychange goodbye is the one to
    hidden: a popup is made hidden and shown a moment later, which its
    script sees when it runs first (on a loaded machine)."""
    return (f"<!doctype html><title>{title}</title><body style='margin:0;height:100vh;background:#1f7a4d'><script>"
            f"const bye = what => navigator.sendBeacon('/beacon/{name}' + what, 'basket=3');"
            "for (const what of ['pagehide', 'visibilitychange', 'unload'])"
            " addEventListener(what, () => { if (what == 'visibilitychange' && !document.hidden) return;"
            " bye(what); " + last_words + " });"
            f"addEventListener('keydown', e => {{ fetch('/beacon/{name}key/' + e.key); " + guard + " });"
            "</script>").encode()


GUARD = "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"
# A notebook in a window of its own, opened by a key press in the till.
OPEN_POPUP = "if (e.key == 'n') window.open('/popup', 'notebook', 'width=500,height=400');"
POPUP = till(guard=GUARD, name="popup-", title="Notebook")
HANG = "for (;;) {}"


class LeavingTest(programtest.ProgramTestCase):
    def start(self, page, **options):
        self.server.routes["/"] = (HTML, page, {})
        program = self.launch(**options)
        window = program.window()[0]
        wait_for(lambda: "/" in self.server.paths(), 30, what="the page")
        # The engine drops a key that comes too soon after the load.
        wait_for(lambda: (self.x_server.keys(window, "a"), self.beacons("/beacon/key/"))[1], 30, interval=1,
                 what="the page's key press")
        return program, window

    def last_words(self):
        return self.beacons("POST /beacon/")

    def question(self):
        return wait_for(lambda: self.x_server.windows(None, pattern=QUESTION), 30, what="the question")[0]

    def test_a_guarded_page_asks_before_closing_and_stay_keeps_the_till(self):
        program, window = self.start(till(guard=GUARD))
        self.x_server.close_window(window)
        # Return is Stay: leaving takes a deliberate choice.
        self.x_server.keys(self.question(), "Return")
        wait_for(lambda: not self.x_server.windows(None, pattern=QUESTION), 30, what="the question to go")
        program.assert_running()
        self.assertEqual(self.x_server.windows("Ostrivan"), [window])
        self.assertTrue(self.painted(window))
        self.assertEqual(self.last_words(), [])

        self.x_server.close_window(window)
        self.x_server.keys(self.question(), "shift+Tab", "space")  # Leave
        self.assertEqual(program.process.wait(30), 0, "\n".join(program.log_lines()))
        self.assertEqual(sorted(self.last_words()), sorted(LAST_WORDS))

    def test_reloading_a_guarded_page_asks_reload_site(self):
        program, window = self.start(till(guard=GUARD))
        loads = lambda: self.server.paths().count("/")
        self.x_server.keys(window, "F5")
        # Escape is Cancel: the page and what it holds stay.
        self.x_server.keys(wait_for(lambda: self.x_server.windows(None, pattern="^Reload site"), 30,
                                    what="the reload question")[0], "Escape")
        wait_for(lambda: not self.x_server.windows(None, pattern="^Reload site"), 30, what="the question to go")
        self.assertEqual(loads(), 1)
        self.x_server.keys(window, "F5")
        self.x_server.keys(wait_for(lambda: self.x_server.windows(None, pattern="^Reload site"), 30,
                                    what="the reload question")[0], "alt+r")
        wait_for(lambda: loads() == 2, 30, what="the reload")
        self.assertEqual(self.x_server.windows(None, pattern=QUESTION), [])
        self.assertEqual(program.close(), 0)

    def open_popup(self, window):
        """Opens the guarded popup from the till and uses it once; returns its window."""
        self.x_server.keys(window, "n")
        popup = wait_for(lambda: self.x_server.windows("Notebook"), 30, what="the popup")[0]
        wait_for(lambda: (self.x_server.keys(popup, "a"), self.beacons("/beacon/popup-key/"))[1], 30, interval=1,
                 what="the popup's key press")
        return popup

    def popup_last_words(self):
        return sorted(what for what in self.last_words() if what.startswith("popup-"))

    def test_a_guarded_popup_asks_before_it_closes_on_its_own_and_with_the_till(self):
        self.server.routes["/popup"] = (HTML, POPUP, {})
        program, window = self.start(till(guard=OPEN_POPUP))
        popup = self.open_popup(window)
        self.x_server.close_window(popup)
        self.x_server.keys(self.question(), "Return")  # Stay
        wait_for(lambda: not self.x_server.windows(None, pattern=QUESTION), 30, what="the question to go")
        self.assertEqual(self.x_server.windows("Notebook"), [popup])
        self.assertEqual(self.popup_last_words(), [])
        self.x_server.close_window(popup)
        self.x_server.keys(self.question(), "shift+Tab", "space")  # Leave
        wait_for(lambda: not self.x_server.windows("Notebook"), 30, what="the popup to close")
        wait_for(lambda: len(self.popup_last_words()) == 3, 10, what="the popup's last words")
        self.assertEqual(self.popup_last_words(), sorted("popup-" + what for what in LAST_WORDS))
        program.assert_running()

        # The till's window closes with a guarded popup open: the popup asks.
        self.server.requests.clear()
        popup = self.open_popup(window)
        self.x_server.close_window(window)
        self.x_server.keys(self.question(), "Return")  # Stay: the till stays too
        wait_for(lambda: not self.x_server.windows(None, pattern=QUESTION), 30, what="the question to go")
        self.assertEqual(self.x_server.windows("Notebook"), [popup])
        self.assertEqual(self.x_server.windows("Ostrivan"), [window])
        self.assertEqual(self.last_words(), [])
        self.x_server.close_window(window)
        self.x_server.keys(self.question(), "shift+Tab", "space")  # Leave
        self.assertEqual(program.process.wait(30), 0, "\n".join(program.log_lines()))
        self.assertEqual(sorted(self.last_words()), sorted([*LAST_WORDS, *("popup-" + what for what in LAST_WORDS)]))

    def test_a_signal_ends_a_guarded_popup_without_a_question_and_it_says_goodbye(self):
        self.server.routes["/popup"] = (HTML, POPUP, {})
        program, window = self.start(till(guard=OPEN_POPUP))
        self.open_popup(window)
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.process.wait(30), 0, "\n".join(program.log_lines()))
        self.assertEqual(self.x_server.windows(None, pattern=QUESTION), [])
        self.assertEqual(sorted(self.last_words()), sorted([*LAST_WORDS, *("popup-" + what for what in LAST_WORDS)]))

    def test_a_signal_while_the_question_is_open_ends_the_till(self):
        # The session ends, or the till is shut down, while staff think.
        program, window = self.start(till(guard=GUARD))
        self.x_server.close_window(window)
        self.question()
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.process.wait(30), 0, "\n".join(program.log_lines()))
        self.assertEqual(sorted(self.last_words()), sorted(LAST_WORDS))

    def test_every_close_lets_the_page_say_goodbye(self):
        # How the till is closed, and whether its page guards a sale: a
        # signal never asks.
        # The session's end comes as on Windows at log-off: aboutToQuit, then
        # the process exits (the module preloaded on SIGUSR2).
        session_end = os.environ.get("OSTRIVAN_SESSION_END_MODULE")
        # A slow network: the beacons need new connections, each taking
        # several round trips of 0.3 s.
        slow = harness.SlowNetwork(self.server.port, 0.15)
        self.extra_servers.append(slow)
        for how, guard, port in (("window", "", None), ("window", "", slow.port), ("SIGTERM", GUARD, None),
                                 ("SIGHUP", "", None), ("SIGUSR2", GUARD, None)):
            with self.subTest(how=how, guarded=bool(guard), slow_network=bool(port)):
                if how == "SIGUSR2" and not session_end:
                    self.skipTest("no session-end module given (OSTRIVAN_SESSION_END_MODULE)")
                self.server.requests.clear()
                program, window = self.start(till(guard=guard), port=port,
                                             preload=session_end if how == "SIGUSR2" else None)
                if how == "window":
                    self.x_server.close_window(window)
                else:
                    program.process.send_signal(getattr(signal, how))
                self.assertEqual(program.process.wait(30), 0, "\n".join(program.log_lines()))
                self.assertEqual(self.x_server.windows(None, pattern=QUESTION), [])
                # What the program had sent before it ended may still be
                # on its way through the slow network.
                wait_for(lambda: len(self.last_words()) >= len(LAST_WORDS), 10, what="the last words")
                self.assertEqual(sorted(self.last_words()), sorted(LAST_WORDS))

    def test_a_page_that_hangs_as_it_goes_does_not_hold_the_till(self):
        # Hanging in its guard (the window's close) or in its last words (a
        # signal): the till still ends, on its own, with its profile written.
        for how, page in (("window", till(guard="addEventListener('beforeunload', () => { " + HANG + " });")),
                          ("SIGTERM", till(last_words="if (what == 'pagehide') " + HANG))):
            with self.subTest(how=how):
                self.server.requests.clear()
                program, window = self.start(page)
                started = time.monotonic()
                if how == "window":
                    self.x_server.close_window(window)
                else:
                    program.process.send_signal(signal.SIGTERM)
                self.assertEqual(program.process.wait(30), 0, "\n".join(program.log_lines()))
                print(f"\n  closed by the {how} with a page that hangs as it goes: ended in "
                      f"{time.monotonic() - started:.1f} s", flush=True)
                self.assertEqual(self.x_server.windows(None, pattern=QUESTION), [])
                self.assertFalse([line for line in program.log_lines() if "profile" in line.lower()])

    def test_a_frame_of_another_site_cannot_hold_the_till(self):
        frame = ("<!doctype html><body style='margin:0;height:100vh;background:#2a4f9c'><script>"
                 "addEventListener('click', () => { fetch('/beacon/clicked');" + GUARD + " });</script>").encode()
        self.server.routes["/"] = (HTML, (f"<!doctype html><title>Till</title><body style='margin:0'>"
                                          f"<iframe src='https://{OTHER_HOST}/frame' "
                                          "style='border:0;width:100vw;height:100vh'></iframe>").encode(), {})
        self.server.routes["/frame"] = (HTML, frame, {})
        program = self.launch(extra_env={"QT_LOGGING_RULES": "ostrivan.page.info=true"})
        window = program.window()[0]
        wait_for(lambda: "/frame" in self.server.paths(), 30, what="the frame")
        wait_for(lambda: "/beacon/clicked" in self.server.paths() or self.x_server.click(window, 200, 200), 30,
                 what="the click in the frame")
        self.x_server.close_window(window)
        self.assertEqual(program.process.wait(30), 0, "\n".join(program.log_lines()))
        self.assertEqual(self.x_server.windows(None, pattern=QUESTION), [])
        self.assertIn(f"without the question that a frame of https://{OTHER_HOST} asked", "\n".join(program.log_lines()))


if __name__ == "__main__":
    programtest.main(__doc__)
