"""The languages of the built ostrivan program: its pages hear the user's, as
the system reports them, or the business's where its build names them; its
own questions and Qt's dialogs speak the user's. Real engine, own X server,
the shop's page over HTTPS on loopback.

Usage: test_languages.py PATH_TO_OSTRIVAN PATH_TO_OSTRIVAN_BUILT_WITH_DE_AT [unittest options]"""

import json
import sys
import urllib.parse

import programtest
from harness import wait_for

HTML = "text/html"
REPORT = ("<!doctype html><title>Till</title><script>"
          "fetch('/beacon/languages/' + encodeURIComponent(JSON.stringify({"
          " language: navigator.language, languages: navigator.languages,"
          " intl: Intl.NumberFormat().resolvedOptions().locale, price: Intl.NumberFormat().format(1234.5)})));"
          "</script>").encode()

# (environment or build, extra environment, navigator.language,
#  navigator.languages, the Accept-Language header)
CASES = [
    ("C locale", {"LANG": "C.UTF-8"}, "en-US", ["en-US", "en"], "en-US,en;q=0.9"),
    ("LANG=de_DE", {"LANG": "de_DE.UTF-8"}, "de-DE", ["de-DE", "de", "en-US", "en"],
     "de-DE,de;q=0.9,en-US;q=0.8,en;q=0.7"),
    ("LANG=en_GB", {"LANG": "en_GB.UTF-8"}, "en-GB", ["en-GB", "en"], "en-GB,en;q=0.9"),
    ("LANG=uk_UA, LANGUAGE=uk:de", {"LANG": "uk_UA.UTF-8", "LANGUAGE": "uk:de"}, "uk",
     ["uk", "uk-UA", "de", "de-DE", "en-US", "en"], "uk,uk-UA;q=0.9,de;q=0.8,de-DE;q=0.7,en-US;q=0.6,en;q=0.5"),
    ("LC_ALL=fr_FR over LANG=de_DE", {"LC_ALL": "fr_FR.UTF-8", "LANG": "de_DE.UTF-8"}, "fr-FR",
     ["fr-FR", "fr", "en-US", "en"], "fr-FR,fr;q=0.9,en-US;q=0.8,en;q=0.7"),
    ("built with de-AT,de, user LANG=uk_UA", {"LANG": "uk_UA.UTF-8"}, "de-AT", ["de-AT", "de", "en-US", "en"],
     "de-AT,de;q=0.9,en-US;q=0.8,en;q=0.7"),
]


class LanguagesTest(programtest.ProgramTestCase):
    fixed_build = None  # the program built with OSTRIVAN_WEB_LANGUAGES=de-AT,de

    def test_pages_hear_the_tills_languages(self):
        self.server.routes["/"] = (HTML, REPORT, {})
        table = []
        for name, env, language, languages, header in CASES:
            with self.subTest(name):
                self.server.requests.clear()
                self.server.accept_languages.clear()
                binary = self.fixed_build if name.startswith("built") else None
                program = self.launch(binary=binary, extra_env=env)
                program.window()
                reported = wait_for(lambda: self.beacons("/beacon/languages/"), 30, what="the page's report")
                heard = json.loads(urllib.parse.unquote(reported[0]))
                sent = dict(self.server.accept_languages).get("/")
                table.append(f"  {name:38} {heard['language']:6} {heard['price']:>9}  {sent}")
                self.assertEqual(heard["language"], language)
                self.assertEqual(heard["languages"], languages)
                self.assertEqual(heard["intl"], language, "Intl's default locale")
                self.assertEqual(sent, header)
                self.assertEqual(program.close(), 0, "\n".join(program.log_lines()))
        print("\n" + "\n".join(table), flush=True)

    def test_staff_read_the_programs_questions_and_dialogs_in_their_language(self):
        self.server.routes["/"] = (HTML, ("<!doctype html><title>Till</title><script>"
            "addEventListener('load', () => Notification.requestPermission()"
            ".then(answer => fetch('/beacon/answer/' + answer)));"
            "addEventListener('keydown', e => { if (e.key != 'c') return;"
            " addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"
            " fetch('/beacon/confirmed/' + confirm('Tagesabschluss jetzt machen?')); });</script>").encode(), {})
        program = self.launch(extra_env={"LANG": "de_DE.UTF-8"})
        window = program.window()[0]
        # The program's own question, with its keys in German too: Alt+A "Ablehnen".
        prompt = wait_for(lambda: self.x_server.windows(None, pattern="^Berechtigungsanfrage"), 30,
                          what="the permission prompt in German")[0]
        self.x_server.keys(prompt, "alt+a")
        self.assertEqual(wait_for(lambda: self.beacons("/beacon/answer/"), 30, what="the answer"), ["denied"])

        # The page's question and its guard's, each sized for its text (as
        # wide as Chrome's, a few lines tall) and titled in German.
        def question(title):
            found = wait_for(lambda: self.x_server.windows(None, pattern=title), 30, what=title)[0]
            width, height = self.x_server.client_geometry(found)[2:]
            self.assertGreaterEqual(width, 448, title)
            self.assertLess(height, 300, title)
            return found
        # The engine may drop a key that comes as the prompt goes.
        wait_for(lambda: self.x_server.windows(None, pattern="^https://ostrivan.test meldet")
                 or self.x_server.keys(window, "c"), 30, interval=1, what="the page's question")
        self.x_server.keys(question("^https://ostrivan.test meldet"), "Escape")
        self.assertEqual(wait_for(lambda: self.beacons("/beacon/confirmed/"), 30, what="the answer"), ["false"])

        # Qt's own dialog.
        self.x_server.keys(window, "ctrl+p")
        dialog = wait_for(lambda: self.x_server.windows(None, pattern="^Drucken"), 30,
                          what="the print dialog in German")[0]
        self.x_server.keys(dialog, "Escape")
        wait_for(lambda: not self.x_server.windows(None, pattern="^Drucken"), 30, what="the dialog to close")

        self.x_server.close_window(window)
        self.x_server.keys(question("^Website verlassen"), "alt+v")
        self.assertEqual(program.process.wait(30), 0, "\n".join(program.log_lines()))

if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    LanguagesTest.fixed_build = sys.argv.pop(2)
    programtest.main(__doc__)
