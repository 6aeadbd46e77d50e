"""The fixture the end-to-end tests share: an X server, a certificate
authority and the shop's server per test class, a fresh home per test, and
every launch ended when the test ends."""

import os
import shutil
import sys
import tempfile
import unittest

import harness
from harness import INIT_ERROR_PREFIX, PAGE_COLOUR, wait_for

# The lines the program itself writes; everything else on standard error is
# the engine's or the toolkit's.
PROGRAM_LINE_PREFIXES = (INIT_ERROR_PREFIX, "Cannot go back", "Cannot go forward", "Reload failed")


def program_lines(launch):
    return [line for line in launch.log_lines() if line.startswith(PROGRAM_LINE_PREFIXES)]


class ProgramTestCase(unittest.TestCase):
    binary = None  # the ostrivan under test, from the command line
    window_manager = False  # whether the X server runs a window manager
    # Whether every launch must leave no line of the engine's own on the
    # output: the till's output is the program's.
    quiet_engine = False

    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.mkdtemp(prefix="ostrivan-e2e-")
        cls.x_server = harness.XServer(window_manager=cls.window_manager)
        cls.certificates = harness.Certificates(cls.workdir)
        cls.server = harness.ShopServer(cls.certificates)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        cls.x_server.close()
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def setUp(self):
        self.server.requests.clear()
        self.server.host_requests.clear()
        self.server.accept_languages.clear()
        self.server.request_times.clear()
        self.server.routes.clear()
        self.server.page_delay = 0.0
        self.home = harness.temporary_home(self.certificates)
        self.launches = []
        self.extra_servers = []

    def tearDown(self):
        for launch in self.launches:
            launch.kill()
        engine_lines = [line for launch in self.launches for line in launch.engine_lines()] if self.quiet_engine else []
        for server in self.extra_servers:
            server.close()
        harness.remove_home(self.home)
        self.assertEqual(engine_lines, [], "the engine wrote to the output")

    def launch(self, binary=None, port=None, **options):
        launch = harness.Launch(binary or self.binary, self.x_server, self.home, port or self.server.port, **options)
        self.launches.append(launch)
        return launch

    def painted(self, window, colour=PAGE_COLOUR):
        return self.x_server.share_of_colour(window, colour) > 0.9

    def buttons(self, window):
        """The top bar's buttons, found on screen once they are drawn."""
        def found():
            try:
                return self.x_server.top_bar_buttons(window)
            except AssertionError:
                return None
        return dict(zip(("back", "forward", "reload"), wait_for(found, 10, what="the top bar's buttons")))

    def beacons(self, prefix):
        return [path[len(prefix):] for path in self.server.paths() if path.startswith(prefix)]


class PartLoader(unittest.TestLoader):
    """Loads a part of a module's tests: only the test methods named, or all
    but those. ctest runs a long module as several parts side by side; a
    name that no test has stops the run, so that a renamed test is not
    silently left out of its part."""

    def __init__(self, only=(), all_but=()):
        super().__init__()
        self.only, self.all_but = set(only), set(all_but)

    def loadTestsFromModule(self, module, *args, **kwargs):
        tests = list(flattened(super().loadTestsFromModule(module, *args, **kwargs)))
        unknown = (self.only | self.all_but) - {test._testMethodName for test in tests}
        if unknown:
            sys.exit(f"no test named {', '.join(sorted(unknown))} in {module.__file__}")
        chosen = [test for test in tests if (not self.only or test._testMethodName in self.only)
                  and test._testMethodName not in self.all_but]
        if not chosen:
            sys.exit(f"the part chose none of the tests in {module.__file__}")
        return self.suiteClass(chosen)


def flattened(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from flattened(item)
        else:
            yield item


def part_option(name):
    """Takes "--only a,b" or "--all-but a,b" off the command line: the test
    methods named."""
    if name not in sys.argv:
        return []
    at = sys.argv.index(name)
    if at + 1 >= len(sys.argv):
        sys.exit(f"{name} needs the test methods' names, separated by commas")
    names = sys.argv[at + 1].split(",")
    del sys.argv[at:at + 2]
    return names


def main(doc):
    """Runs the calling module's tests against the ostrivan named first on
    the command line; --only NAMES or --all-but NAMES (test methods,
    separated by commas) run a part of them."""
    if len(sys.argv) < 2:
        sys.exit(doc)
    ProgramTestCase.binary = os.path.abspath(sys.argv.pop(1))
    loader = PartLoader(part_option("--only"), part_option("--all-but"))
    unittest.main(module="__main__", verbosity=2, testLoader=loader)
