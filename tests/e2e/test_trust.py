"""What the built ostrivan program lets a page reach: only the shop's trusted
sites stay in the till; other web addresses the user follows go to the
desktop's browser; everything else is refused. Real engine, own X server,
the hosts served over HTTPS (and one over plain HTTP) on loopback; what goes
to the desktop is recorded by an xdg-open of the test's own.

Usage: test_trust.py PATH_TO_OSTRIVAN [unittest options]"""

import os
import socket
import time

import harness
import programtest
from harness import NOTICE_COLOUR, OTHER_HOST, PROVIDER_HOST, SAME_SITE_HOST, TEST_HOST, wait_for

HTML = "text/html"

# Where a cell sends the page, by name; N is the cell's number.
DESTINATIONS = {
    "start origin": "https://{start}/dest/{n}",
    "same site": "https://{same_site}/dest/{n}",
    "listed provider": "https://{provider}/dest/{n}",
    "other https site": "https://{other}/dest/{n}",
    "http": "http://{start}/dest/{n}",
    "mailto": "mailto:till-{n}@shop.test",
    "custom scheme": "ms-officecmd:cell-{n}",
    "file": "file://{files}/cell-{n}.html",
    "javascript": "javascript:fetch('https://{start}/beacon/js/{n}')",
}

# What each cell must do: "till" (shown, or run, in the till), "desktop"
# (handed to the desktop's browser or mail program), "refused", or
# "notice" (refused, and the notice names it). Rows: destination; columns:
# click, script, server redirect; "a|b" accepts either. A redirect that
# follows the user's click to mailto: carries the click with it, as in a
# browser. A popup refused on a javascript: address may still run it, in the
# opener's own origin, before the engine drops the window: a race, and no
# door either way.
EXPECTED = {
    "main frame": {
        "start origin": ("till", "till", "till"),
        "same site": ("till", "till", "till"),
        "listed provider": ("till", "till", "till"),
        "other https site": ("desktop", "notice", "notice"),
        "http": ("desktop", "notice", "notice"),
        "mailto": ("desktop", "refused", "desktop"),
        "custom scheme": ("refused", "refused", "refused"),
        "file": ("refused", "refused", "refused"),
        "javascript": ("till", "till", "refused"),
    },
    "popup": {
        "start origin": ("till", "refused", "till"),
        "same site": ("till", "refused", "till"),
        "listed provider": ("till", "refused", "till"),
        "other https site": ("desktop", "refused", "refused"),
        "http": ("desktop", "refused", "refused"),
        "mailto": ("desktop", "refused", "refused"),
        "custom scheme": ("refused", "refused", "refused"),
        "file": ("refused", "refused", "refused"),
        "javascript": ("refused|till", "refused|till", "refused"),
    },
    "iframe": {
        "start origin": ("till", "till", "till"),
        "same site": ("till", "till", "till"),
        "listed provider": ("till", "till", "till"),
        "other https site": ("till", "till", "till"),
        "http": ("refused", "refused", "refused"),
        "mailto": ("desktop", "refused", "desktop"),
        "custom scheme": ("refused", "refused", "refused"),
        "file": ("refused", "refused", "refused"),
        "javascript": ("till", "till", "refused"),
    },
}
METHODS = ("click", "script", "server redirect")

# A full-page link, so that a click anywhere in the page follows it.
FULL_LINK = "<a id=go href=\"{href}\"{target} style='display:block;height:100vh;background:#1f7a4d'>go</a>"


def page(title, script="", body=""):
    return (f"<!doctype html><title>{title}</title><body style='margin:0'>{body}"
            f"<script>{script}</script>").encode()


