#!/usr/bin/python3
"""The Debian package, made by CPack from the already-built tree and unpacked
into a scratch root: its files are where the desktop looks for them, the
installed executable finds every library it needs, and Corvane starts from it.

    package_test.py --build-dir BUILD --source-dir SOURCE
"""
import argparse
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

ARGS = None
LIMIT_S = 120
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
        for line in ("[Desktop Entry]", "Type=Application", "Exec=Corvane", "Icon=corvane"):
            self.assertIn(line, lines)
        validated = run(["desktop-file-validate", self.path("usr/share/applications/corvane.desktop")])
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        for size in (16, 32, 48, 64, 128, 256):
            icon = self.path("usr/share/icons/hicolor/%dx%d/apps/corvane.png" % (size, size))
            self.assertEqual(png_size(icon), (size, size), icon)
        with open(self.path("usr/lib/udev/rules.d/70-corvane.rules")) as installed, \
                open(os.path.join(ARGS.source_dir, "data/udev/70-corvane.rules")) as source:
            self.assertEqual(installed.read(), source.read())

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

    # The installed program in a private home, offscreen: its first start
    # turns start at login on for itself, opens the window and loads the
    # built-in page, and SIGTERM ends it with its log's closing lines.
    def test_corvane_starts_from_the_package(self):
        home = os.path.join(self.scratch, "home")
        environment = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH" and not k.startswith("XDG_")}
        environment.update(HOME=home, XDG_RUNTIME_DIR=os.path.join(self.scratch, "runtime"),
                           TMPDIR=os.path.join(self.scratch, "tmp"), QT_QPA_PLATFORM="offscreen",
                           QT_LOGGING_RULES="default.debug=true",
                           # A sanitizer build's package: Qt's own leaks at exit are not this test's matter.
                           ASAN_OPTIONS="detect_leaks=0")
        for folder in (home, environment["XDG_RUNTIME_DIR"], environment["TMPDIR"]):
            os.makedirs(folder, mode=0o700)
        program = self.path("usr/bin/Corvane")
        corvane = subprocess.Popen([program], env=environment, cwd=self.scratch, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            loaded, output = read_until(corvane, rb"\] status: 1, elapsed: ", LIMIT_S)
            self.assertTrue(loaded, "no page loaded:\n" + output.decode(errors="replace")[-3000:])
        finally:
            corvane.send_signal(signal.SIGTERM)
            try:
                corvane.communicate(timeout=LIMIT_S)
            except subprocess.TimeoutExpired:
                corvane.kill()
                corvane.communicate()
        self.assertEqual(corvane.returncode, 0)
        logs = os.path.join(home, "kelvo", "logs")
        log = "".join(open(os.path.join(logs, name)).read() for name in sorted(os.listdir(logs)))
        self.assertIn("Application version: ", log)
        self.assertIn("Application closed at: ", log)
        with open(os.path.join(home, ".config/autostart/KelvoCorvane.desktop")) as entry:
            lines = entry.read().splitlines()
        self.assertIn('Exec="%s"' % program, lines)
        self.assertIn("Icon=corvane", lines)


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
