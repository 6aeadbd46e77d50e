"""The till proves who it is to sites that admit only the business's tills:
a client certificate from the user's store, chosen by staff or named by the
build, sent to the shop's own origins and to no other. Real engine, own X
server, an HTTPS server on loopback that asks every connection for a
certificate from the tests' till authority.

Usage: test_certificates.py PATH_TO_OSTRIVAN PATH_TO_OSTRIVAN_BUILT_WITH_A_CERTIFICATE [unittest options]
(the second built with OSTRIVAN_CLIENT_CERTIFICATE naming till-07)"""

import signal
import sys

import harness
import programtest
from harness import NOTICE_COLOUR, OTHER_HOST, PROFILE_WARNING, PROVIDER_HOST, SAME_SITE_HOST, TEST_HOST, wait_for

HTML = "text/html"
CHOOSER = "^Select a certificate$"
# The shop's page, with a frame of another site and one of another host of
# the shop's own site: each asks for a certificate of its own.
START_PAGE = (f"<!doctype html><title>Till</title><body>"
              f"<iframe src='https://{OTHER_HOST}/frame'></iframe>"
              f"<iframe src='https://{SAME_SITE_HOST}/frame'></iframe>"
              "<script>addEventListener('load', () => fetch('/beacon/load'))</script>").encode()
FRAME = b"<!doctype html><title>Frame</title><p>frame"

# (case, built with the certificate named, the store's certificates, whether
# staff are asked, the key they press, the certificate the shop's page gets)
CASES = [
    ("no certificate named: Return takes the highlighted one", False, ["till-07"], True, "Return", "till-07"),
    ("named, one of two in the store: sent unasked", True, ["till-99", "till-07"], False, None, "till-07"),
    ("named, and its renewal: the renewal sent unasked", True, ["till-07", "till-07 renewed"], False, None,
     "till-07 (renewed)"),
    ("named, not in the store: none sent, nobody asked", True, ["till-99"], False, None, None),
]


