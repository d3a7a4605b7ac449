#!/usr/bin/python3
"""Prints why the graphical session in the environment cannot be reached, in
a few words, and nothing when it can be or when this cannot tell (no X
library on the machine yet). `make run` asks it before building.

A Wayland display counts when its socket exists; an X11 display when
libxcb connects to it (the same library Qt's X11 platform connects with).
"""
import ctypes
import os
import stat
import sys


def wayland_socket(name):
    if not name:
        return None
    if os.path.isabs(name):
        return name
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    return os.path.join(runtime, name) if runtime else None


def is_socket(path):
    try:
        return stat.S_ISSOCK(os.stat(path).st_mode)
    except OSError:
        return False


def x11_reachable(display):
    """True or False; None when libxcb is not there to ask."""
    try:
        xcb = ctypes.CDLL("libxcb.so.1")
    except OSError:
        return None
    xcb.xcb_connect.restype = ctypes.c_void_p
    xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
    xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
    connection = xcb.xcb_connect(display.encode(), None)
    try:
        return xcb.xcb_connection_has_error(connection) == 0
    finally:
        xcb.xcb_disconnect(connection)


def problem(environment):
    display = environment.get("DISPLAY", "")
    wayland = environment.get("WAYLAND_DISPLAY", "")
    socket = wayland_socket(wayland)
    if socket and is_socket(socket):
        return ""
    if display:
        reached = x11_reachable(display)
        if reached is None or reached:
            return ""
    reasons = []
    if display:
        reasons.append("no X server answers on DISPLAY=%s, or it refused the connection" % display)
    if wayland:
        reasons.append("WAYLAND_DISPLAY=%s names no socket" % wayland)
    return "; ".join(reasons)


if __name__ == "__main__":
    sys.stdout.write(problem(os.environ))
