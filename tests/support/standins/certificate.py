"""A certificate for the TLS variant, made at start with the openssl tool."""
import os
import subprocess


def make_certificate(folder):
    """Writes a fresh self-signed certificate for 127.0.0.1, ::1 and localhost.

    Returns (certificate file, key file). Clients trust the certificate file
    explicitly; the key never leaves the private folder.
    """
    cert = os.path.join(folder, "standin-cert.pem")
    key = os.path.join(folder, "standin-key.pem")
    subprocess.run([
        "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
        "-nodes", "-days", "2", "-subj", "/CN=Corvane loopback stand-in",
        "-addext", "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost",
        "-keyout", key, "-out", cert,
    ], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.chmod(key, 0o600)
    return cert, key
