"""What a till meets, done to the built ostrivan program: a flaky network,
bad certificates, being closed or terminated at any moment, two launches,
a thousand presses, a renderer killed over and over, another account on the
machine. Real engine, own X server, the shop's pages over HTTPS on loopback.

Usage: test_faults.py PATH_TO_OSTRIVAN [unittest options]"""

import os
import pwd
import shutil
import signal
import socket
import stat
import subprocess
import sys
import time
import unittest

import harness
import programtest
from harness import PROFILE_WARNING, wait_for
from programtest import program_lines

ORDINARY_USER = "ostrivan-e2e"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class FaultTest(programtest.ProgramTestCase):
    def assertEndsCleanly(self, launch, status):
        self.assertEqual(status, 0, "\n".join(launch.log_lines()))
        log = "\n".join(launch.log_lines())
        self.assertNotIn(PROFILE_WARNING, log)
        self.assertNotIn("ERROR: AddressSanitizer", log)
        self.assertNotIn("runtime error:", log)
        self.assertEqual(program_lines(launch), [])

    def terminate(self, launch):
        launch.process.send_signal(signal.SIGTERM)
        return launch.process.wait(30)

    def end_session(self, launch):
        """Ends the program as Windows does at log-off: aboutToQuit, then the
        process exits at once (the module preloaded by session_end_launch)."""
        launch.process.send_signal(signal.SIGUSR2)
        return launch.process.wait(30)

    def session_end_launch(self):
        module = os.environ.get("OSTRIVAN_SESSION_END_MODULE")
        if not module:
            self.skipTest("no session-end module given (OSTRIVAN_SESSION_END_MODULE)")
        return self.launch(preload=module)

    # 1. Network
    def test_server_down_at_start_then_back_reload_brings_the_page(self):
        port = free_port()
        launch = self.launch(port=port)
        window = launch.window()[0]
        time.sleep(3)  # the engine's error page for a refused connection
        self.assertFalse(self.painted(window))
        server = harness.ShopServer(self.certificates, port=port)
        self.extra_servers.append(server)
        self.x_server.click(window, *self.buttons(window)["reload"])
        wait_for(lambda: self.painted(window), 30, what="the page after the server came back")
        self.assertEndsCleanly(launch, launch.close())

    def test_hanging_server_does_not_block_the_window(self):
        self.server.page_delay = 8.0
        launch = self.launch()
        window = launch.window()[0]
        wait_for(lambda: "/" in self.server.paths(), 30, what="the page request")
        # While the server hangs, the window still lays itself out anew.
        subprocess.run(["xdotool", "windowsize", str(window), "1000", "700"],
                       env={**os.environ, "DISPLAY": self.x_server.name}, check=True)
        wait_for(lambda: self.buttons(window)["reload"][0] < 1000, 5, what="the top bar laid out again")
        wait_for(lambda: self.painted(window), 30, what="the page once the server answered")
        self.assertEndsCleanly(launch, launch.close())

    def test_connection_closed_mid_response(self):
        self.server.routes["/"] = ("text/html", b"<!doctype html><title>cut", {"Content-Length": "100000"})
        launch = self.launch()
        window = launch.window()[0]
        wait_for(lambda: "/" in self.server.paths(), 30, what="the page request")
        time.sleep(3)
        launch.assert_running()
        self.x_server.click(window, *self.buttons(window)["reload"])
        time.sleep(2)
        self.assertEndsCleanly(launch, launch.close())

    # 2. TLS
    def test_bad_certificates_are_refused(self):
        mismatch = self.certificates.issue("mismatch", "other.test")
        cases = {
            "expired": (self.certificates.issue("expired", harness.TEST_HOST, "20200101000000Z", "20200201000000Z"),
                        ""),
            "name mismatch": (mismatch, ""),
            # Nothing in the environment switches the checks off.
            "name mismatch, the engine told to ignore certificate errors": (mismatch, "--ignore-certificate-errors"),
        }
        for name, (cert, flag) in cases.items():
            with self.subTest(name):
                server = harness.ShopServer(self.certificates, cert=cert)
                self.extra_servers.append(server)
                flags = f'--host-resolver-rules="MAP *.test:443 127.0.0.1:{server.port}" {flag}'
                launch = self.launch(port=server.port, extra_env={"QTWEBENGINE_CHROMIUM_FLAGS": flags})
                window = launch.window()[0]
                time.sleep(4)
                self.assertEqual(server.paths(), [], "no request over a connection the engine does not trust")
                self.assertFalse(self.painted(window))
                if flag:
                    self.assertIn(f"Ignored the engine switch {flag}", "\n".join(launch.log_lines()))
                self.assertEndsCleanly(launch, launch.close())

    # 3. Closing and terminating in every state
    def test_closing_or_terminating_in_every_state_exits_cleanly(self):
        moments = {
            "before initialise": lambda launch: None,
            "during initialise": lambda launch: time.sleep(0.3),
            "while the page loads": lambda launch: wait_for(lambda: "/" in self.server.paths(), 30,
                                                            what="the page request"),
            "after the page has loaded": lambda launch: wait_for(lambda: "/beacon/load" in self.server.paths(),
                                                                 30, what="the load event"),
        }
        for how in ("close", "SIGTERM"):
            for moment, wait in moments.items():
                with self.subTest(how=how, moment=moment):
                    self.server.requests.clear()
                    self.server.page_delay = 3.0 if moment == "while the page loads" else 0.0
                    launch = self.launch()
                    launch.window()
                    wait(launch)
                    status = launch.close() if how == "close" else self.terminate(launch)
                    self.assertEndsCleanly(launch, status)

    # 4. Nothing stored is lost
    def test_what_the_page_stored_a_second_before_the_end_survives(self):
        self.server.routes["/"] = ("text/html", (
            b"<!doctype html><title>Till</title><script>addEventListener('load', () => {"
            b"fetch('/beacon/state?' + new URLSearchParams({cookie: document.cookie,"
            b" storage: localStorage.getItem('basket')}));"
            b"document.cookie = 'basket=3; max-age=86400; secure; path=/';"
            b"localStorage.setItem('basket', '3');"
            b"fetch('/beacon/stored'); });</script>"), {})
        ends = {"close": lambda launch: launch.close(), "SIGTERM": self.terminate, "session end": self.end_session}
        for how, end in ends.items():
            with self.subTest(how):
                harness.remove_home(self.home)
                self.home = harness.temporary_home(self.certificates)
                self.server.requests.clear()
                first = self.session_end_launch() if how == "session end" else self.launch()
                first.window()
                wait_for(lambda: "/beacon/stored" in self.server.paths(), 30, what="the values stored")
                time.sleep(1)
                self.assertEndsCleanly(first, end(first))

                second = self.launch()
                second.window()
                states = wait_for(lambda: [p for p in self.server.paths() if p.startswith("/beacon/state?")][1:],
                                  30, what="the second run's report")
                self.assertIn("cookie=basket%3D3", states[0])
                self.assertIn("storage=3", states[0])
                self.assertEndsCleanly(second, second.close())

    # 5. Two launches
    def test_second_launch_hands_over_to_the_running_one(self):
        together = [self.launch(), self.launch()]
        wait_for(lambda: any(l.process.poll() is not None for l in together), 20, what="one launch to step aside")
        ended = [l for l in together if l.process.poll() is not None]
        self.assertEqual(len(ended), 1)
        self.assertEqual(ended[0].process.returncode, 0)
        running = next(l for l in together if l.process.poll() is None)
        window = running.window()[0]
        wait_for(lambda: self.painted(window), 30, what="the page in the running program")
        # The running one takes requests from a folder that only the user can
        # enter, and has taken the one of the launch that stepped aside.
        requests = [os.path.join(folder, name) for folder, names, _ in os.walk(self.home) for name in names
                    if name == "ostrivan-requests"]
        self.assertEqual(len(requests), 1, requests)
        self.assertEqual(stat.S_IMODE(os.stat(requests[0]).st_mode), 0o700)
        self.assertEqual(os.listdir(requests[0]), [])

        later = self.launch()
        self.assertEqual(later.process.wait(20), 0)
        self.assertEqual(self.x_server.windows("Ostrivan"), [window])
        self.assertEndsCleanly(running, running.close())

    # 6. Presses under load
    def test_a_thousand_presses(self):
        cases = {"failed start": dict(sandbox_disabled=False), "started": {}}
        for name, options in cases.items():
            if name == "failed start" and os.geteuid() != 0:
                continue  # only root can make the start fail this way
            with self.subTest(name):
                self.server.requests.clear()
                launch = self.launch(**options)
                window = launch.window()[0]
                if name == "failed start":
                    wait_for(lambda: program_lines(launch), 20, what="the init error")
                else:
                    wait_for(lambda: self.painted(window), 30, what="the page")
                buttons = self.buttons(window)
                time.sleep(1)
                before = launch.pss_kib()
                env = {**os.environ, "DISPLAY": self.x_server.name}
                presses = {"back": 0, "forward": 0}
                for burst in range(10):
                    button = ("back", "forward")[burst % 2]
                    subprocess.run(["xdotool", "mousemove", "--window", str(window), *map(str, buttons[button]),
                                    "click", "--repeat", "100", "--delay", "5", "1"], env=env, check=True)
                    presses[button] += 100
                expected = {"back": "Cannot go back", "forward": "Cannot go forward"}
                if name == "failed start":
                    wait_for(lambda: len(program_lines(launch)) >= 1001, 30, what="a line per press")
                time.sleep(1)
                lines = program_lines(launch)[1:] if name == "failed start" else program_lines(launch)
                if name == "failed start":
                    for button, count in presses.items():
                        self.assertEqual(lines.count(expected[button]), count)
                    self.assertEqual(len(lines), 1000)
                else:
                    self.assertEqual(lines, [])
                after = launch.pss_kib()
                print(f"\n  {name}: 1000 presses, PSS {before // 1024} MiB before, {after // 1024} MiB after",
                      file=sys.stderr)
                self.assertLess(after - before, 20 * 1024, "memory grows with presses")
                launch.assert_running()
                self.assertEqual(launch.close(), 0)

    # 7. A renderer killed over and over
    def test_renderer_killed_ten_times(self):
        launch = self.launch()
        window = launch.window()[0]
        wait_for(lambda: self.painted(window), 30, what="the page")
        for kill in range(1, 11):
            renderers = wait_for(launch.renderer_pids, 10, what="the renderer process")
            for pid in renderers:
                os.kill(pid, signal.SIGKILL)
            wait_for(lambda: self.server.documents().count("one") == kill + 1, 30,
                     what=f"the page fetched again after kill {kill}")
            wait_for(lambda: self.painted(window), 30, what=f"the page back after kill {kill}")
            time.sleep(5)  # a page that stays up ends the run of recoveries
        launch.assert_running()
        self.assertEndsCleanly(launch, launch.close())

    # 8 and 9. Sandbox and the profile's files, as an ordinary user
    def as_ordinary_user(self):
        """The test's home and program, for an ordinary account."""
        if os.geteuid() != 0:
            self.skipTest("needs root to run as another user")
        try:
            pwd.getpwnam(ORDINARY_USER)
        except KeyError:
            subprocess.run(["useradd", "--system", "--no-create-home", ORDINARY_USER], check=True)
        if subprocess.run(["runuser", "-u", ORDINARY_USER, "--", "unshare", "--user", "true"],
                          capture_output=True).returncode != 0:
            self.skipTest("this system does not let programs create user namespaces (a chroot?)")
        shutil.chown(self.home, ORDINARY_USER)
        for root, dirs, files in os.walk(self.home):
            for name in dirs + files:
                shutil.chown(os.path.join(root, name), ORDINARY_USER)
        os.chmod(os.path.dirname(self.binary), 0o755)

    def assertSandboxed(self, launch):
        def comm(pid):
            with open(f"/proc/{pid}/comm") as f:
                return f.read().strip()
        program = next(pid for pid in launch.tree_pids() if comm(pid) == "ostrivan")
        with open(f"/proc/{program}/environ", "rb") as f:
            self.assertNotIn(b"QTWEBENGINE_DISABLE_SANDBOX", f.read())
        for pid in launch.tree_pids():
            if comm(pid) == "runuser":
                continue  # it holds the program's environment
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                self.assertNotIn(b"--no-sandbox", f.read())
        renderers = wait_for(launch.renderer_pids, 10, what="the renderer")
        for pid in renderers:
            with open(f"/proc/{pid}/status") as f:
                self.assertIn("Seccomp:\t2", f.read())
            for namespace in ("user", "pid"):
                self.assertNotEqual(os.readlink(f"/proc/{pid}/ns/{namespace}"),
                                    os.readlink(f"/proc/{program}/ns/{namespace}"), namespace)

    def test_ordinary_user_runs_sandboxed_with_private_files(self):
        self.as_ordinary_user()
        launch = self.launch(user=ORDINARY_USER)
        window = launch.window()[0]
        wait_for(lambda: self.painted(window), 30, what="the page")
        self.assertSandboxed(launch)
        self.assertEndsCleanly(launch, launch.close())
        self.assertEqual(launch.log_lines(), [], "a normal run writes nothing to the debug log")

        checked = 0
        for folder in (os.path.join(self.home, ".local/share/Ostrivan"), os.path.join(self.home, ".cache/Ostrivan")):
            for root, dirs, files in os.walk(folder):
                for name in [root] + [os.path.join(root, f) for f in files]:
                    if os.path.islink(name):
                        continue
                    mode = os.stat(name).st_mode & 0o777
                    self.assertEqual(mode & 0o077, 0, f"{name} is {oct(mode)}")
                    checked += 1
        self.assertGreater(checked, 10)
        print(f"\n  profile: {checked} files and folders, all owner-only", file=sys.stderr)

    def test_switches_in_the_environment_loosen_nothing(self):
        # What a till's environment might say to the engine: each is dropped,
        # and said; the sandbox stays on, and an http script in the shop's
        # page stays out.
        loosening = ("--no-sandbox", "--disable-setuid-sandbox", "--disable-gpu-sandbox",
                     "--allow-running-insecure-content", "--disable-web-security", "--disable-site-isolation-trials")
        self.as_ordinary_user()
        self.server.routes["/"] = ("text/html", (
            "<!doctype html><body style='margin:0;background:#1f7a4d'>"
            "<script src='http://ostrivan.test/mixed.js'></script>"
            "<script>addEventListener('load', () => fetch('/beacon/load'))</script>").encode(), {})
        plain = harness.ShopServer(self.certificates, tls=False)
        self.extra_servers.append(plain)
        flags = (f'--host-resolver-rules="MAP *.test:443 127.0.0.1:{self.server.port}, '
                 f'MAP *.test:80 127.0.0.1:{plain.port}" ' + " ".join(loosening))
        launch = self.launch(user=ORDINARY_USER, extra_env={"QTWEBENGINE_CHROMIUM_FLAGS": flags})
        window = launch.window()[0]
        wait_for(lambda: "/beacon/load" in self.server.paths() and self.painted(window), 30, what="the page")
        self.assertSandboxed(launch)
        self.assertNotIn("/mixed.js", plain.paths(), "no http script in an https page")
        self.assertEndsCleanly(launch, launch.close())
        for switch in loosening:
            self.assertIn(f"ostrivan.engine: Ignored the engine switch {switch}: it would widen what the till's "
                          "pages may reach", launch.log_lines())


if __name__ == "__main__":
    programtest.main(__doc__)
