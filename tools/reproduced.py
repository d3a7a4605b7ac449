"""Checks that generated files in the source tree are what their script makes."""
import os
import tempfile


def differing_files(folder, names, make_into):
    """Makes the files afresh with make_into(temporary folder) and returns the
    names (relative to folder) whose bytes differ or that are missing."""
    with tempfile.TemporaryDirectory() as fresh:
        make_into(fresh)
        differing = []
        for name in sorted(names):
            try:
                with open(os.path.join(folder, name), "rb") as kept, open(os.path.join(fresh, name), "rb") as made:
                    if kept.read() != made.read():
                        differing.append(name)
            except FileNotFoundError:
                differing.append(name + " (missing)")
    for name in differing:
        print("differs from a fresh run of its script: " + name)
    return differing
