"""The installed Debian package: the program its desktop entry starts shows
the shop's page and keeps its cookie, like the one in the build tree.

Usage: test_package.py [unittest options]   (after the package is installed)"""

import configparser
import os
import shutil
import sys
import unittest

import test_startup

DESKTOP_ENTRY = "/usr/share/applications/com.ostrivan.Ostrivan.desktop"


def installed_binary():
    entry = configparser.ConfigParser(interpolation=None)
    entry.read(DESKTOP_ENTRY)
    command = entry["Desktop Entry"]["Exec"].split()[0]
    return shutil.which(command)


class InstalledPackageTest(test_startup.StartUpTest):
    def test_desktop_entry_names_the_program(self):
        self.assertEqual(installed_binary(), "/usr/bin/ostrivan")
        self.assertTrue(os.path.exists("/usr/share/icons/hicolor/scalable/apps/com.ostrivan.Ostrivan.svg"))


if __name__ == "__main__":
    test_startup.StartUpTest.binary = installed_binary()
    if not test_startup.StartUpTest.binary:
        sys.exit(f"the program of {DESKTOP_ENTRY} is not installed")
    suite = unittest.TestSuite()
    for name in ("test_desktop_entry_names_the_program", "test_page_is_fetched_and_painted_in_the_same_window",
                 "test_cookie_set_by_the_page_is_sent_again_after_a_restart",
                 "test_each_init_error_is_one_line_and_the_window_stays_up"):
        suite.addTest(InstalledPackageTest(name))
    sys.exit(not unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful())
