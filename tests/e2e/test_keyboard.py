"""The built ostrivan program for a till with no keyboard (built with
OSTRIVAN_ON_SCREEN_KEYBOARD): a click into a page's field shows Qt's
on-screen keyboard over the window's lower part, in the staff's language;
clicks on its keys type into the field, which the page keeps in view above
it; a number field gets the number pad; the keyboard goes when no field has
the focus. Real engine, own X server without a window manager, the shop's
page over HTTPS on loopback.

Usage: test_keyboard.py PATH_TO_OSTRIVAN_BUILT_WITH_THE_KEYBOARD [unittest options]"""

from Xlib import X

import programtest
from harness import PAGE_COLOUR, wait_for

HTML = "text/html"
# Where the page's fields are, in the page (the page starts below the top
# bar); the bottom one is where a keyboard over the lower half would hide it.
TOP_BAR = 41
FIELDS = {"numeric": 40, "number": 120, "bottom": 680}
PAGE = ("<!doctype html><title>Till</title><style>"
        "body{margin:0;background:#%02x%02x%02x;height:760px}"
        "input{position:absolute;left:100px;width:400px;height:40px;font-size:24px}</style>"
        "<input id=numeric inputmode=numeric style='top:40px'>"
        "<input id=number type=number style='top:120px'>"
        "<input id=bottom style='top:680px'>"
        "<script>"
        "const beacon = what => fetch('/beacon/' + what);"
        "for (const field of document.querySelectorAll('input')) {"
        "  field.onfocus = () => beacon('focus-' + field.id);"
        "  field.oninput = () => beacon('value-' + field.id + '-' + encodeURIComponent(field.value));"
        "}"
        # What shows of the page, and whether the bottom field is in it.
        "const room = () => { const r = bottom.getBoundingClientRect();"
        "  beacon('room-' + innerHeight + '-' + (r.top >= 0 && r.bottom <= innerHeight ? 'shown' : 'hidden')); };"
        "addEventListener('resize', room); addEventListener('scroll', room);"
        "addEventListener('load', () => { room(); requestAnimationFrame(() => requestAnimationFrame(() => beacon('drawn'))); });"
        "</script>" % PAGE_COLOUR).encode()

KEYBOARD_BACKGROUND = (0x26, 0x32, 0x38)


def dark(pixel):
    return max(pixel) < 0x20


