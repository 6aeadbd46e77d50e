"""The built ostrivan program, started for real under its own X server
against the shop's page served over HTTPS on loopback.

Usage: test_startup.py PATH_TO_OSTRIVAN [unittest options]"""

import os
import shutil
import time
import unittest

import harness
import programtest
from harness import INIT_ERROR_PREFIX, PAGE_COLOUR, PROFILE_WARNING
from programtest import program_lines

SCREENSHOT_DIR = os.environ.get("OSTRIVAN_SCREENSHOT_DIR")


class StartUpTest(programtest.ProgramTestCase):
    def assertClosesCleanly(self, launch):
        self.assertEqual(launch.close(), 0, "\n".join(launch.log_lines()))
        self.assertNotIn(PROFILE_WARNING, "\n".join(launch.log_lines()))

    def test_page_is_fetched_and_painted_in_the_same_window(self):
        launch = self.launch()
        windows = launch.window()
        self.assertEqual(len(windows), 1)
        harness.wait_for(lambda: "/beacon/load" in self.server.paths(), 30, what="the page's load event")
        harness.wait_for(lambda: self.x_server.share_of_colour(windows[0], PAGE_COLOUR) > 0.9, 15,
                         what="the page painted in the window")
        self.assertEqual(self.x_server.windows("Ostrivan"), windows,
                         "the engine's view joins the window that was first shown")
        if SCREENSHOT_DIR:
            self.x_server.screenshot(os.path.join(SCREENSHOT_DIR, "started.png"))
        self.assertEqual(program_lines(launch), [])
        self.assertClosesCleanly(launch)

    @unittest.skipUnless(os.geteuid() == 0, "needs root: the engine refuses root with its sandbox on")
    def test_debug_log_holds_only_the_programs_lines(self):
        console = "addEventListener('load', () => { console.log('till ready'); console.error('till broke'); });"
        self.server.routes["/"] = ("text/html", f"<!doctype html><title>Till</title><script>{console}</script>".encode(), {})
        # Tests as root must turn the engine's sandbox off: the engine says
        # so, and the program warns, once, for whoever looks after the till.
        expected_engine_lines = ["Sandboxing disabled by user.",
                                 "ostrivan.engine: The engine's sandbox is off (QTWEBENGINE_DISABLE_SANDBOX is set): "
                                 "the pages run without its protection"] if os.geteuid() == 0 else []
        rules = "ostrivan.page.console=true;qt.webenginecontext=true"
        for name, extra_env in [("by default", {}), ("with the logging rules", {"QT_LOGGING_RULES": rules})]:
            with self.subTest(name):
                self.server.requests.clear()
                launch = self.launch(extra_env=extra_env)
                launch.window()
                harness.wait_for(lambda: "/" in self.server.paths(), 30, what="the page")
                time.sleep(2)
                self.assertEqual(launch.close(), 0)
                lines = [line for line in launch.log_lines() if line not in expected_engine_lines]
                self.assertEqual(len(launch.log_lines()) - len(lines), len(expected_engine_lines), "each once")
                if not extra_env:
                    self.assertEqual(lines, [])
                    continue
                log = "\n".join(lines)
                self.assertIn("qt.webenginecontext:", log)
                self.assertIn("ostrivan.page.console: https://ostrivan.test/:1: till ready", log)
                self.assertIn("ostrivan.page.console: https://ostrivan.test/:1: till broke", log)

    def test_each_init_error_is_one_line_and_the_window_stays_up(self):
        alone = os.path.join(self.home, "bin")
        os.makedirs(alone)
        lone_binary = shutil.copy(self.binary, alone)
        cases = [
            # (name, how it is launched, the line's code, a word the line must hold)
            ("as root with the sandbox on", {"sandbox_disabled": False}, "SandboxUnavailable", "ordinary user"),
            ("engine module missing", {"binary": lone_binary}, "EngineModuleUnavailable", "reinstall"),
            ("no OpenGL on the display", {"extra_env": {"QT_XCB_GL_INTEGRATION": "none"}}, "EngineUnavailable",
             "OpenGL"),
            # Made by another account of the till: the session is not kept there.
            ("a profile folder another user owns", {}, "FolderUnusable", "another user"),
        ]
        for name, options, code, word in cases:
            with self.subTest(name):
                if (name.startswith("as root") or "another user" in name) and os.geteuid() != 0:
                    continue
                profile = os.path.join(self.home, ".local", "share", "Ostrivan")
                if "another user" in name:
                    shutil.rmtree(profile, ignore_errors=True)
                    os.makedirs(profile)
                    os.chown(profile, 65534, 65534)
                self.server.requests.clear()
                launch = self.launch(**options)
                launch.window()
                lines = harness.wait_for(lambda: program_lines(launch), 20, what="the init error line")
                time.sleep(1.5)
                launch.assert_running()
                self.assertTrue(launch.x_server.windows("Ostrivan"))
                lines = program_lines(launch)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(f"{INIT_ERROR_PREFIX}{code}: "), lines[0])
                self.assertIn(word, lines[0])
                self.assertEqual(self.server.paths(), [])
                if SCREENSHOT_DIR:
                    self.x_server.screenshot(os.path.join(SCREENSHOT_DIR, f"init-error-{code}.png"))
                self.assertClosesCleanly(launch)
                if "another user" in name:
                    self.assertEqual(os.listdir(profile), [], "nothing written there")

    def test_cookie_set_by_the_page_is_sent_again_after_a_restart(self):
        first = self.launch()
        first.window()
        harness.wait_for(lambda: "/beacon/load" in self.server.paths(), 30, what="the first run's page")
        self.assertEqual(self.server.cookies_sent_for_page(), [""])
        self.assertClosesCleanly(first)

        second = self.launch()
        second.window()
        cookies = harness.wait_for(lambda: self.server.cookies_sent_for_page()[1:], 30, what="the second run's page")
        self.assertIn("till=open", cookies[0])
        self.assertClosesCleanly(second)

    def test_closing_in_every_state_exits_cleanly(self):
        # Each case closes the window at a different point of the start-up.
        cases = {
            "as soon as the window is shown": lambda: None,
            "while the engine starts": lambda: time.sleep(0.3),
            "while the page loads": lambda: harness.wait_for(lambda: "/" in self.server.paths(), 30,
                                                              what="the page request"),
            "after the page has loaded": lambda: harness.wait_for(lambda: "/beacon/load" in self.server.paths(),
                                                                  30, what="the load event"),
        }
        for name, wait in cases.items():
            with self.subTest(name):
                self.server.requests.clear()
                self.server.page_delay = 2.0 if name == "while the page loads" else 0.0
                launch = self.launch()
                launch.window()
                wait()
                self.assertClosesCleanly(launch)
                self.assertEqual(program_lines(launch), [])


if __name__ == "__main__":
    programtest.main(__doc__)