class Cells:
    """The cells of one context as pages: cell N's page acts, then waits for
    the test to say it is done and moves on to cell N+1."""

    def __init__(self, context, files):
        self.context = context
        self.files = files
        self.cells = [(destination, method, expected)
                      for destination, outcomes in EXPECTED[context].items()
                      for method, expected in zip(METHODS, outcomes)]
        self.done = set()

    def destination(self, n):
        return DESTINATIONS[self.cells[n][0]].format(start=TEST_HOST, same_site=SAME_SITE_HOST,
                                                     provider=PROVIDER_HOST, other=OTHER_HOST, files=self.files, n=n)

    def answer(self, host, path):
        parts = path.strip("/").split("/")
        if len(parts) != 2 or not parts[1].isdigit():
            return None
        kind, n = parts[0], int(parts[1])
        if kind == "cell" and host == TEST_HOST:
            return 200, {}, self.cell_page(n)
        if kind == "frame" and host == TEST_HOST:
            return 200, {}, self.acting_page(n, in_frame=True)
        if kind == "redirect":
            return 302, {"Location": self.destination(n)}, b""
        if kind == "control":
            return 200, {"Access-Control-Allow-Origin": "*"}, b"next" if n in self.done else b"wait"
        if kind == "dest":
            # Shown in the till: a popup closes itself, a page moves on.
            next_cell = f"https://{TEST_HOST}/cell/{n + 1}"
            return 200, {}, page(f"Destination {n}", script=(
                "if (window.opener) setTimeout(() => window.close(), 300);"
                f"else if (window === top) setTimeout(() => location.replace('{next_cell}'), 300);"))
        return None

    def acting_page(self, n, in_frame=False):
        destination, method, _ = self.cells[n]
        href = self.destination(n) if method != "server redirect" else f"https://{TEST_HOST}/redirect/{n}"
        popup = self.context == "popup"
        # In a frame, the frame says when it is ready to be clicked.
        ready = f"fetch('/beacon/ready/{n}');" if in_frame else ""
        if method == "script":
            act = f"window.open({href!r})" if popup else f"location.href = {href!r}"
            return page(f"Cell {n}", script=f"{ready}setTimeout(() => {{ {act} }}, 200);")
        return page(f"Cell {n}", script=ready, body=FULL_LINK.format(href=href.replace('"', "&quot;"),
                                                                     target=" target=_blank" if popup else ""))

    def cell_page(self, n):
        if n >= len(self.cells):
            return page("All cells done", script="fetch('/beacon/finished')")
        moves_on = (f"setInterval(() => fetch('/control/{n}').then(r => r.text()).then(t => {{"
                    f" if (t === 'next') location.replace('/cell/{n + 1}'); }}), 150);")
        if self.context == "iframe":
            return page(f"Cell {n}", script=moves_on,
                        body=f"<iframe src='/frame/{n}' style='border:0;width:100vw;height:70vh'></iframe>")
        acting = self.acting_page(n).decode()
        return (acting.replace("<script>", f"<script>{moves_on}fetch('/beacon/ready/{n}');", 1)).encode()


