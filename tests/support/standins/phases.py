"""The 24 sync phase scripts the content server stand-in serves.

Each script is the shared helpers (content/sync/support.js) followed by the
phase's own file, or, for phases that only report that they are done, by one
line built from the stub template. Helper names begin in lower case, so no
helper contains the "function <Name>" marker of a phase.
"""
import os

CONTENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "content")

# p_name -> obj_name, in the page framework's table order.
PHASES = [
    ("authenticate", "Authenticate"), ("selfupdate", "SelfUpdate"), ("device_info", "DeviceInfo"),
    ("user_settings", "UserSettings"), ("exercises", "Exercises"), ("activities", "Activities"),
    ("sensors", "Sensors"), ("sport_profiles", "SportProfiles"), ("training_targets", "TrainingTargets"),
    ("routes", "Routes"), ("totals", "Totals"), ("fwupdate", "Fwupdate"),
    ("first_time_use", "FirstTimeUse"), ("sports", "Sports"), ("tests", "Tests"),
    ("histories", "Histories"), ("agps", "Agps"), ("languages", "Languages"),
    ("apkupdate", "Apkupdate"), ("maps", "Maps"), ("downloads", "Downloads"),
    ("resetsync", "ResetSync"), ("physical_info", "PhysicalInfo"), ("awards", "Awards"),
]


def _read(name):
    with open(os.path.join(CONTENT, "sync", name), encoding="utf-8") as source:
        return source.read()


def script(p_name, overlay=None):
    """The script text of a phase, or None for a name not in the table. A
    file <p_name>.js in the overlay folder replaces the phase's own file."""
    obj_name = dict(PHASES).get(p_name)
    if obj_name is None:
        return None
    replaced = os.path.join(overlay, p_name + ".js") if overlay else None
    own = os.path.join(CONTENT, "sync", p_name + ".js")
    if replaced and os.path.exists(replaced):
        with open(replaced, encoding="utf-8") as source:
            body = source.read()
    elif os.path.exists(own):
        body = _read(p_name + ".js")
    else:
        body = _read("stub.js.in").replace("@OBJ_NAME@", obj_name)
    return _read("support.js") + "\n" + body
