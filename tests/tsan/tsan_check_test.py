#!/usr/bin/python3
"""The thread sanitizer build's check itself: under the options and
suppressions the test run uses (TSAN_OPTIONS as `make test` sets it, else
the suppressions file alone), a race planted in code of ours is reported
even where Qt's frames lie below it (a queued slot, a deferred deletion, a
timer event, a queued argument's copy), and a correct hand-off through Qt's
own locks is not.

    tsan_check_test.py PLANTED_RACE_PROGRAM SUPPRESSIONS_FILE
"""
import os
import subprocess
import sys
import unittest

PROGRAM = None
SUPPRESSIONS = None
RACE_EXIT_CODE = 66
LIMIT_SECONDS = 120

# case, the function of ours that the report must name (None: no report).
CASES = [
    ("race-plain-threads", "plantedWriteOnPlainThread"),
    ("race-qthread", "plantedWriteInQThread"),
    ("race-event-loop-slot", "plantedWriteInSlot"),
    ("race-direct-slot", "plantedWriteInDirectSlot"),
    ("race-queued-slot", "plantedWriteInQueuedSlot"),
    ("race-delete-later-destructor", "plantedWriteInDestructor"),
    ("race-timer-event", "plantedWriteInTimerEvent"),
    ("race-direct-functor", "plantedWriteInDirectFunctor"),
    ("race-queued-argument-copy", "plantedWriteInArgumentCopy"),
    ("race-concurrent-task", "plantedWriteInConcurrentTask"),
    ("handoff-queued-signal", None),
    ("handoff-delete-later", None),
    ("handoff-queued-argument", None),
    ("handoff-busy-loop", None),
    ("handoff-concurrent-tasks", None),
]


def sanitizer_options():
    options = os.environ.get("TSAN_OPTIONS", "")
    if "suppressions=" not in options:
        options = "suppressions=" + SUPPRESSIONS + (":" + options if options else "")
    return options + ":exitcode=%d:halt_on_error=0:log_path=stderr" % RACE_EXIT_CODE


def run_case(case):
    environment = dict(os.environ, TSAN_OPTIONS=sanitizer_options(), QT_QPA_PLATFORM="offscreen")
    return subprocess.run([PROGRAM, case], env=environment, capture_output=True, text=True,
                          timeout=LIMIT_SECONDS)


class PlantedRaceTest(unittest.TestCase):
    def test_planted_races_are_reported_and_correct_hand_offs_are_not(self):
        for case, planted in CASES:
            with self.subTest(case=case):
                run = run_case(case)
                reports = run.stderr.count("WARNING: ThreadSanitizer:")
                if planted:
                    self.assertEqual(run.returncode, RACE_EXIT_CODE, run.stderr)
                    self.assertIn("WARNING: ThreadSanitizer: data race", run.stderr)
                    self.assertIn(planted, run.stderr)
                else:
                    self.assertEqual((run.returncode, reports), (0, 0), run.stderr)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    SUPPRESSIONS = os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
