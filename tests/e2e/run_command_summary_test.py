#!/usr/bin/env python3
"""The run command's summary finds the application's start record where this run wrote it.

A setup of root's starts the application as the desktop user, with that user's home from the
password database rather than the HOME the run command was given, so the record may be under
another home than ours.

  run_command_summary_test.py [--bin DIR --tree DIR --artifacts DIR] [unittest args]
"""

import argparse
import os
import pwd
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "tools", "demo"))
import demo  # noqa: E402
import loopback  # noqa: E402


class RunCommandSummaryTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, text):
        path = os.path.join(self.folder.name, name)
        with open(path, "a", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_the_record_that_grew_in_this_run_is_shown_wherever_it_is(self):
        ours = self.write("ours.log", "2026-01-01T00:00:00Z\tuid=1000\targs=--earlier-run\n")
        elsewhere = self.write("elsewhere.log", "")
        missing = os.path.join(self.folder.name, "missing.log")
        offsets = {ours: os.path.getsize(ours), elsewhere: 0, missing: 0}
        self.assertIsNone(demo.new_app_starts(offsets), "an earlier run's start counted")
        self.write(elsewhere, "2026-01-02T00:00:00Z\tuid=0\targs=--installmode --runapp\n")
        self.assertEqual(demo.new_app_starts(offsets),
                         (elsewhere, ["2026-01-02T00:00:00Z\tuid=0\targs=--installmode --runapp"]))

    def test_places_looked_at(self):
        env = {"HOME": self.folder.name}
        places = demo.app_starts_logs(env)
        self.assertEqual(places[0], loopback.app_starts_log(env))
        root_home_record = loopback.app_starts_log({"HOME": pwd.getpwuid(0).pw_dir})
        if os.geteuid() == 0:
            self.assertIn(root_home_record, places)
        else:
            # A run that is not root's starts the application as itself, with our HOME.
            self.assertEqual(places, [loopback.app_starts_log(env)])


def main():
    parser = argparse.ArgumentParser()
    for option in ("--bin", "--tree", "--artifacts"):
        parser.add_argument(option)
    _, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