class ClientCertificateTest(programtest.ProgramTestCase):
    named_build = None  # the program built with OSTRIVAN_CLIENT_CERTIFICATE

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tills = {name: cls.certificates.issue_till(name) for name in ("till-07", "till-99")}
        # Renewed before the old one ends: both in the store for a while.
        cls.tills["till-07 renewed"] = cls.certificates.issue_till("till-07", days=30, unit="renewed")
        cls.guarded = harness.ShopServer(cls.certificates, client_ca=cls.certificates.till_ca)
        cls.guarded.routes["/"] = (HTML, START_PAGE, {})
        cls.guarded.routes["/frame"] = (HTML, FRAME, {})

    @classmethod
    def tearDownClass(cls):
        cls.guarded.close()
        super().tearDownClass()

    def sent(self, where):
        with self.guarded._lock:
            return [name for place, name in self.guarded.client_names if place == where]

    def test_the_shops_sites_get_the_tills_certificate_and_no_other_site_does(self):
        table = []
        for case, named, store, asked, key, expected in CASES:
            with self.subTest(case):
                self.home = harness.temporary_home(self.certificates)
                for name in store:
                    self.certificates.import_till(self.home, self.tills[name])
                with self.guarded._lock:
                    self.guarded.client_names.clear()
                program = self.launch(binary=self.named_build if named else None, port=self.guarded.port)
                # A case that fails leaves no program or chooser behind for the next.
                self.addCleanup(program.kill)
                if asked:
                    chooser = wait_for(lambda: self.x_server.windows(None, pattern=CHOOSER), 30,
                                       what="the certificate chooser")[0]
                    self.x_server.keys(chooser, key)
                wait_for(lambda: self.sent(f"{TEST_HOST}/beacon/load"), 30, what="the shop's page to load")
                wait_for(lambda: self.sent(f"{OTHER_HOST}/frame") and self.sent(f"{SAME_SITE_HOST}/frame"), 30,
                         what="the frames to load")
                start, beacon = self.sent(f"{TEST_HOST}/"), self.sent(f"{TEST_HOST}/beacon/load")
                other, same_site = self.sent(f"{OTHER_HOST}/frame"), self.sent(f"{SAME_SITE_HOST}/frame")
                table.append(f"  {case:56} page: {start[0]}, later: {beacon[0]}, other site: {other[0]}, "
                             f"other host: {same_site[0]}")
                self.assertEqual(start, [expected])
                # The choice holds for the rest of the run: no second question.
                self.assertEqual(beacon, [expected])
                self.assertEqual(self.x_server.windows(None, pattern=CHOOSER), [])
                self.assertEqual(other, [None])
                self.assertEqual(same_site, [None])
                log = "\n".join(program.log_lines())
                if named and expected is None:
                    # Whoever sets the till up learns why it did not sign in.
                    self.assertIn(f"Sent no client certificate to https://{TEST_HOST}: none of the 1 that it accepts "
                                  "meets the build's conditions", log)
                self.assertEqual(program.close(), 0, log)
                harness.remove_home(self.home)
        print("\n" + "\n".join(table), flush=True)

    def test_a_cancelled_chooser_is_named_on_the_page_and_reload_asks_again(self):
        # (case, what staff do after cancelling, the certificate the shop's page gets)
        for case, then, expected in (("reload, then choose", "reload", "till-07"),
                                     ("go on without one", "without", None)):
            with self.subTest(case):
                self.home = harness.temporary_home(self.certificates)
                self.certificates.import_till(self.home, self.tills["till-07"])
                with self.guarded._lock:
                    self.guarded.client_names.clear()
                program = self.launch(port=self.guarded.port,
                                      extra_env={"QT_LOGGING_RULES": "ostrivan.certificates.info=true"})
                self.addCleanup(program.kill)
                chooser = wait_for(lambda: self.x_server.windows(None, pattern=CHOOSER), 30,
                                   what="the certificate chooser")[0]
                self.x_server.keys(chooser, "Escape")
                window = program.window()[0]
                wait_for(lambda: self.x_server.share_of_colour(window, NOTICE_COLOUR, top=34) > 0.005, 30,
                         what="the notice that no certificate was chosen")
                # The page waits: the engine keeps no "none" for the site.
                self.assertEqual(self.sent(f"{TEST_HOST}/"), [])
                if then == "reload":
                    self.x_server.click(window, *self.buttons(window)["reload"])
                    chooser = wait_for(lambda: self.x_server.windows(None, pattern=CHOOSER), 30,
                                       what="the certificate chooser again")[0]
                    self.x_server.keys(chooser, "Return")
                else:
                    # The notice's last button, left of its close button.
                    width = self.x_server.display.create_resource_object("window", window).get_geometry().width
                    self.x_server.click(window, width - 80, 34 + 16)
                wait_for(lambda: self.sent(f"{TEST_HOST}/beacon/load"), 30, what="the shop's page to load")
                self.assertEqual(self.sent(f"{TEST_HOST}/"), [expected])
                self.assertEqual(self.sent(f"{TEST_HOST}/beacon/load"), [expected])
                wait_for(lambda: self.x_server.share_of_colour(window, NOTICE_COLOUR, top=34) == 0, 15,
                         what="the notice to go")
                log = "\n".join(program.log_lines())
                self.assertIn(f"No client certificate was chosen for https://{TEST_HOST}", log)
                self.assertEqual(program.close(), 0, log)
                harness.remove_home(self.home)

    def test_the_notice_of_a_certificate_not_chosen_goes_with_the_page_that_waited(self):
        # The till's page asks the provider's server, which admits only the
        # business's tills; staff choose no certificate, then go to a page
        # that does not ask it.
        self.certificates.import_till(self.home, self.tills["till-07"])
        self.server.routes["/"] = (HTML, (
            "<!doctype html><title>Till</title><body style='margin:0'>"
            "<a href='/two' style='display:block;height:100vh;background:#1f7a4d'></a>"
            f"<script>fetch('https://{PROVIDER_HOST}/frame', {{mode: 'no-cors'}})</script>").encode(), {})
        self.server.routes["/two"] = (HTML, b"<!doctype html><title>Two</title><p>two", {})
        program = self.launch(host_rules=(f"MAP {PROVIDER_HOST}:443 127.0.0.1:{self.guarded.port}",))
        self.addCleanup(program.kill)
        chooser = wait_for(lambda: self.x_server.windows(None, pattern=CHOOSER), 30, what="the certificate chooser")[0]
        self.x_server.keys(chooser, "Escape")
        window = program.window()[0]
        noticed = lambda: self.x_server.share_of_colour(window, NOTICE_COLOUR, top=34) > 0.005
        wait_for(noticed, 30, what="the notice that no certificate was chosen")
        # The engine may drop the first click after the chooser has gone.
        wait_for(lambda: "/two" in self.server.paths() or self.x_server.click(window, 640, 500), 30, interval=1,
                 what="the next page")
        wait_for(lambda: not noticed(), 15, what="the notice to go")
        self.assertEqual(self.sent(f"{PROVIDER_HOST}/frame"), [])
        self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))

    def test_a_question_nobody_answers_does_not_hold_the_till_at_its_end(self):
        # Started before anyone is at the till, ended at night.
        self.certificates.import_till(self.home, self.tills["till-07"])
        with self.guarded._lock:
            self.guarded.client_names.clear()
        program = self.launch(port=self.guarded.port)
        wait_for(lambda: self.x_server.windows(None, pattern=CHOOSER), 30, what="the certificate chooser")
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.process.wait(30), 0)
        self.assertNotIn(PROFILE_WARNING, "\n".join(program.log_lines()))
        # What waited for the answer went on without a certificate.
        self.assertNotIn("till-07", self.sent(f"{TEST_HOST}/"))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    ClientCertificateTest.named_build = sys.argv.pop(2)
    programtest.main(__doc__)
