"""X displays for the checks of what Corvane and `make run` do with the
graphical session: one that no server listens on, and a private Xvfb."""
import contextlib
import ctypes
import os
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from hang_limit import HANG_LIMIT_S  # noqa: E402

START_LIMIT_S = HANG_LIMIT_S


def unused_display():
    """":<n>" with neither the socket file nor the abstract socket of an X
    server for n."""
    with open("/proc/net/unix") as table:
        listening = table.read()
    for number in range(700, 800):
        socket = "/tmp/.X11-unix/X%d" % number
        if not os.path.exists(socket) and ("@" + socket) not in listening:
            return ":%d" % number
    raise AssertionError("every display from :700 to :799 is in use")


@contextlib.contextmanager
def xvfb_display(resets=True):
    """Starts Xvfb on a display number it picks itself (no TCP listener) and
    yields its name; ends it afterwards. As Xvfb starts by default, it resets
    when its last client leaves, and refuses a connection that comes at that
    moment; with resets=False it never does."""
    read_end, write_end = os.pipe()
    no_reset = [] if resets else ["-noreset"]
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                               "1280x1024x24", *no_reset], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        if not select.select([read_end], [], [], START_LIMIT_S)[0]:
            raise AssertionError("Xvfb did not start within %d s" % START_LIMIT_S)
        number = os.read(read_end, 64).decode().strip()
        if not number:
            raise AssertionError("Xvfb ended without a display")
        yield ":" + number
    finally:
        os.close(read_end)
        server.terminate()
        try:
            server.wait(timeout=START_LIMIT_S)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


class XcbEvent(ctypes.Structure):
    # xcb_map_notify_event_t; every event is 32 bytes, the type first.
    _fields_ = [("response_type", ctypes.c_uint8), ("pad0", ctypes.c_uint8), ("sequence", ctypes.c_uint16),
                ("event", ctypes.c_uint32), ("window", ctypes.c_uint32)]


class XcbScreenIterator(ctypes.Structure):
    _fields_ = [("data", ctypes.POINTER(ctypes.c_uint32)), ("rem", ctypes.c_int), ("index", ctypes.c_int)]


class XcbCookie(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint)]


def load_xcb():
    xcb = ctypes.CDLL("libxcb.so.1")
    signatures = {
        "xcb_connect": (ctypes.c_void_p, [ctypes.c_char_p, ctypes.c_void_p]),
        "xcb_connection_has_error": (ctypes.c_int, [ctypes.c_void_p]),
        "xcb_disconnect": (None, [ctypes.c_void_p]),
        "xcb_get_setup": (ctypes.c_void_p, [ctypes.c_void_p]),
        "xcb_setup_roots_iterator": (XcbScreenIterator, [ctypes.c_void_p]),
        "xcb_change_window_attributes_checked": (XcbCookie, [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32,
                                                             ctypes.POINTER(ctypes.c_uint32)]),
        "xcb_request_check": (ctypes.c_void_p, [ctypes.c_void_p, XcbCookie]),
        "xcb_get_file_descriptor": (ctypes.c_int, [ctypes.c_void_p]),
        "xcb_poll_for_event": (ctypes.POINTER(XcbEvent), [ctypes.c_void_p]),
        "xcb_get_property": (XcbCookie, [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_uint32,
                                         ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32]),
        "xcb_get_property_reply": (ctypes.c_void_p, [ctypes.c_void_p, XcbCookie, ctypes.c_void_p]),
        "xcb_get_property_value": (ctypes.c_void_p, [ctypes.c_void_p]),
        "xcb_get_property_value_length": (ctypes.c_int, [ctypes.c_void_p]),
    }
    for name, (result, arguments) in signatures.items():
        getattr(xcb, name).restype = result
        getattr(xcb, name).argtypes = arguments
    return xcb


class MappedWindows:
    """Top-level windows as the X server on display maps them, through libxcb
    (the library Qt's X11 platform uses). The server reports to this client
    every window mapped after it is built."""
    SUBSTRUCTURE_NOTIFY = 0x80000
    EVENT_MASK = 0x800
    MAP_NOTIFY = 19
    WM_CLASS = 67
    STRING = 31

    def __init__(self, display):
        self.xcb = load_xcb()
        self.libc = ctypes.CDLL(None)
        self.connection = self.xcb.xcb_connect(display.encode(), None)
        if self.xcb.xcb_connection_has_error(self.connection):
            self.close()
            raise AssertionError("cannot connect to " + display)
        root = self.xcb.xcb_setup_roots_iterator(self.xcb.xcb_get_setup(self.connection)).data[0]
        mask = (ctypes.c_uint32 * 1)(self.SUBSTRUCTURE_NOTIFY)
        cookie = self.xcb.xcb_change_window_attributes_checked(self.connection, root, self.EVENT_MASK, mask)
        # Answered: from here on the server reports every mapping.
        error = self.xcb.xcb_request_check(self.connection, cookie)
        if error:
            self.libc.free(ctypes.c_void_p(error))
            self.close()
            raise AssertionError("cannot watch the root window of " + display)

    def next_window(self, limit_s):
        """The id of the next window mapped, or None when none is within limit_s."""
        deadline = time.monotonic() + limit_s
        fd = self.xcb.xcb_get_file_descriptor(self.connection)
        while True:
            event = self.xcb.xcb_poll_for_event(self.connection)
            if event:
                kind, window = event.contents.response_type & 0x7f, event.contents.window
                self.libc.free(ctypes.cast(event, ctypes.c_void_p))
                if kind == self.MAP_NOTIFY:
                    return window
                continue
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                return None

    def window_class(self, window):
        """WM_CLASS of window as (instance, class); None when it has none."""
        cookie = self.xcb.xcb_get_property(self.connection, 0, window, self.WM_CLASS, self.STRING, 0, 256)
        reply = self.xcb.xcb_get_property_reply(self.connection, cookie, None)
        if not reply:
            return None
        try:
            length = self.xcb.xcb_get_property_value_length(reply)
            value = ctypes.string_at(self.xcb.xcb_get_property_value(reply), length)
        finally:
            self.libc.free(ctypes.c_void_p(reply))
        parts = value.split(b"\0")
        return (parts[0].decode(), parts[1].decode()) if len(parts) >= 2 else None

    def close(self):
        self.xcb.xcb_disconnect(self.connection)
