#!/usr/bin/python3
"""The Debian package, made by CPack from the already-built tree and unpacked
into a scratch root: its files are where the desktop looks for them, it
carries its copyright file and changelog and no maintainer scripts, lintian
finds no error in it, the installed executable finds every library it needs,
and Corvane starts from it (its window's class is the desktop entry's), or
says in one line that it cannot reach the display.

    package_test.py --build-dir BUILD --source-dir SOURCE
"""
import argparse
import gzip
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from displays import MappedWindows, unused_display, xvfb_display

ARGS = None
LIMIT_S = 120
DOC = "usr/share/doc/corvane/"
# The window's class: the application name that Corvane gives Qt.
WINDOW_CLASS = "KelvoCorvane"
# dpkg-shlibdeps reads the symbol files of Qt and QtWebKit: tens of seconds
# on a busy machine.
PACKAGING_LIMIT_S = 480


def run(command, limit_s=LIMIT_S, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=limit_s, **kwargs)


def private_library_folder(root):
    """usr/lib/corvane, or usr/lib/<multiarch>/corvane when configured for /usr."""
    for folder, _, files in os.walk(os.path.join(root, "usr/lib")):
        if os.path.basename(folder) == "corvane" and "libqxlib.so.1" in files:
            return os.path.relpath(folder, root)
    raise AssertionError("no usr/lib/.../corvane folder with libqxlib.so.1 in the package")


