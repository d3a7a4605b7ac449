#!/usr/bin/python3
"""Makes the header web font of the built-in pages from a Debian font package.

The face is Liberation Sans Narrow Bold (Debian package fonts-liberation),
renamed so that it cannot be mistaken for the original, and written in the
five formats the style sheet offers: OpenType, TrueType, WOFF, SVG (all by
fontforge, package python3-fontforge) and Embedded OpenType (mkeot, package
eot-utils). Time stamps come from SOURCE_DATE_EPOCH, fixed below, so a second
run gives the same bytes.

    tools/make_webfont.py            write the fonts into the source tree
    tools/make_webfont.py --check    make them again and compare byte for byte
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reproduced import differing_files  # noqa: E402

SOURCE_FACE = "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf"
FAMILY = "Corvane Header Cond"
FONT_NAME = "CorvaneHeaderCond-Bold"
BASE_NAME = "nimbus-sans-novus-cond-bold"
# 2024-01-01 00:00:00 UTC: the fonts' creation and modification time.
EPOCH = "1704067200"
FORMATS = ("otf", "ttf", "woff", "svg")
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGET = "app/resources/ui/css/webfonts"


def make(folder):
    os.environ["SOURCE_DATE_EPOCH"] = EPOCH
    import fontforge  # imported late: it reads SOURCE_DATE_EPOCH when loaded
    font = fontforge.open(SOURCE_FACE)
    font.fontname = FONT_NAME
    font.familyname = FAMILY
    font.fullname = FAMILY + " Bold"
    font.weight = "Bold"
    keep = {"Copyright", "License", "License URL", "SubFamily"}
    font.sfnt_names = tuple(n for n in font.sfnt_names if n[1] in keep)
    for field, text in (("Family", FAMILY), ("Fullname", FAMILY + " Bold"),
                        ("PostScriptName", FONT_NAME), ("UniqueID", FONT_NAME + " 1.0"),
                        ("Version", "Version 1.0; converted from Liberation Sans Narrow Bold"),
                        ("Descriptor", "Header face of the Corvane pages, converted from "
                                       "Liberation Sans Narrow Bold (fonts-liberation).")):
        font.appendSFNTName("English (US)", field, text)
    for ext in FORMATS:
        font.generate(os.path.join(folder, BASE_NAME + "." + ext), flags=("no-FFTM-table",))
    font.close()
    with open(os.path.join(folder, BASE_NAME + ".eot"), "wb") as eot:
        subprocess.run(["mkeot", os.path.join(folder, BASE_NAME + ".ttf")], stdout=eot, check=True)


def outputs():
    return [BASE_NAME + "." + ext for ext in FORMATS + ("eot",)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    parser.add_argument("--root", default=ROOT, help="repository root")
    args = parser.parse_args()
    target = os.path.join(args.root, TARGET)
    if not args.check:
        make(target)
        return 0
    differing = differing_files(target, outputs(), make)
    print("%d font files %s" % (len(outputs()), "differ" if differing else "match"))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
