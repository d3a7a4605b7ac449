#!/usr/bin/python3
"""`make test TEST=<pattern>`: a pattern that matches no test fails with one
clear line, and a parameterised test is found by its gtest name (the name
ends in the parameter's name, with nothing printed after it).

    make_test_filter_test.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import subprocess
import sys
import unittest

SOURCE_DIR = None
BUILD_DIR = None
LIMIT_S = 120


def ctest_names(*arguments):
    listing = subprocess.run(["ctest", "-N", *arguments], cwd=BUILD_DIR, capture_output=True, text=True,
                             timeout=LIMIT_S).stdout
    return re.findall(r"^\s*Test\s+#\d+: (.*)$", listing, re.M)


class MakeTestFilterTest(unittest.TestCase):
    # The tree is built already (this runs inside its tests): -o keeps make
    # from installing, configuring or building again.
    def test_a_pattern_that_matches_nothing_fails_with_one_line(self):
        environment = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MAKELEVEL", "MFLAGS")}
        run = subprocess.run(["make", "-C", SOURCE_DIR, "--no-print-directory", "-o", "build", "-o", "configure",
                              "-o", "deps", "test", "TEST=zz_no_such_test_zz", "BUILD_DIR=" + BUILD_DIR],
                             env=environment, capture_output=True, text=True, timeout=LIMIT_S)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("No test matches TEST='zz_no_such_test_zz'", run.stdout)
        self.assertEqual(len(run.stdout.strip().splitlines()), 1, run.stdout)
        self.assertNotIn("Test #", run.stdout + run.stderr)

    def test_a_parameterised_test_is_found_by_the_end_of_its_gtest_name(self):
        names = ctest_names()
        self.assertEqual([name for name in names if "#" in name or "GetParam" in name], [])
        parameterised = [name for name in names if re.fullmatch(r"\w+/\w+\.\w+/\w+", name)]
        self.assertTrue(parameterised, "no parameterised gtest among the tests")
        for name in parameterised[:3]:
            self.assertEqual(ctest_names("-R", "^%s$" % re.escape(name)), [name])


if __name__ == "__main__":
    SOURCE_DIR, BUILD_DIR = (os.path.abspath(folder) for folder in sys.argv[1:3])
    unittest.main(argv=sys.argv[:1], verbosity=2)
