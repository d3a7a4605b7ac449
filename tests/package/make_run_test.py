#!/usr/bin/python3
"""`make run` without a graphical session says so in one line and fails at
once: before installing packages, configuring or building anything.

    make_run_test.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = None


class MakeRunTest(unittest.TestCase):
    def test_without_a_display_make_run_stops_before_building_with_one_line(self):
        scratch = tempfile.mkdtemp(prefix="corvane-make-run-")
        try:
            build = os.path.join(scratch, "build")
            environment = {k: v for k, v in os.environ.items()
                           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "MAKEFLAGS", "MAKELEVEL", "MFLAGS")}
            run = subprocess.run(["make", "-C", SOURCE_DIR, "--no-print-directory", "run", "BUILD_DIR=" + build],
                                 env=environment, capture_output=True, text=True, timeout=60)
            output = (run.stdout + run.stderr).strip().splitlines()
            self.assertNotEqual(run.returncode, 0)
            self.assertEqual(len(output), 1, output)
            self.assertIn("Corvane needs a graphical session", output[0])
            self.assertIn("`make demo` shows a whole sync without one", output[0])
            self.assertFalse(os.path.exists(build), "a build folder was made")
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    SOURCE_DIR = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
