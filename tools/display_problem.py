#!/usr/bin/python3
"""Prints, in one line, why Corvane would find no display in the graphical
session of the environment, and nothing when it would, or when this cannot
tell (no X library on the machine yet). `make run` asks it before building.

It judges as Corvane's own start-up check does (app/DisplayCheck.cpp), and
the table tests/support/display_cases.json holds both to the same verdicts:
Qt 5 draws through X11 unless QT_QPA_PLATFORM names other platforms, or a
Wayland session (XDG_SESSION_TYPE=wayland) has it try its Wayland platform
first, which it takes where that plugin is installed and the Wayland display
answers. Qt goes on to the next platform where one does not set itself up;
where it is told to use Wayland only and cannot, that is said too. An X11
display counts when libxcb connects to it (the library Qt's X11 platform
connects with) on a screen that the server has.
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
PLATFORM_UNAVAILABLE = "platform unavailable"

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


def strtoul_parts(text):
    """How strtoul reads the start of text: its sign (b"" where none), its
    digits (b"" where it reads no number), and the rest after them."""
    unsigned = text.lstrip(b" \t\n\v\f\r")
    sign = unsigned[:1] if unsigned[:1] in (b"-", b"+") else b""
    after_sign = unsigned[len(sign):]
    rest = after_sign.lstrip(b"0123456789")
    return sign, after_sign[:len(after_sign) - len(rest)], rest


def screen_read_as_written(display):
    """Whether libxcb and Xlib read the screen that the display name gives
    (after the display's number and a dot) as the number written. They read
    it with strtoul into an int: white space, a sign, digits (a minus
    negates), the int taking the low bits, so that "-1" or "2147483648"
    comes back negative and "4294967297" as 1. True where the name gives
    no screen, or text that is no such number (libxcb refuses that name
    itself). The display's number before the dot is read the same way.
    display: its bytes."""
    _, colon, after = display.rpartition(b":")
    _, number_digits, rest = strtoul_parts(after)
    if not colon or not number_digits or not rest.startswith(b"."):
        return True
    sign, digits, rest = strtoul_parts(rest[1:])
    if not digits or rest:
        return True
    negative = sign == b"-"
    significant = digits.lstrip(b"0")
    if len(significant) > 10:
        return False
    value = int(significant or b"0")
    return value <= 2**31 - 1 and not (negative and value)


def x11_outcome(display):
    """X_DISPLAY, X_DISPLAY_UNREACHABLE or X_SCREEN_MISSING (Xlib, through
    which Qt opens the display, refuses a screen that the server does not
    have; so does libxcb when asked for the screen's number; neither
    refuses one that they read as negative); X_DISPLAY when libxcb is not
    there to ask. display: its bytes."""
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
    if error == XCB_CONN_CLOSED_INVALID_SCREEN or (error == 0 and not screen_read_as_written(display)):
        return X_SCREEN_MISSING
    return X_DISPLAY if error == 0 else X_DISPLAY_UNREACHABLE


def x11_verdict(environment):
    display = environment.get("DISPLAY", "")
    if not display:
        wayland_session = environment.get("WAYLAND_DISPLAY") or environment.get("XDG_SESSION_TYPE") == "wayland"
        return NO_X_DISPLAY if wayland_session else NO_DISPLAY
    return x11_outcome(os.fsencode(display))


def wayland_refusal(environment, folders):
    """Why Qt's Wayland platform would not set itself up here: the reason and
    what to do; None where it would."""
    if not has_wayland_plugin(folders):
        return "Qt's Wayland platform plugin is not installed", "install the plugin (qtwayland5)"
    if not wayland_display_answers(environment):
        return "no Wayland display answers", "start Corvane in the Wayland session"
    return None


def platform_verdict(platform, environment, folders):
    """The verdict of a platform that Qt tries: X_DISPLAY or LEFT_TO_QT where
    Qt would take it (a name that is neither X11 nor Wayland is Qt's to
    judge)."""
    if platform == "xcb":
        return x11_verdict(environment)
    if platform.startswith("wayland") and wayland_refusal(environment, folders):
        return PLATFORM_UNAVAILABLE
    return LEFT_TO_QT


def verdict(environment, folders=None):
    """What the environment gives Corvane: the verdict of the platform that Qt
    would end on; where it would take none, that of X11 if Qt tried it, else
    that of the Wayland platforms it was told to use. folders: where to look
    for platform plugins (Qt's own folders when None)."""
    folders = plugin_folders(environment) if folders is None else folders
    outcome = LEFT_TO_QT
    for platform in filter(None, platforms(environment)):
        platform_outcome = platform_verdict(platform, environment, folders)
        if platform_outcome in (X_DISPLAY, LEFT_TO_QT):
            return platform_outcome
        if platform == "xcb" or outcome == LEFT_TO_QT:
            outcome = platform_outcome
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
    outcome = verdict(environment, folders)
    if outcome == PLATFORM_UNAVAILABLE:
        return platform_unavailable_line(environment, folders) + "; `make demo` shows a whole sync offscreen"
    line = lines.get(outcome, "")
    return line + "; `make demo` shows a whole sync without one" if line else ""


def platform_unavailable_line(environment, folders):
    """Corvane's own line where QT_QPA_PLATFORM names Wayland only, and Qt
    cannot take it here."""
    folders = plugin_folders(environment) if folders is None else folders
    reason, remedy = wayland_refusal(environment, folders)
    return "Corvane cannot use Qt's Wayland platform, which QT_QPA_PLATFORM=%s names (%s): unset QT_QPA_PLATFORM, " \
           "or %s" % (";".join(platforms(environment)), reason, remedy)


if __name__ == "__main__":
    # The variables' own bytes, whatever they are: os.environ keeps those
    # that are not text as the file system's encoding does.
    sys.stdout.buffer.write(os.fsencode(problem(os.environ)))
