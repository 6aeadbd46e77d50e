"""What the built ostrivan program does with what a page asks of a browser:
printing, downloads, popups, permission prompts, browser keys and a crashed
renderer. Real engine, own X server, the shop's pages over HTTPS on loopback.

Usage: test_browser.py PATH_TO_OSTRIVAN [unittest options]"""

import base64
import glob
import os
import signal
import tempfile
import time

import harness
import programtest
from harness import PAGE_COLOUR, PROVIDER_HOST, SECOND_PAGE_COLOUR, TEST_HOST, wait_for

HTML = "text/html"


def page(title, script="", body=""):
    return (f"<!doctype html><title>{title}</title><body style='margin:0'>{body}"
            f"<script>{script}</script>").encode()


class BrowserDefaultsTest(programtest.ProgramTestCase):
    def start(self):
        self.program = self.launch()
        return self.program.window()[0]

    def finish(self):
        self.assertEqual(self.program.close(), 0, "\n".join(self.program.log_lines()))

    def test_print_opens_one_dialog_and_prints_to_the_chosen_printer(self):
        self.server.routes["/"] = (HTML, page("Receipt 42", body="<h1>Receipt 42</h1>", script=(
            "addEventListener('load', () => { window.print(); setTimeout(() => window.print(), 500); });")), {})
        # A print server of the test's own, whose queue the dialog offers first.
        print_server = harness.PrintServer(printers=("office",), default="office")
        self.addCleanup(print_server.close)
        self.program = self.launch(extra_env={"CUPS_SERVER": print_server.socket})
        window = self.program.window()[0]
        dialogs = lambda: self.x_server.windows(None, pattern="^Print")
        wait_for(dialogs, 30, what="the print dialog")
        time.sleep(1.5)
        self.assertEqual(len(dialogs()), 1, "a second request brings no second dialog")

        # Cancelled: nothing is printed.
        self.x_server.keys(dialogs()[0], "Escape")
        wait_for(lambda: not dialogs(), 10, what="the dialog to close")
        time.sleep(1)
        self.assertEqual(print_server.documents(), [])

        # Ctrl+P asks again; Return prints on the server's default queue.
        self.x_server.click(window, 400, 400)
        self.x_server.keys(window, "ctrl+p")
        dialog = wait_for(dialogs, 30, what="the print dialog after Ctrl+P")[0]
        self.x_server.keys(dialog, "Return")
        documents = wait_for(print_server.documents, 60, what="the printed document")
        self.assertEqual(len(documents), 1)
        self.assertEqual(documents[0][1][:5], b"%PDF-")
        self.assertEqual(glob.glob(os.path.join(self.home, "*.pdf")), [], "nothing printed to a file")
        self.finish()

    def test_print_from_an_iframe_opens_the_dialog(self):
        # Web tills often print a receipt from an iframe; newer engines report
        # that print apart from the page's own.
        self.server.routes["/receipt"] = (HTML, page("Receipt 43", body="<h1>Receipt 43</h1>",
                                                     script="addEventListener('load', () => window.print());"), {})
        self.server.routes["/"] = (HTML, page("Till", body="<iframe src='/receipt'></iframe>"), {})
        self.start()
        dialogs = lambda: self.x_server.windows(None, pattern="^Print")
        dialog = wait_for(dialogs, 30, what="the print dialog for the iframe's print")[0]
        self.x_server.keys(dialog, "Escape")
        wait_for(lambda: not dialogs(), 10, what="the dialog to close")
        self.finish()

    def test_downloads_land_in_downloads_without_overwriting(self):
        runs = iter(range(1, 100))
        self.server.routes["/report.csv"] = ("text/csv", lambda: f"run,{next(runs)}\n".encode(),
                                             {"Content-Disposition": "attachment; filename=report.csv"})
        self.server.routes["/"] = (HTML, page("Reports", body=(
            "<a id=d href='/report.csv' style='display:block;height:100vh;background:#1f7a4d'>export</a>"),
                                              script="addEventListener('load', () => d.click());"), {})
        window = self.start()
        downloads = os.path.join(self.home, "Downloads")
        first = os.path.join(downloads, "report.csv")
        wait_for(lambda: os.path.exists(first), 30, what="the first download")

        buttons = self.buttons(window)
        self.x_server.click(window, *buttons["reload"])  # reload: the page exports again
        second = os.path.join(downloads, "report (1).csv")
        wait_for(lambda: os.path.exists(second), 30, what="the second download")
        with open(first) as f:
            self.assertEqual(f.read(), "run,1\n")
        with open(second) as f:
            self.assertEqual(f.read(), "run,2\n")
        self.assertEqual(sorted(os.listdir(downloads)), ["report (1).csv", "report.csv"], "no partial files left")
        # Finished rows leave the bar after a while, and the bar with them:
        # the page has the whole window again.
        bottom = self.x_server.display.create_resource_object("window", window).get_geometry().height - 20
        wait_for(lambda: self.x_server.share_of_colour(window, PAGE_COLOUR, top=bottom) > 0.95, 40,
                 what="the downloads bar to go")
        self.finish()

    def test_popup_loads_with_its_opener_and_closes_itself(self):
        # Only the user opens windows: the whole page is a button that does.
        self.server.routes["/"] = (HTML, page("Till", body=(
            "<button id=b style='width:100vw;height:100vh;border:0;background:#1f7a4d'"
            " onclick=\"window.open('/pay', 'pay', 'width=500,height=400')\">Pay</button>")), {})
        self.server.routes["/pay"] = (HTML, page("Payment", script=(
            "addEventListener('load', () => fetch('/beacon/pay?opener=' + (window.opener ? 'yes' : 'no'))"
            ".then(() => setTimeout(() => window.close(), 1000)));")), {})
        window = self.start()
        wait_for(lambda: self.painted(window), 30, what="the page")
        self.x_server.click(window, 1100, 700)
        popups = lambda: self.x_server.windows(None, pattern="^Payment")
        wait_for(popups, 30, what="the popup window")
        wait_for(lambda: self.beacons("/beacon/pay?opener="), 30, what="the popup's page")
        self.assertEqual(self.beacons("/beacon/pay?opener="), ["yes"])
        wait_for(lambda: not popups(), 15, what="the popup to close itself")
        self.program.assert_running()
        self.assertTrue(self.x_server.windows("Ostrivan"))
        self.finish()

    def test_popup_takes_its_size_shows_its_origin_and_closes_from_its_bar(self):
        self.server.routes["/"] = (HTML, page("Till", body=(
            "<button style='width:100vw;height:100vh;border:0;background:#1f7a4d'"
            " onclick=\"window.open('/pay', 'pay', 'width=520,height=380')\">Pay</button>")), {})
        self.server.routes["/pay"] = (HTML, page("Payment", body="<div style='height:100vh;background:#2a4f9c'>"), {})
        window = self.start()
        wait_for(lambda: self.painted(window), 30, what="the page")
        self.x_server.click(window, 1100, 700)
        popup = wait_for(lambda: self.x_server.windows(None, pattern="^Payment"), 30, what="the popup")[0]
        geometry = self.x_server.display.create_resource_object("window", popup).get_geometry()
        self.assertEqual(geometry.width, 520)
        self.assertGreater(geometry.height, 380, "the page's area and the origin bar above it")
        self.assertLess(geometry.height, 380 + 60)
        wait_for(lambda: self.x_server.share_of_colour(popup, SECOND_PAGE_COLOUR, top=geometry.height - 380) > 0.9,
                 15, what="the popup's page below its bar")
        # The bar's close button, at its right end.
        self.x_server.click(popup, geometry.width - 14, (geometry.height - 380) // 2)
        wait_for(lambda: not self.x_server.windows(None, pattern="^Payment"), 15, what="the popup to close")
        self.program.assert_running()
        self.finish()

    def test_popup_that_turns_into_a_download_closes_itself(self):
        self.server.routes["/export.csv"] = ("text/csv", b"till,1\n",
                                             {"Content-Disposition": "attachment; filename=export.csv"})
        self.server.routes["/"] = (HTML, page("Till", body=(
            "<button style='width:100vw;height:100vh;border:0;background:#1f7a4d'"
            " onclick=\"window.open('/export.csv')\">Export</button>")), {})
        window = self.start()
        wait_for(lambda: self.painted(window), 30, what="the page")
        self.x_server.click(window, 1100, 700)
        saved = os.path.join(self.home, "Downloads", "export.csv")
        wait_for(lambda: os.path.exists(saved), 30, what="the download")
        wait_for(lambda: self.x_server.program_windows() == [window], 15, what="the empty popup to close")
        self.finish()

    def test_permission_answers_reach_the_page_and_are_kept_across_a_restart(self):
        # The shop's page asks, then the listed sign-in site, which staff deny.
        # Each page tells what it reads before it asks (a page shows its
        # "turn notifications on" only while that is "default"), what the
        # answer is, and what it reads then.
        self.server.routes["/"] = (HTML, page("Till", script=(
            "addEventListener('load', () => { const before = Notification.permission;"
            " Notification.requestPermission()"
            ".then(answer => fetch(`/beacon/permission/${location.hostname}/${before}/${answer}/`"
            " + Notification.permission))"
            f".then(() => {{ if (location.hostname == '{TEST_HOST}') location = 'https://{PROVIDER_HOST}/'; }}); }});")),
            {})
        answers = lambda: self.beacons("/beacon/permission/")
        prompts = lambda: self.x_server.windows(None, pattern="^Permission request")
        window = self.start()
        self.x_server.keys(wait_for(prompts, 30, what="the first prompt")[0], "alt+a")
        wait_for(lambda: len(answers()) == 1 and prompts(), 30, what="the second prompt")
        self.x_server.keys(prompts()[0], "alt+d")
        wait_for(lambda: len(answers()) == 2, 15, what="the second answer in the page")
        self.assertEqual(answers(), [f"{TEST_HOST}/default/granted/granted", f"{PROVIDER_HOST}/default/denied/denied"])

        # The answers hold for the sites: asked again, no prompt.
        self.x_server.click(window, *self.buttons(window)["reload"])
        wait_for(lambda: len(answers()) == 3, 15, what="the answer after a reload")
        self.assertEqual(answers()[2], f"{PROVIDER_HOST}/denied/denied/denied")
        self.finish()
        # And after a restart, for both, from the start: staff answer once.
        self.server.requests.clear()
        self.start()
        wait_for(lambda: len(answers()) == 2, 30, what="the answers after a restart")
        self.assertEqual(answers(), [f"{TEST_HOST}/granted/granted/granted", f"{PROVIDER_HOST}/denied/denied/denied"])
        self.assertEqual(prompts(), [])
        self.finish()

    def test_each_sites_zoom_is_kept_across_a_restart(self):
        # The till's page links to the provider's, which links back; each
        # reports its zoom as it loads and as it changes.
        report = ("const r = () => fetch('https://{host}/beacon/zoom/{name}/' + devicePixelRatio.toFixed(2));"
                  "addEventListener('load', r); addEventListener('resize', r);")
        for path, host, name, link in (("/", TEST_HOST, "till", f"https://{PROVIDER_HOST}/provider"),
                                       ("/provider", PROVIDER_HOST, "provider", f"https://{TEST_HOST}/")):
            self.server.routes[path] = (HTML, page(name, script=report.format(host=host, name=name), body=(
                f"<a href='{link}' style='display:block;height:100vh;background:#1f7a4d'></a>")), {})
        zooms = lambda: self.beacons("/beacon/zoom/")
        reported = lambda *wanted: wait_for(lambda: zooms()[-1:] == list(wanted), 30, what=f"the zoom {wanted}")
        window = self.start()
        reported("till/1.00")
        self.x_server.keys(window, "ctrl+plus", "ctrl+plus")
        reported("till/1.25")
        # Another site is shown at its own zoom, and keeps its own.
        self.x_server.click(window, 400, 400)
        reported("provider/1.00")
        self.x_server.keys(window, "ctrl+minus")
        reported("provider/0.90")
        # The engine drops a click that comes at once after a key.
        wait_for(lambda: self.x_server.click(window, 400, 400) or zooms()[-1] != "provider/0.90", 30, interval=1,
                 what="the till's page again")
        reported("till/1.25")
        self.finish()
        # After a restart, each from its first showing.
        self.server.requests.clear()
        window = self.start()
        reported("till/1.25")
        self.x_server.click(window, 400, 400)
        reported("provider/0.90")
        self.finish()

    # The browser keys, each with what the program does when the page leaves
    # it alone: "fetch" (a page is fetched: reload, back, forward), "resize"
    # (the page's area changes: zoom, the find bar) or "dialog" (printing).
    BROWSER_KEYS = [("F5", "fetch"), ("ctrl+r", "fetch"), ("ctrl+f", "resize"), ("ctrl+p", "dialog"),
                    ("ctrl+plus", "resize"), ("ctrl+0", "resize"), ("ctrl+minus", "resize"),
                    ("alt+Left", "fetch"), ("alt+Right", "fetch")]

    def browser_key_outcomes(self, prevent):
        """Presses each browser key in a page that does or does not call
        preventDefault() on it; returns {key: (page saw it, what happened)}."""
        script = (f"const prevent = {'true' if prevent else 'false'};"
                  "addEventListener('keydown', e => { fetch('/beacon/key/' + e.key); if (prevent) e.preventDefault(); });"
                  "addEventListener('resize', () => fetch('/beacon/size/' + innerWidth + 'x' + innerHeight));")
        # Page one is a link to page two, so that there is history.
        self.server.routes["/"] = (HTML, page("Keys one", script=script, body=(
            "<a href='/two' style='display:block;height:100vh;background:#1f7a4d'>two</a>")), {})
        self.server.routes["/two"] = (HTML, page("Keys two", script=script), {})
        window = self.start()
        wait_for(lambda: self.painted(window), 30, what="page one")
        self.x_server.click(window, 400, 400)
        wait_for(lambda: self.server.paths().count("/two") == 1, 30, what="page two")
        self.wait_for_the_keys(window)
        dialogs = lambda: self.x_server.windows(None, pattern="^Print")
        outcomes = {}
        for key, action in self.BROWSER_KEYS:
            pages, sizes = len(self.server.documents_fetched()), len(self.beacons("/beacon/size/"))
            keys_seen = len(self.beacons("/beacon/key/"))
            self.x_server.keys(window, key)

            def happened():
                return ([what for what, now in (("dialog", bool(dialogs())),
                                                ("fetch", len(self.server.documents_fetched()) > pages),
                                                ("resize", len(self.beacons("/beacon/size/")) > sizes)) if now])
            if prevent:
                # The page keeps the key: nothing is to come, and two seconds
                # show that.
                try:
                    outcome = wait_for(lambda: happened()[:1], 2, interval=0.05, what="the program's action")[0]
                except AssertionError:
                    outcome = "nothing"
            else:
                # The page leaves it to the program: its action comes, later
                # on a loaded machine. Printing lays the page out on paper
                # before its dialog shows, which the page sees as a resize.
                try:
                    outcome = wait_for(lambda: action in happened() and action, 15, interval=0.05,
                                       what="the program's action")
                except AssertionError:
                    outcome = (happened() or ["nothing"])[0]
            seen = len(self.beacons("/beacon/key/")) > keys_seen
            outcomes[key] = (seen, outcome)
            if outcome == "dialog":
                self.x_server.keys(dialogs()[0], "Escape")
                wait_for(lambda: not dialogs(), 10, what="the print dialog to close")
            if key == "ctrl+f" and outcome == "resize":
                self.close_find_bar(window)
            if outcome == "fetch":
                # A new document (reloaded, back, forward): the next key is for it.
                self.wait_for_the_keys(window)
            time.sleep(0.7)
        return window, outcomes

    def wait_for_the_keys(self, window):
        """Until the page's document has the keys: Shift, which neither the
        page nor the program acts on, is pressed until the page reports it.
        Keys that come earlier, right after a document's load, may not reach
        it (under load, a reload's document missed the next key)."""
        def reported():
            before = self.beacons("/beacon/key/").count("Shift")
            self.x_server.keys(window, "shift")
            try:
                return wait_for(lambda: self.beacons("/beacon/key/").count("Shift") > before, 1, what="Shift")
            except AssertionError:
                return False
        wait_for(reported, 30, interval=0, what="the page to have the keys")

    def close_find_bar(self, window):
        """Escape closes the find bar, which has the keys once it shows, and
        the page gets its height back: waited for, so that the next key's
        outcome is its own (under load, that resize came after the next
        key and was taken for its action)."""
        sizes = len(self.beacons("/beacon/size/"))
        for _ in range(3):
            self.x_server.keys(window, "Escape")
            try:
                wait_for(lambda: len(self.beacons("/beacon/size/")) > sizes, 5, interval=0.05,
                         what="the page's height back")
                return
            except AssertionError:
                pass  # pressed before the bar had the keys
        raise AssertionError("Escape did not close the find bar")

    def test_browser_keys_go_to_the_page_first(self):
        for prevent in (False, True):
            with self.subTest(prevent=prevent):
                self.server.requests.clear()
                window, outcomes = self.browser_key_outcomes(prevent)
                print("\n" + "\n".join(f"  preventDefault={prevent!s:5} {key:10} page saw it: {seen!s:5} program: {done}"
                                         for key, (seen, done) in outcomes.items()), flush=True)
                for key, action in self.BROWSER_KEYS:
                    with self.subTest(key=key):
                        self.assertEqual(outcomes[key], (True, "nothing" if prevent else action))
                if not prevent:
                    # Outside full screen, Escape is the page's too.
                    self.x_server.keys(window, "Escape")
                    wait_for(lambda: "Escape" in self.beacons("/beacon/key/"), 15, what="Escape in the page")
                self.finish()

    def test_typing_goes_into_the_page_with_no_click(self):
        self.server.routes["/"] = (HTML, page("Log in", body="<input id=user autofocus>", script=(
            "user.addEventListener('change', () => fetch('/beacon/typed/' + encodeURIComponent(user.value)));"
            "addEventListener('keydown', e => fetch('/beacon/key/' + e.key));")), {})
        window = self.start()
        wait_for(lambda: "/" in self.server.paths(), 30, what="the page")
        self.wait_for_the_keys(window)
        self.x_server.type_text(window, "clerk7")
        self.x_server.keys(window, "Return")
        wait_for(lambda: self.beacons("/beacon/typed/"), 15, what="the typed name in the page")
        self.assertEqual(self.beacons("/beacon/typed/"), ["clerk7"])

        # After a press of Reload, keys still go into the page, and Enter
        # does not press Reload again.
        self.x_server.click(window, *self.buttons(window)["reload"])
        wait_for(lambda: self.server.paths().count("/") == 2, 15, what="the page reloaded")
        self.wait_for_the_keys(window)
        self.x_server.type_text(window, "scan42")
        self.x_server.keys(window, "Return")
        wait_for(lambda: len(self.beacons("/beacon/typed/")) == 2, 15, what="the scanned code in the page")
        self.assertEqual(self.beacons("/beacon/typed/"), ["clerk7", "scan42"])
        time.sleep(1)
        self.assertEqual(self.server.paths().count("/"), 2, "Enter pressed no button")
        self.finish()

    def test_killed_renderer_brings_the_page_back(self):
        window = self.start()
        wait_for(lambda: self.x_server.share_of_colour(window, PAGE_COLOUR) > 0.9, 30, what="the page")
        renderers = wait_for(self.program.renderer_pids, 10, what="the renderer process")
        for pid in renderers:
            os.kill(pid, signal.SIGKILL)
        wait_for(lambda: self.server.documents() == ["one", "one"], 30, what="the page fetched again")
        wait_for(lambda: self.x_server.share_of_colour(window, PAGE_COLOUR) > 0.9, 30, what="the page back on screen")
        self.program.assert_running()
        self.finish()

    def test_sign_in_dialog_sends_the_credentials_and_never_logs_them(self):
        expected = "Basic " + base64.b64encode(b"clerk:s3cret-till").decode()
        self.server.routes["/"] = (HTML, page("Back office", body="<div style='height:100vh;background:#1f7a4d'>"),
                                   {"X-Test-Requires-Auth": expected})
        window = self.start()
        dialog = wait_for(lambda: self.x_server.windows(None, pattern="^Sign in"), 30, what="the sign-in dialog")[0]
        self.x_server.type_text(dialog, "clerk")
        self.x_server.keys(dialog, "Tab")
        self.x_server.type_text(dialog, "s3cret-till")
        self.x_server.keys(dialog, "Return")
        wait_for(lambda: self.x_server.share_of_colour(window, PAGE_COLOUR) > 0.9, 30, what="the signed-in page")
        self.assertIn(expected, self.server.authorizations)
        self.finish()
        log = "\n".join(self.program.log_lines())
        self.assertNotIn("s3cret", log)
        self.assertNotIn(expected.split()[1], log)

    def test_untrusted_certificate_is_refused(self):
        # A home whose certificate store does not trust the test CA.
        harness.remove_home(self.home)
        self.home = tempfile.mkdtemp(prefix="ostrivan-home-")
        window = self.start()
        time.sleep(5)
        self.assertNotIn("/", self.server.paths(), "no request goes over a connection the engine does not trust")
        self.assertLess(self.x_server.share_of_colour(window, PAGE_COLOUR), 0.01)
        self.finish()


if __name__ == "__main__":
    programtest.main(__doc__)
