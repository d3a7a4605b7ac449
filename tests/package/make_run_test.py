#!/usr/bin/python3
"""`make run` where Corvane would find no display (none at all, an X
display that cannot be reached or lacks the screen named, a Wayland session
without an X display) or a platform Qt can use (Wayland alone named, without
its plugin or display) says so in one line and fails at once: before installing packages, configuring or
building anything. Its check judges as Corvane's own does: the table of
sessions that both are held to.

    make_run_test.py SOURCE_DIR
"""
import contextlib
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

from displays import unused_display, xvfb_display

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from hang_limit import HANG_LIMIT_S  # noqa: E402
import display_problem  # noqa: E402

SESSION_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORM",
                     "XDG_RUNTIME_DIR")

SOURCE_DIR = None
# `make run` asks the display with the hang limit (the Makefile's
# DISPLAY_CHECK_LIMIT_S) and then reads the Makefile's rules: twice the limit.
MAKE_RUN_LIMIT_S = 2 * HANG_LIMIT_S


@contextlib.contextmanager
def listening_socket(path):
    """A unix socket at path that accepts connections, as a Wayland
    compositor's; stop() leaves its file behind, as a server gone."""
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        server.bind(path)
        server.listen(4)
        yield server
    finally:
        server.close()
        os.unlink(path)


def cases_of_the_shared_table():
    with open(os.path.join(HERE, "..", "support", "display_cases.json")) as table:
        return json.load(table)["cases"]


def placed(value, answering):
    """A value of the shared table with the test's own X display (":N") in place of its marks."""
    return value.replace("<answering number>", answering[1:]).replace("<answering>", answering)


