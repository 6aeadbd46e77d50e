"""The top bar's buttons of the built ostrivan program, found on screen and
clicked with the pointer, against the shop's pages over HTTPS on loopback.

Usage: test_topbar.py PATH_TO_OSTRIVAN [unittest options]"""

import os
import shutil
import sys
import tempfile
import time
import unittest

import harness
from harness import INIT_ERROR_PREFIX

BINARY = None
PROGRAM_LINE_PREFIXES = (INIT_ERROR_PREFIX, "Cannot go back", "Cannot go forward", "Reload failed")


def program_lines(launch):
    return [line for line in launch.log_lines() if line.startswith(PROGRAM_LINE_PREFIXES)]


class TopBarTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.mkdtemp(prefix="ostrivan-e2e-")
        cls.x_server = harness.XServer()
        cls.certificates = harness.Certificates(cls.workdir)
        cls.server = harness.ShopServer(cls.certificates)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        cls.x_server.close()
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def setUp(self):
        self.server.requests.clear()
        self.home = harness.temporary_home(self.certificates)
        self.launch = None

    def tearDown(self):
        if self.launch:
            self.launch.kill()
        harness.remove_home(self.home)

    def start(self, **options):
        self.launch = harness.Launch(BINARY, self.x_server, self.home, self.server.port, **options)
        window = self.launch.window()[0]
        # Found on screen by their glyphs, once the window has been drawn.
        found = harness.wait_for(lambda: self._buttons(window), 10, what="the three buttons drawn")
        return window, dict(zip(("back", "forward", "reload"), found))

    def _buttons(self, window):
        try:
            return self.x_server.top_bar_buttons(window)
        except AssertionError:
            return None

    def test_buttons_navigate_the_page(self):
        window, buttons = self.start()
        colours = {"one": harness.PAGE_COLOUR, "two": harness.SECOND_PAGE_COLOUR}

        def shown(*pages):
            harness.wait_for(lambda: self.server.documents() == list(pages), 30,
                             what=f"pages fetched {pages}, got {self.server.documents()}")
            harness.wait_for(lambda: self.x_server.share_of_colour(window, colours[pages[-1]]) > 0.9, 15,
                             what=f"page {pages[-1]} on screen")

        shown("one")
        # Back with no history: nothing happens and nothing is written.
        self.x_server.click(window, *buttons["back"])
        time.sleep(1)
        self.assertEqual(self.server.documents(), ["one"])

        self.x_server.click(window, 400, 400)  # the page is one big link
        shown("one", "two")
        expected = ["one", "two"]
        for button, page in [("back", "one"), ("forward", "two"), ("reload", "two")]:
            self.x_server.click(window, *buttons[button])
            expected.append(page)
            shown(*expected)

        self.assertEqual(program_lines(self.launch), [])
        self.assertEqual(self.launch.close(), 0)

    @unittest.skipUnless(os.geteuid() == 0, "needs root: the engine refuses root with its sandbox on")
    def test_after_a_failed_start_each_click_writes_its_line(self):
        window, buttons = self.start(sandbox_disabled=False)
        harness.wait_for(lambda: program_lines(self.launch), 20, what="the init error line")
        clicks = [("back", "Cannot go back"), ("back", "Cannot go back"), ("forward", "Cannot go forward"),
                  ("reload", "Reload failed"), ("reload", "Reload failed"), ("reload", "Reload failed")]
        for button, _ in clicks:
            self.x_server.click(window, *buttons[button])
        expected = [line for _, line in clicks]
        harness.wait_for(lambda: len(program_lines(self.launch)) >= 1 + len(expected), 10, what="one line per click")
        time.sleep(0.5)
        lines = program_lines(self.launch)
        self.assertTrue(lines[0].startswith(INIT_ERROR_PREFIX))
        self.assertEqual(lines[1:], expected)
        self.launch.assert_running()
        self.assertEqual(self.launch.close(), 0)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
