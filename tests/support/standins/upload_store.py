"""Keeps every upload the web service stand-in receives, byte for byte."""
import hashlib
import os
import threading



class UploadStore:
    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, mode=0o700, exist_ok=True)
        self._lock = threading.Lock()
        self._entries = []
        self._latest = {}

    def add(self, method, path, headers, body):
        with self._lock:
            seq = len(self._entries) + 1
            name = "%04d.bin" % seq
            with open(os.path.join(self.folder, name), "wb") as out:
                out.write(body)
            entry = {
                "seq": seq,
                "method": method,
                "path": path,
                "content_type": headers.get("Content-Type", ""),
                "content_encoding": headers.get("Content-Encoding", ""),
                "size": len(body),
                "sha256": hashlib.sha256(body).hexdigest(),
                "file": os.path.join(self.folder, name),
            }
            self._entries.append(entry)
            self._latest[path] = (entry["content_type"], body)
            return entry

    def latest(self, path):
        with self._lock:
            return self._latest.get(path)

    def listing(self):
        with self._lock:
            return [dict(e) for e in self._entries]
