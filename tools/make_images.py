#!/usr/bin/python3
"""Draws the images of the built-in web UI, the application icon of the
desktop's icon theme and the stand-in content server's device pictures,
deterministically.

    tools/make_images.py            write them into the source tree
    tools/make_images.py --check    draw them again and compare byte for byte
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_canvas import Canvas, rgba, ico, icns  # noqa: E402
from reproduced import differing_files  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESOURCES_IMG = "app/resources/img"
# The application icon at the sizes of the desktop's icon theme, installed by the package.
THEME_ICONS = "data/icons/hicolor"
THEME_ICON_SIZES = (16, 32, 48, 64, 128, 256)
STANDIN_IMG = "tests/support/standins/content/img"

RED = rgba("#d72648")
RED_LIGHT = rgba("#e52c58")
DARK = rgba("#262626")
GREY = rgba("#808080")
LIGHT = rgba("#dddddd")
WHITE = rgba("#ffffff")
GREEN = rgba("#2e9e48")
BLUE = rgba("#2f6fd7")


def app_icon(size):
    c = Canvas(size, size)
    s = size / 128.0
    c.circle(64 * s, 64 * s, 62 * s, RED)
    c.ring(64 * s, 64 * s, 44 * s, 30 * s, WHITE, 40, 280)
    c.polygon([(86 * s, 22 * s), (112 * s, 40 * s), (84 * s, 50 * s)], WHITE)
    return c


def logo():
    c = Canvas(113, 50)
    c.rect(0, 8, 113, 34, DARK, radius=6)
    for i in range(5):
        c.rect(10 + i * 10, 16, 6, 18 - i * 2, WHITE)
    c.rect(66, 16, 38, 18, RED, radius=4)
    return c


def device(face, strap):
    c = Canvas(136, 136)
    c.rect(48, 0, 40, 136, strap, radius=10)
    c.circle(68, 68, 44, DARK)
    c.circle(68, 68, 36, face)
    c.rect(52, 60, 32, 6, WHITE)
    c.rect(52, 72, 20, 6, WHITE)
    return c


def computer():
    c = Canvas(180, 108)
    c.rect(30, 0, 120, 84, DARK, radius=6)
    c.rect(38, 8, 104, 68, rgba("#5f8fd0"))
    c.polygon([(10, 88), (170, 88), (180, 108), (0, 108)], GREY)
    return c


def plug(width, plugged, tip_left):
    """A cable end: its plug body, the metal tip towards the other end, the cable away from it."""
    c = Canvas(width, 20)
    body, tip = width // 2, (12 if plugged else 8)
    body_x = width - body if tip_left else 0
    c.rect(body_x, 3, body, 14, DARK, radius=3)
    c.rect(body_x - tip if tip_left else body, 6, tip, 8, GREEN if plugged else GREY)
    return c


def wire():
    c = Canvas(50, 20)
    c.rect(0, 8, 50, 4, DARK)
    return c


def round_button(size, colour, mark):
    c = Canvas(size, size)
    c.circle(size / 2, size / 2, size / 2 - 1, colour)
    mark(c, size)
    return c


def gear_mark(c, size):
    mid = size / 2
    for k in range(8):
        a = math.radians(k * 45)
        c.line(mid, mid, mid + math.sin(a) * size * 0.36, mid - math.cos(a) * size * 0.36,
               size * 0.14, WHITE)
    c.circle(mid, mid, size * 0.24, WHITE)


def question_mark(c, size):
    mid = size / 2
    c.ring(mid, size * 0.38, size * 0.2, size * 0.1, WHITE, 270, 270)
    c.rect(mid - size * 0.05, size * 0.5, size * 0.1, size * 0.15, WHITE)
    c.circle(mid, size * 0.78, size * 0.06, WHITE)


def info_mark(c, size):
    mid = size / 2
    c.circle(mid, size * 0.27, size * 0.07, WHITE)
    c.rect(mid - size * 0.06, size * 0.42, size * 0.12, size * 0.36, WHITE)


def check_mark(colour):
    c = Canvas(12, 12)
    c.line(2, 6, 5, 9, 2, colour)
    c.line(5, 9, 10, 3, 2, colour)
    return c


def dot(colour, size=12):
    c = Canvas(size, size)
    c.circle(size / 2, size / 2, size * 0.3, colour)
    return c


def drop_down(width, height, background, arrow):
    c = Canvas(width, height, background)
    cx, cy = width / 2, height / 2
    c.polygon([(cx - 7, cy - 4), (cx + 7, cy - 4), (cx, cy + 5)], arrow)
    return c


def tray(size, frame=None, state=None):
    """Tray icons: ten rotating frames while syncing, or a still state mark."""
    height = 31 if size == 32 else 16
    c = Canvas(size, height)
    mid_x, mid_y, r = size / 2, height / 2, min(size, height) / 2 - 1
    if frame is not None:
        c.ring(mid_x, mid_y, r, r * 0.55, LIGHT)
        c.ring(mid_x, mid_y, r, r * 0.55, RED, frame * 36, 100)
        return c
    colour = {"ok": GREEN, "error": RED, "info": BLUE}[state]
    c.circle(mid_x, mid_y, r, colour)
    w = max(1.5, size / 10)
    if state == "ok":
        c.line(mid_x - r * 0.5, mid_y, mid_x - r * 0.1, mid_y + r * 0.45, w, WHITE)
        c.line(mid_x - r * 0.1, mid_y + r * 0.45, mid_x + r * 0.55, mid_y - r * 0.4, w, WHITE)
    elif state == "error":
        c.line(mid_x - r * 0.45, mid_y - r * 0.45, mid_x + r * 0.45, mid_y + r * 0.45, w, WHITE)
        c.line(mid_x - r * 0.45, mid_y + r * 0.45, mid_x + r * 0.45, mid_y - r * 0.45, w, WHITE)
    else:
        info_mark(c, size)
    return c


def waiting(frame):
    c = Canvas(20, 20)
    for k in range(6):
        a = math.radians(k * 60)
        c.circle(10 + math.sin(a) * 7, 10 - math.cos(a) * 7, 2.2, RED if k == frame else LIGHT)
    return c


def connection(plugged):
    c = Canvas(373, 150)
    c.rect(10, 30, 70, 90, DARK, radius=16)
    c.rect(18, 40, 54, 70, LIGHT, radius=10)
    c.rect(80 + (0 if plugged else 40), 70, 130 - (0 if plugged else 40), 8, DARK)
    c.rect(210, 20, 150, 100, DARK, radius=6)
    c.rect(218, 28, 134, 84, GREEN if plugged else GREY)
    return c


def button(mark, colour):
    return lambda: round_button(30, colour, mark)


def resource_images():
    images = {
        "corvane.png": lambda: app_icon(128),
        "corvane_16.png": lambda: app_icon(16),
        "kelvo_logo.png": logo,
        "generic.png": lambda: device(GREY, DARK),
        "comp.png": computer,
        "usb1_unplugged.png": lambda: plug(40, False, True),
        "usb1_plugged.png": lambda: plug(40, True, True),
        "usb2_unplugged.png": lambda: plug(60, False, False),
        "usb2_plugged.png": lambda: plug(60, True, False),
        "usb_wire.png": wire,
        "butt-settings_norm.png": button(gear_mark, DARK),
        "butt-settings_hit.png": button(gear_mark, RED),
        "butt-q_norm.png": button(question_mark, DARK),
        "butt-q_hit.png": button(question_mark, RED),
        "butt-i_norm.png": button(info_mark, DARK),
        "butt-i_hit.png": button(info_mark, RED),
        "chkboxcheck.png": lambda: check_mark(DARK),
        "radiocheck.png": lambda: dot(DARK),
        "quickhelp.png": lambda: dot(GREY),
        "quickhelp_on.png": lambda: dot(RED),
        "dd_blk.png": lambda: drop_down(39, 30, DARK, WHITE),
        "dd_wht.png": lambda: drop_down(39, 30, WHITE, DARK),
        "dd_wht_on.png": lambda: drop_down(44, 34, WHITE, RED),
        "connect_device.png": lambda: connection(False),
        "connected_device.png": lambda: connection(True),
    }
    for size in (32, 16):
        for n in range(10):
            images["state_syncon_%d_%d.png" % (size, n)] = (lambda s=size, f=n: tray(s, frame=f))
        for state in ("ok", "error", "info"):
            images["state_sync%s_%d.png" % (state, size)] = (lambda s=size, st=state: tray(s, state=st))
    for n in range(6):
        images["waiting/waiting_%d.png" % n] = (lambda f=n: waiting(f))
    return {name: (lambda make=make: make().png()) for name, make in images.items()}


def all_files():
    """Relative path below the repository -> function giving the file's bytes."""
    files = {}
    pngs = resource_images()
    for name, make in pngs.items():
        files[RESOURCES_IMG + "/" + name] = make
    files[RESOURCES_IMG + "/corvane.ico"] = lambda: ico([(16, pngs["corvane_16.png"]()),
                                                        (128, pngs["corvane.png"]())])
    files[RESOURCES_IMG + "/corvane.icns"] = lambda: icns([(b"icp4", pngs["corvane_16.png"]()),
                                                          (b"ic07", pngs["corvane.png"]())])
    for size in THEME_ICON_SIZES:
        files["%s/%dx%d/apps/corvane.png" % (THEME_ICONS, size, size)] = (lambda s=size: app_icon(s).png())
    for model, face in (("kelvoz910", BLUE), ("kelvotarn", GREEN), ("divivuraz2", RED_LIGHT)):
        files[STANDIN_IMG + "/" + model + ".png"] = (lambda f=face: device(f, DARK).png())
    return files


def write_all(root):
    for rel, make in sorted(all_files().items()):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(make())


def check(root):
    return not differing_files(root, all_files(), write_all)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    parser.add_argument("--root", default=ROOT, help="repository root")
    args = parser.parse_args()
    if args.check:
        ok = check(args.root)
        print("%d images %s" % (len(all_files()), "match" if ok else "differ"))
        return 0 if ok else 1
    write_all(args.root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
