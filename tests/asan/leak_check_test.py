#!/usr/bin/python3
"""The address sanitizer build's leak check itself: under the leak
suppressions every application test program has (support/web/
sanitizer_options.cpp, linked into the program as into them), a leak in a
bridge slot of ours that page script calls is reported, though the web
engine's frames lie below it, and the engine's own allocations that it keeps
to the end are not.

    leak_check_test.py PLANTED_LEAK_PROGRAM
"""
import os
import subprocess
import sys
import unittest

PROGRAM = None
LEAK_EXIT_CODE = 23
LIMIT_SECONDS = 600


def run_case(case):
    options = os.environ.get("ASAN_OPTIONS", "")
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                       ASAN_OPTIONS=(options + ":" if options else "") + "exitcode=%d:log_path=stderr" % LEAK_EXIT_CODE)
    return subprocess.run([PROGRAM, case], env=environment, capture_output=True, text=True, timeout=LIMIT_SECONDS)


class PlantedLeakTest(unittest.TestCase):
    def test_a_leak_in_a_bridge_slot_called_from_a_page_is_reported(self):
        run = run_case("leak-in-bridge-slot")
        self.assertEqual(run.returncode, LEAK_EXIT_CODE, run.stderr)
        self.assertIn("ERROR: LeakSanitizer: detected memory leaks", run.stderr)
        self.assertIn("Direct leak of 777 byte(s) in 1 object(s)", run.stderr)
        self.assertIn("plantedLeakInBridgeSlot", run.stderr)
        self.assertIn("SUMMARY: AddressSanitizer: 777 byte(s) leaked in 1 allocation(s).", run.stderr)

    def test_the_engines_own_allocations_are_not_reported(self):
        run = run_case("bridge-slot-without-leak")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertNotIn("LeakSanitizer", run.stderr)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
