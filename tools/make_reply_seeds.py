#!/usr/bin/python3
"""Writes the named seeds of the device-reply fuzz target: one well-formed
reply of each kind that a session parses, over the USB and the network link,
encoded by protoc from our schemas.

    tools/make_reply_seeds.py            write them into fuzz/corpus/device_replies_fuzz
    tools/make_reply_seeds.py --check    encode them again and compare byte for byte

An input's first byte picks the link (bit 7: network) and the operation
(its order in fuzz/device_replies_fuzz.cpp); the rest is the reply.
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCHEMAS = os.path.join(ROOT, "schemas")
NANOPB = "/usr/lib/python3/dist-packages/proto"
CORPUS = os.path.join(ROOT, "fuzz", "corpus", "device_replies_fuzz")

DATE = "date { year: 2026 month: 3 day: 4 } time { hour: 5 minute: 6 seconds: 7 millis: 8 }"
VERSION = "{ major: 2 minor: 10 patch: 3 }"

# (name, operation, schema, message, text); operation 13 is a raw
# notification: its reply is the notification id byte, then its parameters.
REPLIES = [
    ("listing", 0, "kftp_response.proto", "protocol.PbKFtpDirectory",
     'entries { name: "E/" size: 0 } entries { name: "UDB.BPB" size: 6 created { %s trusted: true } }' % DATE),
    ("disk-space", 1, "kftp_response.proto", "protocol.PbKFtpDiskSpaceResult",
     "fragment_size: 4096 total_fragments: 1000 free_fragments: 200"),
    ("cleanup", 2, "kftp_response.proto", "protocol.PbKFtpDiskSpaceResult",
     "fragment_size: 512 total_fragments: 64 free_fragments: 63"),
    ("device-info", 3, "device.proto", "data.PbDeviceInfo",
     'bootloader_version %s platform_version %s device_version %s deviceID: "0012ABCD" model_name: "Kelvo Z910" '
     'product_color: "black" product_design: "M"' % (VERSION, VERSION, VERSION)),
    ("users", 4, "kftp_response.proto", "protocol.PbKFtpDirectory",
     'entries { name: "0/" size: 0 } entries { name: "1/" size: 0 }'),
    ("user-id", 5, "user_id.proto", "data.PbUserIdentifier",
     'master_identifier: 123456789 email: "user@example.invalid" nickname: "user"'),
    ("user-db", 6, "user_database.proto", "data.PbUserDb", "current_user_index: 0"),
    ("local-time", 7, "kftp_response.proto", "protocol.PbKFtpGetLocalTimeResult", DATE + " tz_offset: 120"),
    ("system-time", 8, "kftp_response.proto", "protocol.PbKFtpGetSystemTimeResult", DATE + " trusted: true"),
    ("battery", 10, "kftp_response.proto", "protocol.PbKFtpBatteryStatusResult", "battery_status: 80 charging: true"),
    ("inactivity", 11, "kftp_response.proto", "protocol.PbKFtpGetInactivityPreAlertResult",
     "inactivity_pre_alert_on: true"),
    ("challenge-token", 12, "kftp_response.proto", "protocol.PbKFtpGenerateChallengeTokenResult",
     'token: "0123456789abcdef0123456789abcdef"'),
]

# Notification id (the first reply byte) and parameters.
NOTIFICATIONS = [
    ("battery-notification", 3, "kftp_response.proto", "protocol.PbKFtpBatteryStatusResult", "battery_status: 15"),
    ("filesystem-notification", 0, "kftp_notification.proto", "protocol.PbKFtpFilesystemModifiedParams",
     'action: CREATED path: "/U/0/E/"'),
]
NOTIFICATION_OPERATION = 13


def encode(schema, message, text):
    result = subprocess.run(["protoc", "-I", SCHEMAS, "-I", NANOPB, "--encode=" + message, schema],
                            input=text.encode(), capture_output=True, check=False)
    if result.returncode != 0:
        sys.exit("protoc --encode=%s failed: %s" % (message, result.stderr.decode()))
    return result.stdout


def seeds():
    made = {}
    for name, operation, schema, message, text in REPLIES:
        reply = encode(schema, message, text)
        made["seed-%s-usb" % name] = bytes([operation]) + reply
        made["seed-%s-network" % name] = bytes([0x80 | operation]) + reply
    for name, notification, schema, message, text in NOTIFICATIONS:
        parameters = bytes([notification]) + encode(schema, message, text)
        made["seed-%s-usb" % name] = bytes([NOTIFICATION_OPERATION]) + parameters
        made["seed-%s-network" % name] = bytes([0x80 | NOTIFICATION_OPERATION]) + parameters
    return made


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    check = parser.parse_args().check
    differing = []
    for name, content in sorted(seeds().items()):
        path = os.path.join(CORPUS, name)
        if check:
            with open(path, "rb") as existing:
                if existing.read() != content:
                    differing.append(name)
        else:
            with open(path, "wb") as out:
                out.write(content)
    if differing:
        sys.exit("differ from what the script makes: " + ", ".join(differing))


if __name__ == "__main__":
    main()
