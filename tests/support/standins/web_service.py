"""Stand-in of the web training service: login (long poll and credentials),
server time, logout, resources by type and uploads under the user's base.

Every request must carry the application's Basic authorization; browsers
reach it from the content server's origin only (CORS with credentials).
"""
import datetime
import hmac
import json
import re
import threading
import io
import zipfile

from loopback_server import BaseHandler, handler_class

API = "/v2"
MAX_POLL_HOLD = 120.0
TIME_PATH = re.compile(r"^%s/time/(-?\d{1,4})$" % API)


class ServiceState:
    def __init__(self, app_key, users, uploads, sso_mode, poll_hold, stopped, now=None):
        self.app_key = app_key
        self.users = users          # name -> password
        self.uploads = uploads
        self.sso_mode = sso_mode    # "hold" or "immediate"
        self.poll_hold = min(poll_hold, MAX_POLL_HOLD)
        self.stopped = stopped
        self.now = now              # fixed UTC time for tests, or None
        self.allowed_origin = None  # the content server's origin, set at start
        self.origin = None          # this service's own origin, set at start
        self.base_url = None        # the user's address in the login reply, when not under this service
        self._signed_in_changed = threading.Condition()
        self._signed_in = False

    def user_base(self):
        return self.origin + API + "/users/1000/"

    def login_reply(self):
        return {"baseUrl": self.base_url or self.user_base(), "id": 1000, "trainingComputerDeviceId": 42}

    def sign_in(self):
        """The user signed in at the service: the waiting poll, or else the next one, succeeds."""
        with self._signed_in_changed:
            self._signed_in = True
            self._signed_in_changed.notify_all()

    def wait_for_sign_in(self):
        """True when the user signed in before the hold time ran out."""
        with self._signed_in_changed:
            self._signed_in_changed.wait_for(lambda: self._signed_in or self.stopped.is_set(),
                                             timeout=self.poll_hold)
            signed_in, self._signed_in = self._signed_in, False
            return signed_in

    def utc_now(self):
        return self.now or datetime.datetime.now(datetime.timezone.utc)


def iso(moment):
    text = moment.isoformat(timespec="milliseconds")
    return text.replace("+00:00", "Z")


def resource_body(name, accept):
    """What a resource read gives, by the requested type."""
    if "application/json" in accept:
        return "application/json", json.dumps({"resource": name}).encode()
    if "text/html" in accept:
        return "text/html; charset=utf-8", ("<p id=\"resource\">%s</p>" % name).encode()
    if "application/x-zip-file" in accept:
        data = io.BytesIO()
        with zipfile.ZipFile(data, "w") as archive:
            archive.writestr(zipfile.ZipInfo(name + ".txt", (2024, 1, 1, 0, 0, 0)), name)
        return "application/x-zip-file", data.getvalue()
    if "application/x-" in accept:
        kind = re.search(r"application/x-[\w.+-]+", accept).group(0)
        return kind, (name.encode() + b"\x00" + bytes(range(256)))
    return "text/plain; charset=utf-8", name.encode()


def make_handler(state, control):
    return handler_class("ServiceHandler", state, control, _route, end_headers=_cors_end_headers)


def _cors_end_headers(self):
    origin = self.headers.get("Origin")
    if origin and origin == self.state.allowed_origin:
        self.send_header("Access-Control-Allow-Origin", origin)
        self.send_header("Access-Control-Allow-Credentials", "true")
        self.send_header("Access-Control-Expose-Headers", "Location")
        self.send_header("Vary", "Origin")
    BaseHandler.end_headers(self)


def _authorised(self):
    given = self.headers.get("Authorization", "")
    expected = "Basic " + self.state.app_key
    return hmac.compare_digest(given.encode(), expected.encode())


def _route(self):
    path = self.path.split("?")[0]
    if self.command == "OPTIONS":
        _preflight(self)
    elif not path.startswith(API + "/"):
        self.reply_json(404, {"error": "not found"})
    elif not _authorised(self):
        self.reply_json(401, {"error": "application authorization required"})
    elif (self.command, path) == ("POST", API + "/login/sso/associateToApp"):
        _long_poll(self)
    elif (self.command, path) == ("POST", API + "/login/user/associateToApp"):
        _login(self)
    elif self.command == "GET" and TIME_PATH.match(path):
        _time(self, int(TIME_PATH.match(path).group(1)))
    elif path == API + "/logout" and self.command in ("GET", "POST"):
        self.reply_json(200, {})
    elif path.startswith(API + "/users/1000/"):
        _user_resource(self, path)
    else:
        self.reply_json(404, {"error": "not found"})


def _preflight(self):
    if self.headers.get("Origin") != self.state.allowed_origin:
        self.reply(403)
        return
    self.reply(204, headers={
        "Access-Control-Allow-Methods": "GET, POST, PUT",
        "Access-Control-Allow-Headers": "authorization, accept, accept-language, content-type, content-encoding",
        "Access-Control-Max-Age": "60",
    })


def _json_body(self):
    try:
        value = json.loads(self.body() or b"null")
    except ValueError:
        return None
    return value if isinstance(value, dict) else None


def _long_poll(self):
    body = _json_body(self)
    if not body or not body.get("secretToken") or not body.get("publicToken"):
        self.reply_json(400, {"error": "secretToken and publicToken required"})
    elif self.state.sso_mode == "immediate" or self.state.wait_for_sign_in():
        self.reply_json(200, self.state.login_reply())
    else:
        self.reply_json(504, {"error": "no sign-in yet"})


def _login(self):
    body = _json_body(self)
    if body is None or not isinstance(body.get("username"), str) or not isinstance(body.get("password"), str):
        self.reply_json(400, {"error": "username and password required"})
        return
    known = self.state.users.get(body["username"])
    if known is not None and hmac.compare_digest(known.encode(), body["password"].encode()):
        self.reply_json(200, self.state.login_reply())
    else:
        self.reply_json(403, {"error": "invalid user name or password"})


def _time(self, offset_minutes):
    if not -720 <= offset_minutes <= 840 or "timeUnit=minute" not in self.path:
        self.reply_json(400, {"error": "offset in minutes expected"})
        return
    utc = self.state.utc_now()
    local = utc.astimezone(datetime.timezone(datetime.timedelta(minutes=offset_minutes)))
    self.reply_json(200, {"utc": iso(utc), "local": iso(local)})


def _user_resource(self, path):
    if self.command in ("POST", "PUT"):
        entry = self.state.uploads.add(self.command, path, self.headers, self.body())
        self.reply(201, "", "text/plain", {"Location": self.state.origin + path + "?seq=%d" % entry["seq"]})
    elif self.command == "GET":
        stored = self.state.uploads.latest(path)
        if stored:
            self.reply(200, stored[1], stored[0] or "application/octet-stream")
        elif path.startswith(API + "/users/1000/resources/"):
            kind, data = resource_body(path.rsplit("/", 1)[-1], self.headers.get("Accept", ""))
            self.reply(200, data, kind)
        else:
            self.reply_json(404, {"error": "no such resource"})
    else:
        self.reply_json(405, {"error": "method not allowed"})