class Screen:
    """The whole screen, whatever window shows it."""

    def __init__(self, x_server):
        root = x_server.display.screen().root
        geometry = root.get_geometry()
        self.width, self.height = geometry.width, geometry.height
        self.data = root.get_image(0, 0, self.width, self.height, X.ZPixmap, 0xFFFFFFFF).data

    def pixel(self, x, y):
        # 24-bit visuals come back as B, G, R, pad.
        offset = (y * self.width + x) * 4
        blue, green, red = self.data[offset:offset + 3]
        return red, green, blue

    def share(self, colour, top, bottom):
        samples = [(x, y) for y in range(top, bottom, 7) for x in range(0, self.width, 7)]
        return sum(1 for x, y in samples if self.pixel(x, y) == colour) / len(samples)

    def top_row_keys(self):
        """The centres of the keyboard's top row of character keys (the
        darkest ones), left to right, or [] when no keyboard shows."""
        top = next((y for y in range(self.height // 3, self.height)
                    if self.pixel(2, y) == KEYBOARD_BACKGROUND), None)
        if top is None:
            return []
        keys_top = next((y for y in range(top, self.height)
                         if any(dark(self.pixel(x, y)) for x in range(0, self.width, 3))), None)
        if keys_top is None:
            return []
        # Near the keys' top edge, above their letters.
        y = keys_top + 4
        runs, start = [], None
        for x in range(self.width):
            if dark(self.pixel(x, y)):
                start = x if start is None else start
            elif start is not None:
                if x - start > 20:
                    runs.append(((start + x) // 2, keys_top + 20))
                start = None
        return runs


class KeyboardTest(programtest.ProgramTestCase):
    def show_page(self, language):
        self.server.routes["/"] = (HTML, PAGE, {})
        program = self.launch(extra_env={"LANG": language})
        window = program.window()[0]
        wait_for(lambda: "drawn" in self.beacons("/beacon/"), 30, what="the page")
        # On the screen, its fields with it: until then the engine may still
        # be bringing up the view, and passes on no click.
        wait_for(lambda: self.drawn(Screen(self.x_server)), 15, what="the page on screen")
        # The page's height once the window has its size: its first report
        # may come while the window is still being sized (30 px high on a
        # loaded machine), its last one just after the page is drawn.
        height = lambda: int((self.beacons("/beacon/room-") or ["0-"])[-1].split("-")[0])
        wait_for(lambda: height() > self.x_server.screen_size()[1] // 2, 10, what="the page at its full height")
        full_height = height()
        return program, window, full_height

    @staticmethod
    def drawn(screen):
        """Each field white, the page beside it its own colour."""
        return all(screen.pixel(300, TOP_BAR + top + 20) == (0xFF, 0xFF, 0xFF)
                   and screen.pixel(50, TOP_BAR + top + 20) == PAGE_COLOUR for top in FIELDS.values())

    def click_field(self, window, name):
        self.x_server.click(window, 300, TOP_BAR + FIELDS[name] + 20)
        wait_for(lambda: f"focus-{name}" in self.beacons("/beacon/"), 10, what=f"the {name} field focused")

    def keys(self, count_between):
        low, high = count_between
        return wait_for(lambda: (keys := Screen(self.x_server).top_row_keys()) and low <= len(keys) <= high and keys,
                        10, what=f"a keyboard with {low}-{high} keys in its top row")

    def test_a_field_brings_the_keyboard_in_the_staffs_language_and_the_page_keeps_it_in_view(self):
        # (LANG, what the sixth key of the top row types): QWERTY or QWERTZ.
        for language, sixth in (("C.UTF-8", "y"), ("de_DE.UTF-8", "z")):
            with self.subTest(language=language):
                # Not a second instance of a launch that failed before.
                for launch in self.launches:
                    launch.kill()
                self.server.requests.clear()
                program, window, full_height = self.show_page(language)
                lower_half = (self.x_server.screen_size()[1] // 2, self.x_server.screen_size()[1] - 10)
                self.assertGreater(Screen(self.x_server).share(PAGE_COLOUR, *lower_half), 0.9)

                self.click_field(window, "bottom")
                # The keyboard over the lower half, a letter row of 10 or 11 keys.
                keys = self.keys((10, 11))
                self.assertLess(Screen(self.x_server).share(PAGE_COLOUR, *lower_half), 0.1)
                # The page shows above it, with the field in view.
                wait_for(lambda: any(int(room.split("-")[0]) < full_height - 200 and room.endswith("-shown")
                                     for room in self.beacons("/beacon/room-")), 10,
                         what=f"the page shrunk with its bottom field shown, got {self.beacons('/beacon/room-')}")

                for key in (keys[0], keys[5]):
                    self.x_server.click(window, *key)
                wait_for(lambda: f"value-bottom-q{sixth}" in self.beacons("/beacon/"), 10,
                         what=f"q{sixth} typed, got {self.beacons('/beacon/value-')}")

                # A click beside the fields: no field has the focus, the keyboard goes.
                self.x_server.click(window, 900, TOP_BAR + 300)
                wait_for(lambda: Screen(self.x_server).share(PAGE_COLOUR, *lower_half) > 0.9, 10,
                         what="the keyboard gone")
                wait_for(lambda: self.beacons("/beacon/room-")[-1] == f"{full_height}-shown", 10,
                         what="the page its whole height again")
                self.assertEqual(program.close(), 0)

    def test_a_number_field_gets_the_number_pad(self):
        program, window, _ = self.show_page("C.UTF-8")
        # inputmode="numeric" (which the program reads from the page) and
        # type="number" (which the engine tells): a pad, few keys a row.
        self.click_field(window, "number")
        self.keys((3, 6))
        self.click_field(window, "numeric")
        keys = self.keys((3, 3))
        # The digits pad: 7 8 9 at the top.
        self.x_server.click(window, *keys[0])
        wait_for(lambda: "value-numeric-7" in self.beacons("/beacon/"), 10,
                 what=f"7 typed, got {self.beacons('/beacon/value-')}")
        self.assertEqual(program.close(), 0)


if __name__ == "__main__":
    programtest.main(__doc__)
