#!/usr/bin/python3
"""Starts the content server and web service stand-ins on loopback.

Prints one JSON line when both listen (their addresses, the certificate to
trust in the TLS variant, the control token and the uploads folder), then
serves until it is idle for --idle-timeout seconds, has run for
--max-lifetime seconds, its standard input closes (with --stop-on-eof), or it
gets SIGTERM/SIGINT. See README.md.
"""
import argparse
import datetime
import json
import os
import secrets
import shutil
import signal
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import certificate  # noqa: E402
import content_server  # noqa: E402
import web_service  # noqa: E402
from control import Control  # noqa: E402
from loopback_server import Activity, LoopbackServer, tls_context  # noqa: E402
from upload_store import UploadStore  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
# "testapp:testkey": the application login of the tests, not a real secret.
TEST_APP_KEY = "dGVzdGFwcDp0ZXN0a2V5"


def parse_args(argv):
    p = argparse.ArgumentParser(description="Loopback stand-ins of the content server and web service")
    p.add_argument("--host", default="127.0.0.1", help="loopback address to listen on (127.0.0.0/8 or ::1)")
    p.add_argument("--content-port", type=int, default=0)
    p.add_argument("--service-port", type=int, default=0)
    p.add_argument("--tls", action="store_true", help="HTTPS with a certificate made now")
    p.add_argument("--idle-timeout", type=float, default=60.0, help="stop after this long without requests")
    p.add_argument("--max-lifetime", type=float, default=1800.0, help="stop after this long in any case")
    p.add_argument("--stop-on-eof", action="store_true", help="stop when standard input closes")
    p.add_argument("--app-key", default=TEST_APP_KEY, help="expected Basic credentials (Base64)")
    p.add_argument("--user", action="append", default=[], metavar="NAME:PASSWORD",
                   help="a web service account (default user@example.com:secret)")
    p.add_argument("--sso", choices=("hold", "immediate"), default="hold",
                   help="long poll: hold until released or --poll-hold, or answer at once")
    p.add_argument("--poll-hold", type=float, default=20.0, help="seconds a long poll is held before 504")
    p.add_argument("--now", help="fixed UTC time of the time resource (ISO 8601)")
    p.add_argument("--base-url", help="the user's address that the login reply names (default: under this service)")
    p.add_argument("--uploads", help="folder for received uploads (default: a new temporary folder)")
    p.add_argument("--resources", default=os.path.join(REPO, "app", "resources"),
                   help="the built-in resource tree served as the live copy")
    p.add_argument("--content-version", default="1")
    p.add_argument("--phase-overlay", help="folder whose <phase>.js files replace the stand-in's phase scripts")
    return p.parse_args(argv)


def accounts(pairs):
    users = {}
    for pair in pairs or ["user@example.com:secret"]:
        name, _, password = pair.partition(":")
        users[name] = password
    return users


def fixed_time(text):
    if not text:
        return None
    moment = datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))
    return moment if moment.tzinfo else moment.replace(tzinfo=datetime.timezone.utc)


class CannotListen(Exception):
    pass


def listen(name, host, port, handler, activity, context):
    """A server listening on host:port, or CannotListen with one line saying why."""
    try:
        return LoopbackServer(host, port, handler, activity, context)
    except OSError as error:
        raise CannotListen("the %s stand-in cannot listen on %s port %d: %s"
                           % (name, host, port, error.strerror or error)) from None


def main(argv=None):
    args = parse_args(argv)
    private = tempfile.mkdtemp(prefix="corvane-standins-")
    activity = Activity()
    context, cert = None, None
    if args.tls:
        cert, key = certificate.make_certificate(private)
        context = tls_context(cert, key)
    uploads = UploadStore(args.uploads or os.path.join(private, "uploads"))
    service = web_service.ServiceState(args.app_key, accounts(args.user), uploads, args.sso,
                                       args.poll_hold, activity.stopped, fixed_time(args.now))
    service.base_url = args.base_url
    control = Control(secrets.token_hex(16), service)
    content = content_server.ContentState(
        [os.path.join(HERE, "content"), args.resources],
        {"lib/jquery-2.0.3.min.js": os.path.join(REPO, "node_modules", "jquery", "dist", "jquery.min.js")},
        args.content_version, args.phase_overlay)
    try:
        content_srv = listen("content server", args.host, args.content_port,
                             content_server.make_handler(content, control), activity, context)
        service_srv = listen("web service", args.host, args.service_port,
                             web_service.make_handler(service, control), activity, context)
    except CannotListen as failure:
        shutil.rmtree(private, ignore_errors=True)
        print(failure, file=sys.stderr, flush=True)
        return 2
    content_srv.name, service_srv.name = "content", "service"
    content.origin = content_srv.origin()
    service.origin = service_srv.origin()
    service.allowed_origin = content.origin
    for server in (content_srv, service_srv):
        server.start()

    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: activity.stopped.set())
    if args.stop_on_eof:
        threading.Thread(target=lambda: (sys.stdin.read(), activity.stopped.set()), daemon=True).start()

    print(json.dumps({
        "content": content.origin,
        "contentbaseurl": content.origin,
        "contenturl": content.origin + content_server.CONTENT_PATH,
        "remoteurl": service.origin + web_service.API,
        "zemraurl": service.origin + "/zemra",
        "ca": cert,
        "control": control.token,
        "uploads": uploads.folder,
        "app_key": args.app_key,
        "pid": os.getpid(),
    }), flush=True)
    reason = activity.watch(args.idle_timeout, args.max_lifetime)
    activity.stopped.set()
    for server in (content_srv, service_srv):
        server.shutdown()
        server.server_close()
    # The private folder holds the key and, without --uploads, the uploads.
    shutil.rmtree(private, ignore_errors=True)
    print("stand-ins stopped: " + reason, file=sys.stderr, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