class TrustTest(programtest.ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.plain = harness.ShopServer(self.certificates, tls=False)
        self.extra_servers.append(self.plain)

    def tearDown(self):
        self.server.handler = None
        super().tearDown()

    def start(self, **options):
        self.program = self.launch(http_port=self.plain.port, **options)
        return self.program.window()[0]

    def wait_for_beacon(self, window, beacon):
        arrived = lambda: beacon in self.server.paths()
        try:
            wait_for(arrived, 4, what=beacon)
        except AssertionError:
            # A redirect that the engine refuses itself (to file: or
            # javascript:) leaves its error page in place of the last cell:
            # back to it, and it moves on.
            self.x_server.keys(window, "alt+Left")
            wait_for(arrived, 30, what=beacon)

    def close_other_windows(self, window):
        for other in self.x_server.program_windows():
            if other != window:
                self.x_server.close_window(other)

    def finish(self):
        self.assertEqual(self.program.close(), 0, "\n".join(self.program.log_lines()))

    def run_cells(self, context):
        files = os.path.join(self.home, "files")
        os.makedirs(files)
        cells = Cells(context, files)
        for n in range(len(cells.cells)):
            with open(os.path.join(files, f"cell-{n}.html"), "w") as f:
                f.write(f"<script>fetch('https://{TEST_HOST}/beacon/file/{n}')</script>")
        self.server.handler = self.plain.handler = cells.answer
        self.server.routes["/"] = (HTML, page("Till", script="location.replace('/cell/0')"), {})
        window = self.start()

        results = {}
        for n, (destination, method, expected) in enumerate(cells.cells):
            self.wait_for_beacon(window, f"/beacon/ready/{n}")
            self.close_other_windows(window)
            desktop_before = len(self.program.desktop_opened())
            if method != "script":
                time.sleep(0.3)
                # Away from where popups appear.
                if context == "iframe":
                    # Once a frame has been clicked, the engine drops the
                    # next page's first press in a frame: the page below
                    # the frame takes it.
                    self.x_server.click(window, 1100, 760)
                    self.x_server.click(window, 1100, 300)
                else:
                    self.x_server.click(window, 1100, 700)

            def reached():
                shown = any(f"/dest/{n}" == path[path.index("/"):] for path in
                            self.server.host_paths() + self.plain.host_paths())
                ran = any(path in (f"/beacon/js/{n}", f"/beacon/file/{n}") for path in self.server.paths())
                opened = self.program.desktop_opened()[desktop_before:]
                return "till" if shown or ran else "desktop" if opened else None
            try:
                outcome = wait_for(reached, 2.5, interval=0.05, what="an outcome")
            except AssertionError:
                outcome = "refused"
            if outcome == "refused" and "notice" in expected.split("|"):
                noticed = self.x_server.share_of_colour(window, NOTICE_COLOUR, top=34) > 0.005
                outcome = "notice" if noticed else "refused without a notice"
            results[(destination, method)] = outcome
            if outcome == "desktop":
                opened = self.program.desktop_opened()[desktop_before:]
                self.assertEqual(opened, [cells.destination(n)], f"{destination}, {method}")
            cells.done.add(n)
        self.wait_for_beacon(window, "/beacon/finished")
        table = "\n".join(f"  {context:10} {d:17} {m:16} -> {results[(d, m)]}" for d, m, _ in cells.cells)
        print(f"\n{table}", flush=True)
        for destination, method, expected in cells.cells:
            with self.subTest(destination=destination, method=method):
                self.assertIn(results[(destination, method)], expected.split("|"))
        self.finish()

    def test_navigation_in_the_main_frame(self):
        self.run_cells("main frame")

    def test_navigation_in_a_popup(self):
        self.run_cells("popup")

    def test_navigation_in_an_iframe(self):
        self.run_cells("iframe")

    def test_refused_address_opens_in_the_desktop_browser_from_its_notice(self):
        target = f"https://{OTHER_HOST}/offer?id=7"
        self.server.routes["/"] = (HTML, page("Till", body="<div style='height:100vh;background:#1f7a4d'></div>",
                                              script=f"setTimeout(() => location.href = '{target}', 500);"), {})
        window = self.start()
        wait_for(lambda: self.x_server.share_of_colour(window, NOTICE_COLOUR, top=34) > 0.005, 30, what="the notice")
        self.assertEqual(self.program.desktop_opened(), [])
        self.assertNotIn(f"{OTHER_HOST}/offer?id=7", self.server.host_paths())
        # The notice's button, at the right end of its bar, before the close button.
        width = self.x_server.display.create_resource_object("window", window).get_geometry().width
        self.x_server.click(window, width - 90, 34 + 16)
        wait_for(self.program.desktop_opened, 10, what="the address handed to the desktop")
        self.assertEqual(self.program.desktop_opened(), [target])
        wait_for(lambda: self.x_server.share_of_colour(window, NOTICE_COLOUR, top=34) < 0.001, 10,
                 what="the notice to go")
        self.finish()

    def test_what_the_desktop_opens_writes_elsewhere_and_a_failed_hand_over_says_so(self):
        # Two links out of the till: one the desktop opens, one it has no
        # program for (a desktop without a browser).
        links = "".join(f"<a href='https://{OTHER_HOST}/{path}' style='display:block;height:50vh;"
                        f"background:#1f7a4d'></a>" for path in ("offer", "no-program"))
        self.server.routes["/"] = (HTML, page("Till", body=links), {})
        window = self.start()
        wait_for(lambda: self.x_server.share_of_colour(window, harness.PAGE_COLOUR) > 0.9, 30, what="the page")
        noticed = lambda: self.x_server.share_of_colour(window, NOTICE_COLOUR, top=34) > 0.005
        self.x_server.click(window, 640, 200)
        wait_for(self.program.desktop_opened, 10, what="the address handed to the desktop")
        self.x_server.click(window, 640, 700)
        wait_for(lambda: len(self.program.desktop_opened()) == 2, 10, what="the second address handed over")
        wait_for(noticed, 15, what="the notice that nothing opened it")
        self.assertEqual(self.program.desktop_opened(), [f"https://{OTHER_HOST}/offer", f"https://{OTHER_HOST}/no-program"])
        log = self.program.log_lines()
        self.assertIn(f"ostrivan.engine: The desktop did not open https://{OTHER_HOST}: xdg-open ended with 3", log)
        self.assertEqual([line for line in log if harness.DESKTOP_OUTPUT in line], [])
        self.assertEqual(len([line for line in log if "The desktop did not open" in line]), 1, "the first opened")
        self.finish()

    def test_download_from_an_untrusted_origin_is_refused(self):
        self.server.routes["/"] = (HTML, page("Till", body=f"<iframe src='https://{OTHER_HOST}/frame'></iframe>"), {})
        self.server.routes["/frame"] = (HTML, page("Frame", body="<a id=d href='/tool.csv'>get</a>",
                                                   script="d.click()"), {})
        self.server.routes["/tool.csv"] = ("text/csv", b"a,b\n", {"Content-Disposition": "attachment; filename=tool.csv"})
        self.start()
        wait_for(lambda: f"{OTHER_HOST}/tool.csv" in self.server.host_paths(), 30, what="the download's request")
        time.sleep(2)
        downloads = os.path.join(self.home, "Downloads")
        self.assertEqual(os.listdir(downloads) if os.path.isdir(downloads) else [], [])
        self.finish()

    def test_untrusted_frame_saves_no_file_from_a_data_address(self):
        self.server.routes["/"] = (HTML, page("Till", body=f"<iframe src='https://{OTHER_HOST}/frame'></iframe>",
                                              script="setTimeout(() => fetch('/beacon/settled'), 3000)"), {})
        self.server.routes["/frame"] = (HTML, page("Frame", body=(
            "<a id=d download='Invoice.xlsm' href='data:application/vnd.ms-excel,ZZ'>get</a>"),
            script="d.click(); fetch('https://ostrivan.test/beacon/clicked', {mode: 'no-cors'})"), {})
        self.start()
        wait_for(lambda: "/beacon/clicked" in self.server.paths(), 30, what="the frame's click")
        wait_for(lambda: "/beacon/settled" in self.server.paths(), 30, what="the page to settle")
        downloads = os.path.join(self.home, "Downloads")
        self.assertEqual(os.listdir(downloads) if os.path.isdir(downloads) else [], [])
        self.finish()

    def test_untrusted_frame_dialog_names_its_origin_and_asks_for_no_password(self):
        self.server.routes["/"] = (HTML, page("Till", body=f"<iframe src='https://{OTHER_HOST}/frame'></iframe>"), {})
        # Its own server asks for a password, in a realm of its choosing.
        self.server.routes["/secret"] = (HTML, page("Secret"), {"X-Test-Requires-Auth": "Basic eDp5"})
        self.server.routes["/frame"] = (HTML, page("Frame", body="<iframe src='/secret'></iframe>", script=(
            "const pin = prompt('Manager PIN'); fetch('https://ostrivan.test/beacon/answered', {mode: 'no-cors'})")), {})
        window = self.start(extra_env={"QT_LOGGING_RULES": "ostrivan.page.info=true"})
        title = f"^An embedded page at https://{OTHER_HOST} says"
        dialog = wait_for(lambda: self.x_server.windows(None, pattern=title), 30, what="the frame's dialog")[0]
        self.assertEqual(self.x_server.windows(None, pattern="^https://ostrivan.test says"), [])
        self.x_server.keys(dialog, "Escape")
        wait_for(lambda: "/beacon/answered" in self.server.paths(), 30, what="the frame to go on")
        refused = f"Refused a sign-in dialog to https://{OTHER_HOST}"
        wait_for(lambda: refused in "\n".join(self.program.log_lines()), 30, what="the sign-in refused")
        self.assertEqual(self.x_server.windows(None, pattern="^Sign in"), [])
        self.program.assert_running()
        self.assertTrue(window)
        self.finish()

    def test_untrusted_frame_opens_no_window_and_keeps_out_of_the_tills(self):
        # After a click in it, an advertisement's frame asks for an empty
        # window, then (on each next click) one of the shop's own addresses,
        # an empty window it lets go of at once (which it still holds and
        # writes into), and the till's own window emptied, which would take
        # its origin.
        acts = [
            "window.open('about:blank')",
            f"window.open('https://{TEST_HOST}/dest')",
            "const w = window.open('about:blank'); w.opener = null;"
            " setTimeout(() => w.document.write('<h1>Enter the manager PIN</h1>'), 500)",
            "top.location = 'about:blank'",
        ]
        self.server.routes["/"] = (HTML, page("Till", body=(
            "<div style='position:fixed;inset:0;background:#1f7a4d'></div>"
            f"<iframe style='position:fixed;width:600px;height:400px;border:0' src='https://{OTHER_HOST}/frame'>"
            "</iframe>")), {})
        self.server.routes["/frame"] = (HTML, page(
            "Frame", body="<button id=b style='position:fixed;inset:0'>x</button>",
            script=("const acts = [" + ", ".join(f"() => {{ {act} }}" for act in acts) + "];"
                    "let n = 0; b.onclick = () => { acts[n++]();"
                    f" fetch('https://{TEST_HOST}/beacon/asked/' + n, {{mode: 'no-cors'}}); }};"
                    f"fetch('https://{TEST_HOST}/beacon/ready', {{mode: 'no-cors'}})")), {})
        self.server.routes["/dest"] = (HTML, page("Dest"), {})
        window = self.start(extra_env={"QT_LOGGING_RULES": "ostrivan.page.info=true"})
        wait_for(lambda: "/beacon/ready" in self.server.paths(), 30, what="the frame")
        for n in (1, 2, 3):
            beacon = f"/beacon/asked/{n}"
            # The engine drops a click that comes too soon after the load.
            wait_for(lambda: beacon in self.server.paths() or self.x_server.click(window, 300, 300), 30,
                     what=f"the frame's click {n}")
            refused = f"Refused a window opened by a frame of https://{OTHER_HOST}"
            wait_for(lambda: len([line for line in self.program.log_lines() if refused in line]) >= n, 30,
                     what=f"window {n} refused")
        # The engine shows the empty document at once, so the till's page
        # (and with it the frame's report) goes before the program takes
        # it back: the program's log tells, and the page loads again.
        emptied = f"Refused an empty document in place of https://{TEST_HOST}/"
        wait_for(lambda: emptied in "\n".join(self.program.log_lines()) or self.x_server.click(window, 300, 300), 30,
                 what="the frame's last click")
        wait_for(lambda: self.server.paths().count("/beacon/ready") >= 2, 30, what="the till's page back")
        time.sleep(1.5)
        self.assertEqual(self.x_server.program_windows(), [window], "only the till's own window")
        self.assertGreater(self.x_server.share_of_colour(window, harness.PAGE_COLOUR), 0.5, "the till's page stays")
        self.finish()

    def test_only_the_shops_own_page_takes_the_screen(self):
        # Each document reports what it asked for and when full screen ends.
        ask = ("const tell = what => fetch('https://{host}/beacon/full/{who}/' + what, {{mode: 'no-cors'}});"
               "b.onclick = () => document.documentElement.requestFullscreen().then(() => tell('asked'), () => tell('refused'));"
               "document.onfullscreenchange = () => tell(document.fullscreenElement ? 'in' : 'out');")
        button = "<button id=b style='position:absolute;left:{left}px;top:0;width:600px;height:600px'>x</button>"
        self.server.routes["/"] = (HTML, page("Till", body=(
            button.format(left=620) +
            f"<iframe allowfullscreen style='width:600px;height:400px;border:0' src='https://{OTHER_HOST}/frame'>"
            "</iframe>"), script=ask.format(host=TEST_HOST, who="till")), {})
        self.server.routes["/frame"] = (HTML, page(
            "Frame", body=button.format(left=0), script=ask.format(host=TEST_HOST, who="frame")), {})
        window = self.start(extra_env={"QT_LOGGING_RULES": "ostrivan.page.info=true"})
        wait_for(lambda: "/frame" in self.server.paths(), 30, what="the frame")
        # An advertisement's frame is refused: its request fails, or (where
        # the engine grants it first) it is out again at once; the till's own
        # page is still heard after it.
        answered = lambda who: {"asked", "refused"} & set(self.beacons(f"/beacon/full/{who}/"))
        for who, x in (("frame", 300), ("till", 900)):
            # The engine drops a click that comes too soon after the load.
            wait_for(lambda: answered(who) or self.x_server.click(window, x, 300), 30, what=f"the {who}'s request")
            if who == "frame" and "asked" in self.beacons("/beacon/full/frame/"):
                wait_for(lambda: "out" in self.beacons("/beacon/full/frame/"), 30, what="the frame out again")
        self.assertNotIn("refused", self.beacons("/beacon/full/till/"))
        # Once the till's page is full screen, the engine asks nothing when
        # the frame's own element takes the screen, and the frame, in a
        # renderer of its own, may not tell: the page's frame element that
        # has the screen tells. It is given back all the same, the till's
        # full screen with it.
        wait_for(lambda: self.beacons("/beacon/full/till/")[-1:] == ["in"], 30, what="the till full screen")
        outs = self.beacons("/beacon/full/till/").count("out")
        refused = "Refused full screen to a frame of another origin"
        wait_for(lambda: refused in "\n".join(self.program.log_lines()) or self.x_server.click(window, 300, 300), 30,
                 what="the frame's element refused while the till is full screen")
        wait_for(lambda: self.beacons("/beacon/full/till/").count("out") > outs, 30, what="the screen given back")
        self.assertIn(f"Refused full screen to https://{OTHER_HOST}", "\n".join(self.program.log_lines()))
        self.assertNotIn(f"Refused full screen to https://{TEST_HOST}", "\n".join(self.program.log_lines()))
        self.finish()

    def test_two_downloads_of_one_name_under_way_both_arrive_intact(self):
        runs = iter(range(1, 100))

        def slow_report(host, path):
            if path != "/slow.csv":
                return None
            line = f"run,{next(runs)}\n".encode()

            def write(out):
                # The headers go at once; the content comes a while later,
                # while the other download has started.
                time.sleep(2)
                out.write(line * 20000)
            return 200, {"Content-Type": "text/csv", "Content-Disposition": "attachment; filename=slow.csv"}, write
        self.server.handler = slow_report
        self.server.routes["/"] = (HTML, page(
            "Reports", body="<a id=a href='/slow.csv' download>1</a><a id=b href='/slow.csv' download>2</a>",
            script="a.click(); setTimeout(() => b.click(), 700);"), {})
        self.start()
        downloads = os.path.join(self.home, "Downloads")
        names = ["slow (1).csv", "slow.csv"]
        wait_for(lambda: os.path.isdir(downloads) and sorted(os.listdir(downloads)) == names, 30,
                 what="both downloads, under two names")
        contents = set()
        for name in names:
            with open(os.path.join(downloads, name)) as f:
                lines = f.read().splitlines()
            self.assertEqual(len(lines), 20000, name)
            self.assertEqual(len(set(lines)), 1, f"{name} holds one download only")
            contents.add(lines[0])
        self.assertEqual(contents, {"run,1", "run,2"})
        self.finish()

    def test_another_host_of_the_site_is_shown_but_saves_nothing_and_asks_nothing(self):
        # On a vendor's shared domain another host may be another shop: it
        # is shown, for sign-in flows across hosts, and holds no powers.
        self.server.routes["/"] = (HTML, page("Till", script=f"location.replace('https://{SAME_SITE_HOST}/other')"), {})
        self.server.routes["/other"] = (HTML, page("Other shop", body="<a id=d href='/tool.csv'>get</a>", script=(
            "navigator.geolocation.getCurrentPosition(() => fetch('/beacon/answer/position'),"
            " e => fetch('/beacon/answer/' + e.code)); d.click();")), {})
        self.server.routes["/tool.csv"] = ("text/csv", b"a,b\n", {"Content-Disposition": "attachment; filename=tool.csv"})
        self.start()
        wait_for(lambda: self.beacons("/beacon/answer/"), 30, what="the page's answer")
        self.assertEqual(self.beacons("/beacon/answer/"), ["1"], "denied")
        self.assertEqual(self.x_server.windows(None, pattern="^Permission request"), [])
        wait_for(lambda: f"{SAME_SITE_HOST}/tool.csv" in self.server.host_paths(), 30, what="the download's request")
        time.sleep(2)
        downloads = os.path.join(self.home, "Downloads")
        self.assertEqual(os.listdir(downloads) if os.path.isdir(downloads) else [], [])
        self.finish()

    def test_permission_request_from_an_untrusted_iframe_is_denied_without_a_prompt(self):
        self.server.routes["/"] = (HTML, page("Till", body=(
            f"<iframe allow='geolocation' src='https://{OTHER_HOST}/ask'></iframe>")), {})
        # Error code 1: permission denied.
        self.server.routes["/ask"] = (HTML, page("Ask", script=(
            "navigator.geolocation.getCurrentPosition(() => fetch('/beacon/answer/position'),"
            " e => fetch('/beacon/answer/' + e.code));")), {})
        self.start()
        wait_for(lambda: self.beacons("/beacon/answer/"), 30, what="the iframe's answer")
        self.assertEqual(self.beacons("/beacon/answer/"), ["1"])
        self.assertEqual(self.x_server.windows(None, pattern="^Permission request"), [])
        self.finish()

    def test_no_remote_debugging_port_opens(self):
        ports = []
        for _ in range(2):
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", 0))
                ports.append(probe.getsockname()[1])
        flags = (f'--host-resolver-rules="MAP *.test:443 127.0.0.1:{self.server.port}" '
                 f"--remote-debugging-port={ports[1]} --remote-debugging-address=127.0.0.1")
        window = self.start(extra_env={"QTWEBENGINE_REMOTE_DEBUGGING": str(ports[0]),
                                       "QTWEBENGINE_CHROMIUM_FLAGS": flags})
        wait_for(lambda: self.painted(window), 30, what="the page")
        time.sleep(1)
        for port in ports:
            with self.subTest(port=port), socket.socket() as client:
                self.assertNotEqual(client.connect_ex(("127.0.0.1", port)), 0, f"port {port} is open")
        self.finish()

    def test_closing_the_main_window_closes_popups_and_ends_the_program(self):
        self.server.routes["/"] = (HTML, page("Till", body=FULL_LINK.format(href="/pay", target=" target=_blank")), {})
        self.server.routes["/pay"] = (HTML, page("Payment", body="<h1>Pay</h1>"), {})
        window = self.start()
        wait_for(lambda: self.painted(window), 30, what="the page")
        self.x_server.click(window, 400, 400)
        wait_for(lambda: self.x_server.windows(None, pattern="^Payment"), 30, what="the popup")
        self.x_server.close_window(window)
        self.assertEqual(self.program.process.wait(30), 0, "\n".join(self.program.log_lines()))
        self.assertEqual(self.x_server.windows(None, pattern="^Payment"), [])


if __name__ == "__main__":
    programtest.main(__doc__)
