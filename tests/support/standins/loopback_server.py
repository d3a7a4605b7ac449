"""HTTP(S) servers that listen on loopback only and stop by themselves."""
import http.server
import ipaddress
import json
import socket
import ssl
import threading
import time

MAX_BODY = 64 * 1024 * 1024


def require_loopback(host):
    """Refuses any listening address other than 127.0.0.0/8 and ::1."""
    try:
        address = ipaddress.ip_address(host)
    except ValueError:
        raise SystemExit("listening address must be a loopback IP address, not %r" % host)
    if not address.is_loopback:
        raise SystemExit("refusing to listen on %s: loopback addresses only" % host)
    return address


class Activity:
    """Time of the last request of any server, and the one stop signal."""

    def __init__(self):
        self._lock = threading.Lock()
        self._last = time.monotonic()
        self.stopped = threading.Event()

    def touch(self):
        with self._lock:
            self._last = time.monotonic()

    def idle_seconds(self):
        with self._lock:
            return time.monotonic() - self._last

    def watch(self, idle_timeout, max_lifetime):
        """Blocks until stopped, idle for idle_timeout or alive for max_lifetime seconds."""
        started = time.monotonic()
        while not self.stopped.wait(0.2):
            if self.idle_seconds() >= idle_timeout:
                return "idle for %g s" % idle_timeout
            if time.monotonic() - started >= max_lifetime:
                return "alive for %g s" % max_lifetime
        return "asked to stop"


class LoopbackServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    # Bounded waits on every connection: a silent client cannot hold a thread.
    request_timeout = 30

    def __init__(self, host, port, handler, activity, tls_context=None):
        self.address_family = socket.AF_INET6 if require_loopback(host).version == 6 else socket.AF_INET
        self.activity = activity
        self.host = host
        self.tls = tls_context is not None
        super().__init__((host, port), handler)
        if tls_context:
            self.socket = tls_context.wrap_socket(self.socket, server_side=True)

    def origin(self):
        host = "[%s]" % self.host if ":" in self.host else self.host
        return "%s://%s:%d" % ("https" if self.tls else "http", host, self.server_address[1])

    def start(self):
        thread = threading.Thread(target=self.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
        thread.start()
        return thread

    def handle_error(self, request, client_address):
        # A client that refuses the certificate or hangs up is not the server's failure.
        pass


def tls_context(cert_file, key_file):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert_file, key_file)
    return context


class BaseHandler(http.server.BaseHTTPRequestHandler):
    """Common replies, the request log and the control requests of tests."""
    protocol_version = "HTTP/1.1"
    server_version = "CorvaneStandin/1.0"
    control = None  # the Control object, set by the subclass's factory

    def setup(self):
        super().setup()
        self.connection.settimeout(self.server.request_timeout)

    def log_message(self, fmt, *args):  # quiet: tests read the request log instead
        pass

    def body(self):
        """The request's body, read once per request."""
        if self._body is None:
            length = int(self.headers.get("Content-Length") or 0)
            if length > MAX_BODY:
                raise ValueError("request body above %d bytes" % MAX_BODY)
            self._body = self.rfile.read(length) if length > 0 else b""
        return self._body

    def reply(self, status, data=b"", content_type="text/plain; charset=utf-8", headers=None):
        if isinstance(data, str):
            data = data.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def reply_json(self, status, value, headers=None):
        self.reply(status, json.dumps(value), "application/json; charset=utf-8", headers)

    def dispatch(self):
        self._body = None
        self.server.activity.touch()
        try:
            if self.path.startswith("/_control/"):
                self.control.handle(self)
                return
            if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
                self.close_connection = True
                self.reply_json(411, {"error": "a Content-Length is required"})
                return
            self.control.record(self)
            fault = self.control.take_fault(self.command, self.path)
            if fault and fault.apply(self):
                return
            self.route()
        finally:
            self._drain_body()
            self.server.activity.touch()

    def _drain_body(self):
        """Reads a body that the answer left unread, so that the connection
        can carry the next request (or closes it)."""
        if self._body is None and not self.close_connection:
            try:
                self.body()
            except (ValueError, OSError):
                self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_OPTIONS = do_HEAD = dispatch

    def route(self):
        raise NotImplementedError


def handler_class(name, state, control, route, **overrides):
    """A request handler type of the given name serving route(handler) with state."""
    attributes = dict(state=state, control=control, route=route, **overrides)
    return type(name, (BaseHandler,), attributes)
