"""The top bar's buttons of the built ostrivan program, found on screen and
clicked with the pointer, against the shop's pages over HTTPS on loopback.

Usage: test_topbar.py PATH_TO_OSTRIVAN [unittest options]"""

import os
import time
import unittest

import harness
import programtest
from harness import INIT_ERROR_PREFIX
from programtest import program_lines


class TopBarTest(programtest.ProgramTestCase):
    def start(self, **options):
        self.program = self.launch(**options)
        window = self.program.window()[0]
        return window, self.buttons(window)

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

        self.assertEqual(program_lines(self.program), [])
        self.assertEqual(self.program.close(), 0)

    @unittest.skipUnless(os.geteuid() == 0, "needs root: the engine refuses root with its sandbox on")
    def test_after_a_failed_start_each_click_writes_its_line(self):
        window, buttons = self.start(sandbox_disabled=False)
        harness.wait_for(lambda: program_lines(self.program), 20, what="the init error line")
        clicks = [("back", "Cannot go back"), ("back", "Cannot go back"), ("forward", "Cannot go forward"),
                  ("reload", "Reload failed"), ("reload", "Reload failed"), ("reload", "Reload failed")]
        for button, _ in clicks:
            self.x_server.click(window, *buttons[button])
        expected = [line for _, line in clicks]
        harness.wait_for(lambda: len(program_lines(self.program)) >= 1 + len(expected), 10, what="one line per click")
        time.sleep(0.5)
        lines = program_lines(self.program)
        self.assertTrue(lines[0].startswith(INIT_ERROR_PREFIX))
        self.assertEqual(lines[1:], expected)
        self.program.assert_running()
        self.assertEqual(self.program.close(), 0)


if __name__ == "__main__":
    programtest.main(__doc__)