class MakeRunTest(unittest.TestCase):
    def test_without_a_display_corvane_finds_make_run_stops_before_building_with_one_line(self):
        unreachable = unused_display()
        x_display = "Corvane needs an X display (DISPLAY is not set; on a Wayland desktop, Xwayland gives one)"
        cases = [
            ({}, "Corvane needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)"),
            ({"DISPLAY": unreachable}, "no X server answers on DISPLAY=%s" % unreachable),
            ({"DISPLAY": unreachable, "WAYLAND_DISPLAY": "wayland-0"},
             "no X server answers on DISPLAY=%s" % unreachable),
            ({"WAYLAND_DISPLAY": "wayland-0"}, x_display),
            ({"WAYLAND_DISPLAY": "wayland-corvane-none", "XDG_SESSION_TYPE": "wayland"}, x_display),
            ({"DISPLAY": b"\xff" + unreachable.encode()}, "no X server answers on DISPLAY=\udcff%s" % unreachable),
            # Wayland's display does not answer, so the line comes also where its plugin is installed.
            ({"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-corvane-none"},
             "Corvane cannot use Qt's Wayland platform, which QT_QPA_PLATFORM=wayland names ("),
        ]
        for session, expected in cases:
            with self.subTest(session=session):
                run, output, build_made = self.make_run(session)
                self.assertNotEqual(run.returncode, 0)
                self.assertEqual(len(output), 1, output)
                self.assertIn(expected, output[0])
                self.assertIn("; `make demo` shows a whole sync", output[0])
                self.assertFalse(build_made, "a build folder was made")

    # What make's command line gives the session is what Corvane gets, and
    # what the check judges: make hands it to the recipe, not to $(shell).
    def test_the_session_on_makes_command_line_is_the_one_judged(self):
        unreachable = unused_display()
        with xvfb_display(resets=False) as display:
            cases = [
                ({}, ["DISPLAY=" + display], None),
                ({"DISPLAY": unreachable}, ["DISPLAY=" + display], None),
                ({"DISPLAY": unreachable}, ["QT_QPA_PLATFORM=offscreen"], None),
                ({"DISPLAY": display}, ["DISPLAY=" + unreachable], "no X server answers on DISPLAY=" + unreachable),
                ({}, ["DISPLAY=" + display + ".1"], "the X server on DISPLAY=%s.1 has no screen" % display),
                ({}, ["DISPLAY=" + display + ".-1"], "the X server on DISPLAY=%s.-1 has no screen" % display),
                ({"DISPLAY": display + ".2147483648"}, [],
                 "the X server on DISPLAY=%s.2147483648 has no screen" % display),
                ({}, ["QT_QPA_PLATFORM=corvane-none"], None),
                ({}, ["WAYLAND_DISPLAY=wayland-0"], "Corvane needs an X display (DISPLAY is not set"),
            ]
            for session, given, expected in cases:
                with self.subTest(session=session, given=given):
                    run, output, build_made = self.make_run(session, "-n", given=given)
                    if expected is None:
                        self.assertEqual(run.returncode, 0, output[-5:])
                        self.assertTrue(any("app/Corvane" in line for line in output), output[-5:])
                    else:
                        self.assertNotEqual(run.returncode, 0)
                        self.assertEqual(len(output), 1, output)
                        self.assertIn(expected, output[0])
                        self.assertFalse(build_made, "a build folder was made")

    # The same verdicts as Corvane's own check (tests/app/application/display_check_test.cpp).
    def test_the_check_judges_the_shared_table_of_sessions_as_corvane_does(self):
        lines = {
            display_problem.NO_DISPLAY: "Corvane needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is "
                                        "set)",
            display_problem.NO_X_DISPLAY: "Corvane needs an X display (DISPLAY is not set; on a Wayland desktop, "
                                          "Xwayland gives one)",
            display_problem.X_DISPLAY_UNREACHABLE: "Corvane cannot reach the graphical session (no X server answers "
                                                   "on DISPLAY=",
            display_problem.X_SCREEN_MISSING: "Corvane cannot use the graphical session (the X server on DISPLAY=",
            display_problem.PLATFORM_UNAVAILABLE: "Corvane cannot use Qt's Wayland platform, which QT_QPA_PLATFORM=",
        }
        unreachable = unused_display()
        # The check leaves the X display at once: a server that reset then would refuse the next case.
        with tempfile.TemporaryDirectory() as folder, xvfb_display(resets=False) as answering, \
                listening_socket(os.path.join(folder, "wayland-0")), \
                listening_socket(os.path.join(folder, "wayland-gone")) as gone:
            gone.close()
            for name in ("with", "without"):
                os.mkdir(os.path.join(folder, name))
            open(os.path.join(folder, "with", "libqwayland-generic.so"), "w").close()
            places = {"<answering>": answering, "<unreachable>": unreachable, "<live socket>": "wayland-0",
                      "<gone socket>": "wayland-gone", "<no socket>": "wayland-none",
                      "<live socket path>": os.path.join(folder, "wayland-0"), "<missing screen>": answering + ".1"}
            for case in cases_of_the_shared_table():
                with self.subTest(case["name"]):
                    environment = {k: v for k, v in os.environ.items() if k not in SESSION_VARIABLES}
                    environment["XDG_RUNTIME_DIR"] = folder
                    for variable, value in case["session"].items():
                        if value is None:
                            del environment[variable]
                        else:
                            environment[variable] = places.get(value, placed(value, answering))
                    plugins = [os.path.join(folder, "with" if case["wayland plugin"] else "without")]
                    self.assertEqual(display_problem.verdict(environment, plugins), case["verdict"])
                    line = display_problem.problem(environment, plugins)
                    self.assertTrue(line.startswith(lines.get(case["verdict"], "")), line)
                    self.assertEqual(line == "", case["verdict"] not in lines, line)

    # Where Qt looks for its platform plugins unless told otherwise.
    def test_the_check_looks_for_platform_plugins_in_qts_own_folder(self):
        qmake = shutil.which("qmake")
        if not qmake:
            self.skipTest("no qmake to ask Qt where its plugins are")
        folder = subprocess.run([qmake, "-query", "QT_INSTALL_PLUGINS"], capture_output=True, text=True,
                                timeout=HANG_LIMIT_S, check=True).stdout.strip()
        self.assertEqual(display_problem.plugin_folders({}), [os.path.join(folder, "platforms")])
        chosen = {"QT_QPA_PLATFORM_PLUGIN_PATH": "/a", "QT_PLUGIN_PATH": "/b::/c/"}
        self.assertEqual(display_problem.plugin_folders(chosen),
                         ["/a", "/b/platforms", "/c/platforms", os.path.join(folder, "platforms")])

    # A display that answers passes the check: `make -n run` gets past it.
    def test_with_a_reachable_display_make_run_goes_on(self):
        with xvfb_display() as display:
            run, output, _ = self.make_run({"DISPLAY": display}, "-n")
        self.assertEqual(run.returncode, 0, output[-5:])
        self.assertTrue(any("app/Corvane" in line for line in output), output[-5:])

    @staticmethod
    def make_run(session, *options, given=()):
        """`make run` in session, whose runtime folder has a live Wayland
        socket, wayland-0, with the variables given on make's command line."""
        scratch = tempfile.mkdtemp(prefix="corvane-make-run-")
        try:
            build = os.path.join(scratch, "build")
            environment = {k: v for k, v in os.environ.items()
                           if k not in SESSION_VARIABLES + ("MAKEFLAGS", "MAKELEVEL", "MFLAGS")}
            environment.update(session, XDG_RUNTIME_DIR=scratch)
            with listening_socket(os.path.join(scratch, "wayland-0")):
                run = subprocess.run(["make", "-C", SOURCE_DIR, "--no-print-directory", *options, "run",
                                      "BUILD_DIR=" + build, *given],
                                     env=environment, capture_output=True, text=True, errors="surrogateescape",
                                     timeout=MAKE_RUN_LIMIT_S)
            return run, (run.stdout + run.stderr).strip().splitlines(), os.path.exists(build)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    SOURCE_DIR = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
