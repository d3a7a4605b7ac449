#!/usr/bin/python3
"""`make run` without a graphical session, or with one that cannot be
reached, says so in one line and fails at once: before installing packages,
configuring or building anything.

    make_run_test.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from displays import unused_display, xvfb_display

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from hang_limit import HANG_LIMIT_S  # noqa: E402

SOURCE_DIR = None
# `make run` asks the display with the hang limit (the Makefile's
# DISPLAY_CHECK_LIMIT_S) and then reads the Makefile's rules: twice the limit.
MAKE_RUN_LIMIT_S = 2 * HANG_LIMIT_S


class MakeRunTest(unittest.TestCase):
    def test_without_a_reachable_display_make_run_stops_before_building_with_one_line(self):
        unreachable = unused_display()
        cases = [
            ({}, "Corvane needs a graphical session"),
            ({"DISPLAY": unreachable}, "no X server answers on DISPLAY=%s" % unreachable),
            ({"DISPLAY": unreachable, "WAYLAND_DISPLAY": "wayland-corvane-test"},
             "WAYLAND_DISPLAY=wayland-corvane-test names no socket"),
        ]
        for session, expected in cases:
            with self.subTest(session=session):
                run, output, build_made = self.make_run(session)
                self.assertNotEqual(run.returncode, 0)
                self.assertEqual(len(output), 1, output)
                self.assertIn(expected, output[0])
                self.assertIn("`make demo` shows a whole sync without one", output[0])
                self.assertFalse(build_made, "a build folder was made")

    # A display that answers passes the check: `make -n run` gets past it.
    def test_with_a_reachable_display_make_run_goes_on(self):
        with xvfb_display() as display:
            run, output, _ = self.make_run({"DISPLAY": display}, "-n")
        self.assertEqual(run.returncode, 0, output[-5:])
        self.assertTrue(any("app/Corvane" in line for line in output), output[-5:])

    @staticmethod
    def make_run(session, *options):
        scratch = tempfile.mkdtemp(prefix="corvane-make-run-")
        try:
            build = os.path.join(scratch, "build")
            environment = {k: v for k, v in os.environ.items()
                           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "MAKEFLAGS", "MAKELEVEL", "MFLAGS")}
            environment.update(session, XDG_RUNTIME_DIR=scratch)
            run = subprocess.run(["make", "-C", SOURCE_DIR, "--no-print-directory", *options, "run",
                                  "BUILD_DIR=" + build],
                                 env=environment, capture_output=True, text=True, timeout=MAKE_RUN_LIMIT_S)
            return run, (run.stdout + run.stderr).strip().splitlines(), os.path.exists(build)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    SOURCE_DIR = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
