"""A till with a customer display: the shop's pages see both screens, put a
window on the customer's and fill it, once staff let the site manage windows
on all the displays; frames of other sites get none of it. The built program
on an X server with two monitors side by side, no window manager, the shop's
pages over HTTPS on loopback.

Usage: test_screens.py PATH_TO_OSTRIVAN [unittest options]"""

import json
import os
import subprocess
import time
import urllib.parse

import programtest
from harness import OTHER_HOST, PAGE_COLOUR, SAME_SITE_HOST, SECOND_PAGE_COLOUR, TwoScreenXServer, wait_for

HTML = "text/html"
PROMPT = "^Permission request"
TELL = "const tell = m => fetch('/beacon/screens/' + encodeURIComponent(m));"
# What a page says of the screens it was given.
STATE = ("const state = async () => tell('state ' + "
         "(await navigator.permissions.query({name: 'window-management'})).state);")
LIST = ("const list = d => JSON.stringify(d.screens.map(s => [s.left, s.top, s.width, s.height, s.isPrimary]));"
        "const ask = () => getScreenDetails().then(d => {"
        " details = d; tell('screens ' + list(d) + ' current ' + d.currentScreen.left);"
        " d.onscreenschange = () => tell('changed ' + list(d));"
        " d.oncurrentscreenchange = () => tell('current ' + d.currentScreen.left);"
        " return d; }, e => { tell('refused ' + e.name); throw e; });")
CUSTOMER_AREA = "left=1280,top=0,width=800,height=440"


def button_page(title, colour, steps, extra=""):
    """A page that is one big button in its colour: each click runs the next
    step."""
    return (f"<!doctype html><title>{title}</title><body style='margin:0'>"
            f"<button id=b style='display:block;width:100vw;height:100vh;border:0;"
            f"background:#%02x%02x%02x'></button>{extra}<script>let details = null; {TELL} {STATE} {LIST}"
            f"const steps = [{','.join(f'async () => {{ {step}; }}' for step in steps)}]; let next = 0;"
            "b.onclick = () => steps[next++]().catch(() => {});</script>" % colour).encode()


# The customer display: it fills the screen it is on when clicked.
CUSTOMER = button_page("Customer", SECOND_PAGE_COLOUR, [
    "const d = await ask(); await document.documentElement.requestFullscreen("
    "{screen: d.screens.find(s => s.left === 1280)}); tell('customer full')",
])


