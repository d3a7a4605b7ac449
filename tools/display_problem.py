#!/usr/bin/python3
"""Prints, in one line, why Corvane would find no display in the graphical
session of the environment, and nothing when it would, or when this cannot
tell (no X library on the machine yet). `make run` asks it before building.

It judges as Corvane's own start-up check does (app/DisplayCheck.cpp), and
the table tests/support/display_cases.json holds both to the same verdicts:
Qt 5 draws through X11 unless QT_QPA_PLATFORM names other platforms, or a
Wayland session (XDG_SESSION_TYPE=wayland) has it try its Wayland platform
first, which it takes where that plugin is installed and the Wayland display
answers. Qt goes on to the next platform where one does not set itself up.
An X11 display counts when libxcb connects to it (the library Qt's X11
platform connects with).
"""
import ctypes
import os
import socket
import sys
import sysconfig

# The verdicts, as the table names them.
X_DISPLAY = "X display"
LEFT_TO_QT = "left to Qt"
NO_DISPLAY = "no display"
NO_X_DISPLAY = "no X display"
X_DISPLAY_UNREACHABLE = "X display unreachable"
X_SCREEN_MISSING = "X screen missing"

# libxcb's error of a connection to a screen that the server does not have (xcb.h).
XCB_CONN_CLOSED_INVALID_SCREEN = 6

# Where Debian's Qt 5 keeps its plugins.
QT_PLUGIN_FOLDER = os.path.join("/usr/lib", sysconfig.get_config_var("MULTIARCH") or "", "qt5/plugins")


def platforms(environment):
    """The platforms Qt tries, in its order: lower-case names without their
    arguments."""
    chosen = environment.get("QT_QPA_PLATFORM", "")
    if not chosen:
        chosen = "wayland;xcb" if environment.get("XDG_SESSION_TYPE") == "wayland" else "xcb"
    return [entry.split(":")[0].lower() for entry in chosen.split(";")]


def plugin_folders(environment):
    """The folders where Qt looks for platform plugins."""
    folders = [environment["QT_QPA_PLATFORM_PLUGIN_PATH"]] if environment.get("QT_QPA_PLATFORM_PLUGIN_PATH") else []
    folders += [os.path.join(folder, "platforms")
                for folder in environment.get("QT_PLUGIN_PATH", "").split(":") if folder]
    return folders + [os.path.join(QT_PLUGIN_FOLDER, "platforms")]


def has_wayland_plugin(folders):
    for folder in folders:
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        if any(name.startswith("libqwayland") and name.endswith(".so") for name in names):
            return True
    return False


def accepts_connection(path):
    """Whether a server listens on the unix socket at path; one that is too
    busy to take the connection at once does."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
        client.setblocking(False)
        try:
            client.connect(path)
        except BlockingIOError:
            return True
        except OSError:
            return False
        return True


def wayland_display_answers(environment):
    """As the Wayland client library finds the display: WAYLAND_DISPLAY, else
    "wayland-0", below XDG_RUNTIME_DIR unless it is a path of its own."""
    name = environment.get("WAYLAND_DISPLAY") or "wayland-0"
    if os.path.isabs(name):
        return accepts_connection(name)
    runtime = environment.get("XDG_RUNTIME_DIR", "")
    return bool(runtime) and accepts_connection(os.path.join(runtime, name))


def x11_outcome(display):
    """X_DISPLAY, X_DISPLAY_UNREACHABLE or X_SCREEN_MISSING (Xlib, through
    which Qt opens the display, refuses a screen that the server does not
    have; so does libxcb when asked for the screen's number); X_DISPLAY
    when libxcb is not there to ask. display: its bytes."""
    try:
        xcb = ctypes.CDLL("libxcb.so.1")
    except OSError:
        return X_DISPLAY
    xcb.xcb_connect.restype = ctypes.c_void_p
    xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
    xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
    connection = xcb.xcb_connect(display, ctypes.byref(ctypes.c_int(0)))
    try:
        error = xcb.xcb_connection_has_error(connection)
    finally:
        xcb.xcb_disconnect(connection)
    if error == XCB_CONN_CLOSED_INVALID_SCREEN:
        return X_SCREEN_MISSING
    return X_DISPLAY if error == 0 else X_DISPLAY_UNREACHABLE


def x11_verdict(environment):
    display = environment.get("DISPLAY", "")
    if not display:
        wayland_session = environment.get("WAYLAND_DISPLAY") or environment.get("XDG_SESSION_TYPE") == "wayland"
        return NO_X_DISPLAY if wayland_session else NO_DISPLAY
    return x11_outcome(os.fsencode(display))


def qt_would_take(platform, environment, folders):
    """Whether Qt would take this platform, which is not X11."""
    if not platform:
        return False
    if platform.startswith("wayland"):
        return has_wayland_plugin(folders) and wayland_display_answers(environment)
    return True


def verdict(environment, folders=None):
    """What the environment gives Corvane: the verdict of the platform that Qt
    would end on. folders: where to look for platform plugins (Qt's own
    folders when None)."""
    folders = plugin_folders(environment) if folders is None else folders
    outcome = LEFT_TO_QT
    for platform in platforms(environment):
        if platform == "xcb":
            outcome = x11_verdict(environment)
            if outcome == X_DISPLAY:
                return outcome
        elif qt_would_take(platform, environment, folders):
            return LEFT_TO_QT
    return outcome


def problem(environment, folders=None):
    """`make run`'s line for the environment; empty when Corvane would find its display."""
    lines = {
        NO_DISPLAY: "Corvane needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)",
        NO_X_DISPLAY: "Corvane needs an X display (DISPLAY is not set; on a Wayland desktop, Xwayland gives one)",
        X_DISPLAY_UNREACHABLE: "Corvane cannot reach the graphical session (no X server answers on DISPLAY=%s, or "
                               "it refused the connection)" % environment.get("DISPLAY", ""),
        X_SCREEN_MISSING: "Corvane cannot use the graphical session (the X server on DISPLAY=%s has no screen "
                          "of that number)" % environment.get("DISPLAY", ""),
    }
    line = lines.get(verdict(environment, folders), "")
    return line + "; `make demo` shows a whole sync without one" if line else ""


if __name__ == "__main__":
    # The variables' own bytes, whatever they are: os.environ keeps those
    # that are not text as the file system's encoding does.
    sys.stdout.buffer.write(os.fsencode(problem(os.environ)))
