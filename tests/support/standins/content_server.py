"""Stand-in of the content server: the native version file, the built-in
resource tree as the live copy, and what only the server has (phase scripts,
login page, version file, device pictures, language pack)."""
import io
import json
import mimetypes
import os
import posixpath
import zipfile

import phases
from loopback_server import handler_class

CONTENT_PATH = "/web"
CDN_PATH = "/cdn"
TYPES = {".js": "application/javascript", ".json": "application/json", ".html": "text/html",
         ".css": "text/css", ".png": "image/png", ".svg": "image/svg+xml", ".woff": "font/woff",
         ".ttf": "font/ttf", ".otf": "font/otf", ".eot": "application/vnd.ms-fontobject",
         ".zip": "application/zip"}


class ContentState:
    def __init__(self, sites, aliases, version, phase_overlay=None):
        self.sites = sites        # folders searched in order for a relative path
        self.aliases = aliases    # relative path -> file served in its place
        self.version = version
        self.phase_overlay = phase_overlay  # folder of phase scripts served in place of the stand-in's
        self.origin = None        # set at start


def language_pack():
    """A small archive with the folder layout the device copy expects."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        for code in ("en", "de", "fi"):
            info = zipfile.ZipInfo("SYS/LANG/%s.LNG" % code.upper(), (2024, 1, 1, 0, 0, 0))
            archive.writestr(info, "language %s\n" % code)
    return data.getvalue()


def safe_relative(path):
    """The normalised relative path, or None when it would leave its folder."""
    rel = posixpath.normpath(path.lstrip("/"))
    if rel in ("", ".") or rel.startswith("..") or "\\" in rel or "\x00" in rel:
        return None
    return rel


def make_handler(state, control):
    return handler_class("ContentHandler", state, control, _route)


def _route(self):
    path = self.path.split("?")[0]
    if self.command not in ("GET", "HEAD"):
        self.reply_json(405, {"error": "method not allowed"})
    elif path == "/contentserver/latest_version.json":
        self.reply_json(200, {"contentserver": {"path": CONTENT_PATH, "version": self.state.version}})
    elif path == CDN_PATH + "/contentserver/langs.zip":
        self.reply(200, language_pack(), "application/x-zip-file")
    elif path.startswith(CONTENT_PATH + "/"):
        _content(self, safe_relative(path[len(CONTENT_PATH):]))
    else:
        self.reply_json(404, {"error": "not found"})


def _content(self, rel):
    if rel is None:
        self.reply_json(404, {"error": "not found"})
    elif rel == "langs.zip":
        self.reply(200, language_pack(), "application/x-zip-file")
    elif rel == "ver/cv_ver.json":
        self.reply_json(200, {"url": self.state.origin + CDN_PATH, "version": self.state.version})
    elif rel.startswith("sync/") and rel.endswith(".js"):
        text = phases.script(rel[len("sync/"):-len(".js")], self.state.phase_overlay)
        if text is None:
            self.reply_json(404, {"error": "no such phase"})
        else:
            self.reply(200, text, "application/javascript; charset=utf-8")
    else:
        _file(self, rel)


def _file(self, rel):
    candidates = [self.state.aliases[rel]] if rel in self.state.aliases else \
        [os.path.join(site, rel) for site in self.state.sites]
    for candidate in candidates:
        real = os.path.realpath(candidate)
        inside = rel in self.state.aliases or any(
            real.startswith(os.path.realpath(site) + os.sep) for site in self.state.sites)
        if inside and os.path.isfile(real):
            with open(real, "rb") as source:
                data = source.read()
            ext = os.path.splitext(rel)[1]
            kind = TYPES.get(ext) or mimetypes.guess_type(rel)[0] or "application/octet-stream"
            if kind.startswith("text/") or kind in ("application/javascript", "application/json"):
                kind += "; charset=utf-8"
            self.reply(200, data, kind)
            return
    self.reply_json(404, {"error": "not found"})