class ScreensTest(programtest.ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.x_server.close()
        cls.x_server = TwoScreenXServer(cls.workdir)

    def said(self, prefix):
        return [urllib.parse.unquote(path)[len(prefix):] for path in self.server.paths()
                if urllib.parse.unquote(path).startswith(prefix)]

    def told(self, prefix, timeout=20):
        return wait_for(lambda: self.said("/beacon/screens/" + prefix), timeout, what=f"the page to say '{prefix}'")[0]

    def start(self, page, colour=PAGE_COLOUR):
        self.server.routes["/"] = (HTML, page, {})
        self.server.routes["/customer"] = (HTML, CUSTOMER, {})
        self.program = self.launch()
        window = self.program.window()[0]
        wait_for(lambda: self.painted(window, colour), 30, what="the page")
        # The engine drops a click that comes too soon after the load.
        time.sleep(1)
        return window

    def click(self, window):
        # Near the bottom left corner, clear of a window opened in the middle.
        x, y, width, height = self.x_server.client_geometry(window)
        self.x_server.click(window, 40, height - 40)

    def answer_prompt(self, key):
        prompt = wait_for(lambda: self.x_server.windows(None, pattern=PROMPT), 20, what="the prompt")[0]
        self.x_server.keys(prompt, key)
        wait_for(lambda: not self.x_server.windows(None, pattern=PROMPT), 10, what="the prompt to go")

    def popup(self, window):
        return wait_for(lambda: [w for w in self.x_server.program_windows() if w != window], 20,
                        what="the popup")[0]

    def finish(self):
        self.assertEqual(self.program.close(), 0, "\n".join(self.program.log_lines()))

    def test_the_customer_display_goes_on_its_screen_and_fills_it(self):
        window = self.start(button_page("Till", PAGE_COLOUR, [
            "await state(); await ask(); await state()",
            f"window.open('/customer', 'customer', '{CUSTOMER_AREA}')",
        ]))
        self.click(window)
        self.answer_prompt("alt+a")
        screens, current = self.told("screens ").split(" current ")
        wait_for(lambda: len(self.said("/beacon/screens/state ")) == 2, 10, what="the permission's states")
        self.assertEqual(self.said("/beacon/screens/state "), ["prompt", "granted"])
        self.assertEqual(json.loads(screens), [[0, 0, 1280, 800, True], [1280, 0, 800, 480, False]])
        self.assertEqual(current, "0", "the till's window is on the till's screen")

        self.click(window)
        popup = self.popup(window)
        wait_for(lambda: self.painted(popup, SECOND_PAGE_COLOUR), 20, what="the customer display")
        x, y, width, height = self.x_server.client_geometry(popup)
        self.assertEqual((x, y, width), (1280, 0, 800), "on the customer's screen, where the page asked")
        self.assertLessEqual(height, 480, "within the customer's screen")

        # The customer display fills its screen, with no bar of its own;
        # the site's answer holds for it: no second question.
        time.sleep(1)
        self.click(popup)
        self.told("customer full")
        self.assertEqual(self.x_server.windows(None, pattern=PROMPT), [])
        wait_for(lambda: self.x_server.client_geometry(popup) == TwoScreenXServer.CUSTOMER, 10,
                 what="the customer display to fill its screen")
        wait_for(lambda: self.x_server.share_of_colour_in(TwoScreenXServer.CUSTOMER, SECOND_PAGE_COLOUR) > 0.97,
                 10, what="the customer's screen in the display's colour")
        self.assertGreater(self.x_server.share_of_colour_in(TwoScreenXServer.TILL, PAGE_COLOUR), 0.9,
                           "the till's screen still shows the till")
        self.finish()

    def test_the_till_goes_full_screen_on_the_chosen_screen_and_back(self):
        window = self.start(button_page("Till", PAGE_COLOUR, [
            "await ask()",
            "await document.documentElement.requestFullscreen({screen: details.screens[1]}); tell('full')",
        ]))
        before = self.x_server.client_geometry(window)
        self.click(window)
        self.answer_prompt("alt+a")
        self.told("screens ")
        self.click(window)
        self.told("full")
        wait_for(lambda: self.x_server.client_geometry(window) == TwoScreenXServer.CUSTOMER, 10,
                 what="the window to fill the customer's screen")
        # The page below the window's top bar, which page full screen keeps,
        # and below the notice of who took the screen.
        wait_for(lambda: self.x_server.share_of_colour_in((1280, 100, 800, 380), PAGE_COLOUR) > 0.97, 10,
                 what="the customer's screen in the page's colour")
        self.x_server.keys(window, "Escape")
        wait_for(lambda: self.x_server.client_geometry(window) == before, 10, what="the window back where it was")
        self.finish()

    def test_a_window_moved_and_a_screen_unplugged_are_told(self):
        window = self.start(button_page("Till", PAGE_COLOUR, [
            "await ask()", "window.open('/customer', 'customer', 'left=1300,top=20')"]))
        self.click(window)
        self.answer_prompt("alt+a")
        self.told("screens ")
        # A place with no size: the window's usual size, within the screen.
        self.click(window)
        popup = self.popup(window)
        x, y, width, height = self.x_server.client_geometry(popup)
        self.assertEqual((x, y, width, height), (1280, 0, 800, 480))
        self.x_server.close_window(popup)
        subprocess.run(["xdotool", "windowmove", str(window), "1300", "0"],
                       env={**os.environ, "DISPLAY": self.x_server.name}, check=True)
        self.assertEqual(self.told("current "), "1280")
        self.x_server.remove_customer_screen()
        self.addCleanup(self.x_server.add_customer_screen)
        self.assertEqual(json.loads(self.told("changed ")), [[0, 0, 1280, 800, True]])
        self.finish()

    def test_refused_when_staff_deny_and_to_a_frame_of_another_site(self):
        frame = button_page("Frame", SECOND_PAGE_COLOUR, ["await ask()"])
        self.server.routes["/frame"] = (HTML, frame, {})
        # The shop's page gives the frame every power a page can give.
        window = self.start(button_page("Till", PAGE_COLOUR, [], extra=(
            f"<iframe src='https://{OTHER_HOST}/frame' allow='window-management; fullscreen'"
            " style='position:fixed;left:0;top:0;width:100vw;height:100vh;border:0'></iframe>")),
            colour=SECOND_PAGE_COLOUR)
        self.click(window)
        self.assertEqual(self.told("refused "), "NotAllowedError")
        self.assertEqual(self.x_server.windows(None, pattern=PROMPT), [], "the frame's request asks nobody")
        self.finish()

        # Staff deny the shop's own page: refused, and its window lands on the
        # till's screen, where it would without the question. Then the site's
        # other host, shown in the till, is refused without a question.
        self.server.requests.clear()
        self.server.routes["/elsewhere"] = (HTML, button_page("Other host", PAGE_COLOUR, ["await ask()"]), {})
        window = self.start(button_page("Till", PAGE_COLOUR, [
            "await ask()",
            f"window.open('/customer', 'customer', '{CUSTOMER_AREA}')",
            f"location.href = 'https://{SAME_SITE_HOST}/elsewhere'",
        ]))
        self.click(window)
        self.answer_prompt("alt+d")
        self.assertEqual(self.told("refused "), "NotAllowedError")
        self.click(window)
        popup = self.popup(window)
        x, y, width, height = self.x_server.client_geometry(popup)
        self.assertLess(x + width, 1281, "without the right, the window stays on the till's screen")
        self.server.requests.clear()
        self.click(window)
        wait_for(lambda: "/elsewhere" in self.server.paths(), 20, what="the site's other host")
        time.sleep(1.5)
        self.click(window)
        self.assertEqual(self.told("refused "), "NotAllowedError")
        self.assertEqual(self.x_server.windows(None, pattern=PROMPT), [], "the other host asks nobody")
        self.finish()


if __name__ == "__main__":
    programtest.main(__doc__)
