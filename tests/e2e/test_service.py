"""The program as systemd runs a watched service: what it tells the service
manager on a socket of the test's own, and its output's priorities when
standard error is the journal's stream.

Usage: test_service.py PATH_TO_OSTRIVAN [unittest options]"""

import ctypes
import os
import re
import signal
import time
import unittest

import harness
import programtest

# Half of it between pings, as the service manager asks.
WATCHDOG_USEC = 2_000_000
PING_EVERY = WATCHDOG_USEC / 2e6
PRIORITY = re.compile(r"^<[0-7]>")
ENGINE_LINE = re.compile(r"ostrivan\.engine: Qt WebEngine \S+, based on Chromium \S+, "
                         r"with security patches up to Chromium \S+$")
# A warning that every run writes when asked: the program never opens a
# DevTools port.
DEVTOOLS_WARNING = "ostrivan.engine: Ignored QTWEBENGINE_REMOTE_DEBUGGING: no DevTools port is opened on a till"

PTRACE_SEIZE = 0x4206
PTRACE_INTERRUPT = 0x4207
PTRACE_DETACH = 17
WAIT_ALL = 0x40000000  # __WALL: a traced thread's stop is reported too


class HeldThread:
    """The program's user-interface thread (its main thread) stopped as a
    debugger stops one thread: every other thread of the program runs on."""

    def __init__(self, pid):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
        self.pid = pid

    def __enter__(self):
        if self.libc.ptrace(PTRACE_SEIZE, self.pid, None, None) != 0:
            raise unittest.SkipTest(f"this system lets no process trace another: {os.strerror(ctypes.get_errno())}")
        self.libc.ptrace(PTRACE_INTERRUPT, self.pid, None, None)
        os.waitpid(self.pid, WAIT_ALL)
        return self

    def __exit__(self, *exc):
        self.libc.ptrace(PTRACE_DETACH, self.pid, None, None)

    def thread_states(self):
        """The state of the held thread, and those of the others."""
        states = {}
        for thread in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{thread}/stat") as f:
                    states[int(thread)] = f.read().rsplit(")", 1)[1].split()[0]
            except OSError:
                pass
        return states.pop(self.pid), set(states.values())


def environment_of(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return [entry.split(b"=", 1)[0].decode() for entry in f.read().split(b"\0") if entry]
    except OSError:
        return []


class ServiceTest(programtest.ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.manager = harness.ServiceManager(self.home)

    def tearDown(self):
        self.manager.close()
        super().tearDown()

    def test_a_watched_service_is_told_ready_alive_and_stopping(self):
        # The shop's site does not answer the first load: the status says
        # so until the till's own try again has loaded the page.
        answered = []

        def first_unavailable(host, path):
            if path == "/" and not answered:
                answered.append(path)
                return 503, {}, b"<!doctype html><title>Busy</title>"
            return None
        self.server.handler = first_unavailable
        self.server.routes["/"] = ("text/html", b"<!doctype html><title>Till</title>"
                                   b"<script>addEventListener('load', () => console.log('till ready'))</script>", {})
        launch = self.launch(journal=True, extra_env={
            "NOTIFY_SOCKET": self.manager.path,
            "WATCHDOG_USEC": str(WATCHDOG_USEC),
            "QTWEBENGINE_REMOTE_DEBUGGING": "9222",
            "QT_LOGGING_RULES": "ostrivan.page.console=true",
        })

        ready_at, ready = self.manager.wait_for(lambda m: "READY=1" in m.split("\n"), 20, "saying it is ready")
        self.assertTrue(self.x_server.windows("Ostrivan"), "ready once the window is up")
        self.assertEqual(ready, "READY=1\nSTATUS=Starting the browser")
        self.manager.wait_for(lambda m: m == "STATUS=Showing https://ostrivan.test; the site answers 503, trying again",
                              30, "naming the site that does not answer")
        self.manager.wait_for(lambda m: m == "STATUS=Showing https://ostrivan.test", 30,
                              "saying the page is shown once it loaded")

        # Pings at half the watchdog's interval, from the first moment on.
        self.manager.receive(3 * PING_EVERY)
        pings = self.manager.pings(since=launch.started)
        gaps = [later - earlier for earlier, later in zip(pings, pings[1:])]
        self.assertGreaterEqual(len(pings), 3, pings)
        self.assertLess(max(gaps), WATCHDOG_USEC / 1e6, "never a whole interval without one")
        self.assertLess(abs(sorted(gaps)[len(gaps) // 2] - PING_EVERY), 0.25, gaps)

        # No process the program starts speaks in its name.
        children = [pid for pid in launch.tree_pids() if pid != launch.process.pid]
        self.assertTrue(children)
        for pid in children:
            self.assertFalse({"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"} & set(environment_of(pid)), pid)

        # The user-interface thread held for longer than the watchdog waits,
        # everything else running: no ping comes, and they come again once
        # it goes on.
        with HeldThread(launch.process.pid) as held:
            held_at = time.monotonic()
            main_thread, others = held.thread_states()
            self.manager.receive(1.5 * WATCHDOG_USEC / 1e6)
            released_at = time.monotonic()
        self.assertEqual(main_thread, "t")
        self.assertTrue(others - {"t", "T"}, f"the other threads ran on: {others}")
        self.assertEqual(self.manager.pings(since=held_at + 0.05, until=released_at), [])
        self.manager.receive(1.5 * PING_EVERY)
        self.assertTrue(self.manager.pings(since=released_at), "pings again once it answers")

        launch.process.send_signal(signal.SIGTERM)
        self.assertEqual(launch.process.wait(30), 0)
        self.manager.receive(0.2)
        stopping = [(at, message) for at, message in self.manager.messages if message.startswith("STOPPING=1")]
        self.assertEqual([message for _, message in stopping], ["STOPPING=1\nSTATUS=Stopping"])
        self.assertEqual(self.manager.pings(since=stopping[0][0]), [], "nothing after it")

        # Every line on the journal's stream carries its priority.
        lines = launch.log_lines()
        self.assertEqual([line for line in lines if not PRIORITY.match(line)], [])
        self.assertIn("<4>" + DEVTOOLS_WARNING, lines)
        self.assertEqual(len([line for line in lines if line.startswith("<6>") and ENGINE_LINE.search(line)]), 1,
                         lines)
        self.assertIn("<7>ostrivan.page.console: https://ostrivan.test/:1: till ready (info)", lines)

    def test_elsewhere_the_output_stays_as_it_is(self):
        # A script's file in place of the journal's stream that it inherited.
        other = os.path.join(self.home, "elsewhere.log")
        open(other, "w").close()
        stream = os.stat(other)
        launch = self.launch(extra_env={"JOURNAL_STREAM": f"{stream.st_dev}:{stream.st_ino}",
                                        "QTWEBENGINE_REMOTE_DEBUGGING": "9222"})
        launch.window()
        harness.wait_for(lambda: "/beacon/load" in self.server.paths(), 30, what="the page's load event")
        self.assertEqual(launch.close(), 0)
        lines = launch.log_lines()
        self.assertIn(DEVTOOLS_WARNING, lines)
        self.assertEqual([line for line in lines if PRIORITY.match(line) or ENGINE_LINE.search(line)], [])


if __name__ == "__main__":
    programtest.main(__doc__)
