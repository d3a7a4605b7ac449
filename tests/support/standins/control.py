"""What tests ask of the stand-ins: the request log, scripted faults, the
uploads received and the user's sign-in that answers the long poll.

Every control request carries the header X-Standin-Control with the token
that the stand-ins printed when they started; others are refused.
"""
import gzip
import hmac
import json
import socket
import struct
import threading
import time
import zlib

MAX_LOGGED = 2000
MAX_DELAY = 120.0
MAX_CUT_BODY = 16 * 1024 * 1024
MAX_ZEROS = 2 * 1024 * 1024 * 1024
MAX_ENDLESS_SECONDS = 60.0
CHUNK = 64 * 1024


class Fault:
    """Answers matching requests with a status, or holds them first."""

    def __init__(self, spec):
        self.method = spec.get("method")
        self.path = spec["path"]
        self.status = spec.get("status")
        self.delay = min(float(spec.get("delay", 0)), MAX_DELAY)
        self.count = int(spec.get("count", 1))
        self.body = spec.get("body")  # text sent in place of {"fault": status}
        if self.body is None and "length" in spec:  # or that many bytes 0, 1, ... 255, 0, ...
            self.body = bytes(i % 256 for i in range(min(int(spec["length"]), MAX_CUT_BODY)))
        self.content_type = spec.get("content_type", "application/json; charset=utf-8")
        # A reply cut short: the head announces the whole body, only this
        # many bytes of it follow, then the connection is held "hold"
        # seconds (a stalled transfer) and closed.
        self.cut_after = spec.get("cut_after")
        self.hold = min(float(spec.get("hold", 0)), MAX_DELAY)
        # A whole body sent in two parts, "pause" seconds apart.
        self.pause_after = spec.get("pause_after")
        self.pause = min(float(spec.get("pause", 0)), MAX_DELAY)
        # The body gzip-encoded: "always" (whatever the request accepts, as a
        # server that encodes anyway) or "asked" (only when the request's
        # Accept-Encoding names gzip); "no_length" leaves out the
        # Content-Length, so that only the closed connection ends the body.
        self.gzip = spec.get("gzip")
        self.no_length = bool(spec.get("no_length"))
        # Or encoded with this coding, whatever the request accepts: "gzip",
        # "x-gzip" or "deflate" (a zlib stream); any other name is only
        # announced, the body goes as it is. "trailing" is text sent after
        # the encoded stream, "corrupt" inverts a byte in its middle.
        self.encoding = spec.get("encoding")
        if self.gzip == "always" and not self.encoding:
            self.encoding = "gzip"
        self.trailing = spec.get("trailing", "").encode("utf-8")
        self.corrupt = bool(spec.get("corrupt"))
        # "chunked": the body goes in chunks, ended by the last chunk unless
        # cut_after cuts it first; "endless" sends chunks of zeros until the
        # client hangs up (at most MAX_ENDLESS_SECONDS). "reset" ends the
        # connection with a reset instead of a close. "zeros" is a body of
        # that many zero bytes (a small coded body that decodes to much).
        self.chunked = bool(spec.get("chunked"))
        self.endless = bool(spec.get("endless"))
        self.reset = bool(spec.get("reset"))
        # "empty": no body at all, whatever coding the head names.
        self.empty = bool(spec.get("empty"))
        if "zeros" in spec:
            self.zeros = min(int(spec["zeros"]), MAX_ZEROS)
        else:
            self.zeros = None
        # A redirection's target, sent as the Location header.
        self.headers = {"Location": spec["location"]} if spec.get("location") else None

    def matches(self, method, path):
        return (self.method in (None, method)) and path.split("?")[0] == self.path

    def apply(self, handler):
        """Returns True when the fault answered the request itself."""
        if self.delay:
            handler.server.activity.stopped.wait(self.delay)
        if self.status is None:
            return False
        if self.endless:
            self._reply_endless(handler)
        elif (self.cut_after is not None or self.pause_after is not None or self.gzip or self.encoding
                or self.no_length or self.chunked or self.reset or self.empty or self.zeros is not None):
            self._reply_in_parts(handler)
        elif self.body is None:
            handler.reply_json(self.status, {"fault": self.status}, self.headers)
        else:
            handler.reply(self.status, self.body, self.content_type, self.headers)
        return True

    def _start_reply(self, handler):
        handler.body()  # read first: closing on an unread request resets the connection
        handler.close_connection = True
        handler.send_response(self.status)
        handler.send_header("Content-Type", self.content_type)
        for name, value in (self.headers or {}).items():
            handler.send_header(name, value)

    def _reply_in_parts(self, handler):
        body = self.body.encode("utf-8") if isinstance(self.body, str) else (self.body or b"")
        self._start_reply(handler)
        coding = self._coding_for(handler)
        if coding:
            body = self._zeros_encoded(coding) if self.zeros is not None else self._encoded(body, coding)
            handler.send_header("Content-Encoding", coding)
        elif self.zeros is not None:
            body = bytes(min(self.zeros, MAX_CUT_BODY))
        if self.empty:
            body = b""
        if self.chunked:
            handler.send_header("Transfer-Encoding", "chunked")
        elif not self.no_length:
            handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        if self.chunked:
            self._send_chunked(handler, body)
        else:
            self._send_plain(handler, body)
        if self.reset:
            self._reset(handler)

    def _send_chunked(self, handler, body):
        sent = body if self.cut_after is None else body[: int(self.cut_after)]
        for start in range(0, len(sent), CHUNK):
            part = sent[start:start + CHUNK]
            handler.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
        if self.cut_after is None:
            handler.wfile.write(b"0\r\n\r\n")
        handler.wfile.flush()

    def _reply_endless(self, handler):
        self._start_reply(handler)
        handler.send_header("Transfer-Encoding", "chunked")
        handler.end_headers()
        chunk = b"%x\r\n%s\r\n" % (CHUNK, bytes(CHUNK))
        deadline = time.monotonic() + MAX_ENDLESS_SECONDS
        try:
            while time.monotonic() < deadline and not handler.server.activity.stopped.is_set():
                handler.wfile.write(chunk)
        except OSError:
            pass  # the client hung up

    @staticmethod
    def _reset(handler):
        """Ends the connection with a reset (RST) at once: the server would
        otherwise shut the sending side down first, and the close would end
        the body."""
        handler.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        handler.connection.close()

    def _zeros_encoded(self, coding):
        wbits = 31 if coding in ("gzip", "x-gzip") else 15
        encoder = zlib.compressobj(9, zlib.DEFLATED, wbits)
        block = bytes(CHUNK)
        parts = [encoder.compress(block) for _ in range(self.zeros // CHUNK)]
        parts.append(encoder.compress(bytes(self.zeros % CHUNK)))
        parts.append(encoder.flush())
        return b"".join(parts)

    def _send_plain(self, handler, body):
        if self.pause_after is not None:
            handler.wfile.write(body[: int(self.pause_after)])
            handler.wfile.flush()
            handler.server.activity.stopped.wait(self.pause)
            body = body[int(self.pause_after):]
        sent = body if self.cut_after is None else body[: int(self.cut_after)]
        handler.wfile.write(sent)
        handler.wfile.flush()
        self._hold(handler)

    def _hold(self, handler):
        if self.hold:
            handler.server.activity.stopped.wait(self.hold)

    def _coding_for(self, handler):
        if self.encoding:
            return self.encoding
        accepted = handler.headers.get("Accept-Encoding", "").lower()
        return "gzip" if self.gzip == "asked" and "gzip" in accepted else None

    def _encoded(self, body, coding):
        if coding in ("gzip", "x-gzip"):
            body = gzip.compress(body)
        elif coding == "deflate":
            body = zlib.compress(body)
        if self.corrupt:
            middle = len(body) // 2
            body = body[:middle] + bytes([body[middle] ^ 0xFF]) + body[middle + 1:]
        return body + self.trailing


class Control:
    def __init__(self, token, service=None):
        self.token = token
        self._lock = threading.Lock()
        self._requests = []
        self._faults = []
        self.service = service  # the web service's state, for uploads and polls

    def record(self, handler):
        entry = {
            "time": time.time(),
            "server": handler.server.name,
            "method": handler.command,
            "path": handler.path,
            "headers": {k.lower(): v for k, v in handler.headers.items()},
        }
        with self._lock:
            if len(self._requests) < MAX_LOGGED:
                self._requests.append(entry)

    def take_fault(self, method, path):
        with self._lock:
            for fault in self._faults:
                if fault.matches(method, path):
                    fault.count -= 1
                    if fault.count <= 0:
                        self._faults.remove(fault)
                    return fault
        return None

    def handle(self, handler):
        given = handler.headers.get("X-Standin-Control", "")
        if not hmac.compare_digest(given.encode(), self.token.encode()):
            handler.reply_json(403, {"error": "control token required"})
            return
        route = (handler.command, handler.path.split("?")[0])
        if route == ("GET", "/_control/requests"):
            with self._lock:
                handler.reply_json(200, list(self._requests))
        elif route == ("POST", "/_control/fault"):
            fault = Fault(json.loads(handler.body() or b"{}"))
            with self._lock:
                self._faults.append(fault)
            handler.reply_json(200, {"armed": fault.path})
        elif route == ("GET", "/_control/uploads") and self.service:
            handler.reply_json(200, self.service.uploads.listing())
        elif route == ("POST", "/_control/sso/signin") and self.service:
            self.service.sign_in()
            handler.reply_json(200, {"signed_in": True})
        else:
            handler.reply_json(404, {"error": "no such control request"})