def png_size(path):
    with open(path, "rb") as image:
        header = image.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="corvane-package-")
        made = run(["cpack", "--config", os.path.join(ARGS.build_dir, "CPackConfig.cmake"), "-G", "DEB",
                    "-B", os.path.join(cls.scratch, "out")], PACKAGING_LIMIT_S)
        if made.returncode != 0:
            raise AssertionError("cpack failed:\n" + made.stdout + made.stderr)
        debs = [name for name in os.listdir(os.path.join(cls.scratch, "out")) if name.endswith(".deb")]
        if len(debs) != 1:
            raise AssertionError("expected one package, found %r" % debs)
        cls.deb = os.path.join(cls.scratch, "out", debs[0])
        cls.root = os.path.join(cls.scratch, "root")
        unpacked = run(["dpkg-deb", "-x", cls.deb, cls.root])
        if unpacked.returncode != 0:
            raise AssertionError("dpkg-deb -x failed: " + unpacked.stderr)
        cls.libdir = private_library_folder(cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_files_are_where_the_desktop_expects_them(self):
        self.assertTrue(os.access(self.path("usr/bin/Corvane"), os.X_OK))
        for library in ("libqxlib.so.1", "libkelvo2.0.so"):
            self.assertTrue(os.path.isfile(self.path(os.path.join(self.libdir, library))), library)
        # Only the run-time names: no development link in a program's package.
        self.assertFalse(os.path.exists(self.path(os.path.join(self.libdir, "libqxlib.so"))))
        with open(self.path("usr/share/applications/corvane.desktop")) as entry:
            lines = entry.read().splitlines()
        for line in ("[Desktop Entry]", "Type=Application", "Exec=Corvane", "Icon=corvane",
                     "StartupWMClass=" + WINDOW_CLASS):
            self.assertIn(line, lines)
        validated = run(["desktop-file-validate", self.path("usr/share/applications/corvane.desktop")])
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        for size in (16, 32, 48, 64, 128, 256):
            icon = self.path("usr/share/icons/hicolor/%dx%d/apps/corvane.png" % (size, size))
            self.assertEqual(png_size(icon), (size, size), icon)
        with open(self.path("usr/lib/udev/rules.d/70-corvane.rules")) as installed, \
                open(os.path.join(ARGS.source_dir, "data/udev/70-corvane.rules")) as source:
            self.assertEqual(installed.read(), source.read())

    def test_copyright_file_names_corvane_and_what_it_bundles(self):
        with open(self.path(DOC + "copyright")) as copyright_file:
            text = copyright_file.read()
        stanzas = [dict(re.findall(r"^([\w-]+):[ \t]*(.*)$", stanza, re.M)) for stanza in text.split("\n\n")]
        self.assertEqual(stanzas[0].get("Format"),
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        licences = {stanza["Files"]: stanza["License"] for stanza in stanzas[1:]}
        self.assertEqual(licences.get("*"), "proprietary")
        with open(os.path.join(ARGS.source_dir, "node_modules/jquery/package.json")) as npm_package:
            jquery = json.load(npm_package)["version"]
        self.assertEqual(licences.get("node_modules/jquery/dist/jquery.min.js"), "Expat")
        self.assertIn("jQuery %s, built into the executable" % jquery, text)
        self.assertEqual(licences.get("app/resources/ui/css/webfonts/nimbus-sans-novus-cond-bold.*"),
                         "Liberation-Fonts")

    # A native package's changelog, compressed without name or time (gzip
    # -9n), its latest entry the package's version.
    def test_changelog_is_compressed_reproducibly_and_names_this_version(self):
        changelog = self.path(DOC + "changelog.gz")
        with open(changelog, "rb") as compressed:
            header = compressed.read(10)
        self.assertEqual(header[:3], b"\x1f\x8b\x08")
        self.assertEqual(header[3] & 0x08, 0, "the original file name is stored")
        self.assertEqual(header[4:8], b"\0\0\0\0", "a time is stored")
        plain = os.path.join(self.scratch, "changelog")
        with gzip.open(changelog) as compressed, open(plain, "wb") as out:
            out.write(compressed.read())
        parsed = run(["dpkg-parsechangelog", "-l", plain, "-S", "Version"])
        self.assertEqual(parsed.returncode, 0, parsed.stderr)
        self.assertEqual(parsed.stdout.strip(), self.field("Version"))
        self.assertFalse(os.path.exists(self.path(DOC + "changelog.Debian.gz")))

    # The libraries are private (found through the RPATH): nothing for
    # ldconfig, so no maintainer script at all.
    def test_no_maintainer_scripts(self):
        control = os.path.join(self.scratch, "control")
        extracted = run(["dpkg-deb", "-e", self.deb, control])
        self.assertEqual(extracted.returncode, 0, extracted.stderr)
        self.assertEqual(sorted(set(os.listdir(control)) & {"preinst", "postinst", "prerm", "postrm"}), [])

    def test_lintian_finds_no_error(self):
        if not shutil.which("lintian"):
            self.fail("lintian is not installed (`make test` installs it)")
        checked = run(["lintian", "--no-tag-display-limit", self.deb], PACKAGING_LIMIT_S)
        tags = [line for line in checked.stdout.splitlines() if re.match(r"[EWI]: ", line)]
        print("\nlintian: " + ("\n         ".join(tags) or "nothing"), file=sys.stderr)
        self.assertEqual([tag for tag in tags if tag.startswith("E: ")], [], checked.stderr)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_dependencies_come_from_the_shared_library_scan(self):
        self.assertEqual(self.field("Package"), "corvane")
        depends = self.field("Depends")
        for package in ("libc6", "libqt5webkit5", "libqt5widgets5", "libquazip1-qt5-1", "libavahi-client3",
                        "libudev1", "libprotobuf32"):
            self.assertRegex(depends, r"(^|, )%s( \(|,|$)" % re.escape(package))

    def test_installed_executable_resolves_its_libraries_inside_the_package(self):
        environment = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
        for binary in ("usr/bin/Corvane", os.path.join(self.libdir, "libqxlib.so.1")):
            listing = run(["ldd", self.path(binary)], env=environment).stdout
            self.assertNotIn("not found", listing, binary)
            own = os.path.realpath(self.path(self.libdir))
            for library in ("libqxlib.so.1", "libkelvo2.0.so"):
                if binary.endswith(library):
                    continue
                found = re.search(r"^\s*%s => (\S+)" % re.escape(library), listing, re.M)
                self.assertIsNotNone(found, "%s does not list %s" % (binary, library))
                self.assertEqual(os.path.dirname(os.path.realpath(found.group(1))), own, binary)
        dynamic = run(["readelf", "-d", self.path("usr/bin/Corvane")]).stdout
        self.assertRegex(dynamic, r"R(UN)?PATH.*\[\$ORIGIN/\.\./lib/([^/\]]+/)?corvane\]")
        self.assertNotIn(ARGS.build_dir, dynamic)

    # The installed program in a private home, offscreen (where an X display
    # that cannot be reached does not matter): its first start turns start at
    # login on for itself, opens the window and loads the built-in page, and
    # SIGTERM ends it with its log's closing lines.
    def test_corvane_starts_from_the_package(self):
        home, corvane = self.start_installed("offscreen", QT_QPA_PLATFORM="offscreen", DISPLAY=unused_display())
        self.end_after_page_load(corvane)
        logs = os.path.join(home, "kelvo", "logs")
        log = ""
        for name in sorted(os.listdir(logs)):
            with open(os.path.join(logs, name)) as day:
                log += day.read()
        self.assertIn("Application version: ", log)
        self.assertIn("Application closed at: ", log)
        with open(os.path.join(home, ".config/autostart/KelvoCorvane.desktop")) as entry:
            lines = entry.read().splitlines()
        self.assertIn('Exec="%s"' % self.path("usr/bin/Corvane"), lines)
        self.assertIn("Icon=corvane", lines)

    # On an X display (Qt's own choice of platform): the window's WM_CLASS
    # class is the desktop entry's StartupWMClass, so a dock matches the
    # window to its launcher.
    def test_window_class_is_the_desktop_entrys_startup_class(self):
        with xvfb_display() as display:
            windows = MappedWindows(display)
            try:
                _, corvane = self.start_installed("x11", DISPLAY=display)
                try:
                    classes = self.class_of_the_first_window_with_one(windows)
                finally:
                    self.end(corvane)
            finally:
                windows.close()
        self.assertEqual(classes, ("Corvane", WINDOW_CLASS))

    @staticmethod
    def class_of_the_first_window_with_one(windows):
        """The WM_CLASS of the first window mapped that has one (Qt's helper
        windows have none)."""
        deadline = time.monotonic() + LIMIT_S
        while True:
            window = windows.next_window(deadline - time.monotonic())
            if window is None:
                raise AssertionError("no window with a class was mapped within %d s" % LIMIT_S)
            classes = windows.window_class(window)
            if classes:
                return classes

    # What a user meets who starts the installed program without a display
    # that answers: one line, a failed exit, nothing started.
    def test_without_a_reachable_display_corvane_says_so_in_one_line(self):
        unreachable = unused_display()
        for name, session, expected in (
                ("unset", {}, "Corvane needs a graphical session (DISPLAY is not set)"),
                ("unreachable", {"DISPLAY": unreachable},
                 "Corvane needs a graphical session: the display %s (DISPLAY) cannot be reached" % unreachable)):
            with self.subTest(display=name):
                home, corvane = self.start_installed("no-display-" + name, **session)
                try:
                    _, errors = corvane.communicate(timeout=LIMIT_S)
                except subprocess.TimeoutExpired:
                    self.end(corvane)
                    raise
                lines = errors.decode(errors="replace").strip().splitlines()
                self.assertEqual(corvane.returncode, 1, lines[-5:])
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(expected), lines[0])
                self.assertFalse(os.path.exists(os.path.join(home, "kelvo")), "Corvane started")

    def start_installed(self, run_name, **session):
        """Starts usr/bin/Corvane in a private home, runtime and temporary
        folder of its own, with session's variables (and no graphical
        session variables besides them); answers the home and the process."""
        folder = os.path.join(self.scratch, run_name)
        home = os.path.join(folder, "home")
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("LD_LIBRARY_PATH", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")
                       and not k.startswith("XDG_")}
        environment.update(HOME=home, XDG_RUNTIME_DIR=os.path.join(folder, "runtime"),
                           TMPDIR=os.path.join(folder, "tmp"), QT_LOGGING_RULES="default.debug=true",
                           # A sanitizer build's package: Qt's own leaks at exit are not this test's
                           # matter; the test run's other options (its exit code for a report) stay.
                           ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0", **session)
        for path in (home, environment["XDG_RUNTIME_DIR"], environment["TMPDIR"]):
            os.makedirs(path, mode=0o700)
        corvane = subprocess.Popen([self.path("usr/bin/Corvane")], env=environment, cwd=folder,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        return home, corvane

    def wait_for_page_load(self, corvane):
        loaded, output = read_until(corvane, rb"\] status: 1, elapsed: ", LIMIT_S)
        self.assertTrue(loaded, "no page loaded:\n" + output.decode(errors="replace")[-3000:])

    def end_after_page_load(self, corvane):
        try:
            self.wait_for_page_load(corvane)
        finally:
            last_words = self.end(corvane)
        self.assertEqual(corvane.returncode, 0, last_words.decode(errors="replace")[-6000:])

    @staticmethod
    def end(corvane):
        """SIGTERM, as a logout ends it; killed when it does not end in time.
        Answers what it wrote to the standard error from then on."""
        corvane.send_signal(signal.SIGTERM)
        try:
            return corvane.communicate(timeout=LIMIT_S)[1]
        except subprocess.TimeoutExpired:
            corvane.kill()
            return corvane.communicate()[1]


def read_until(process, pattern, limit_s):
    """Reads the process's standard error until pattern appears (True), it
    ends or limit_s pass (False); answers that and what was read."""
    fd = process.stderr.fileno()
    text = b""
    deadline = time.monotonic() + limit_s
    while not re.search(pattern, text):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return False, text
        chunk = os.read(fd, 65536)
        if not chunk:
            return False, text
        text += chunk
    return True, text


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.build_dir = os.path.abspath(ARGS.build_dir)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
