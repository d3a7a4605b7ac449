#!/usr/bin/python3
"""Writes app/resources/tr/translations_<code>.json from the key table
(keys.json) and one text table per language (texts/<code>.json).

Each file: the constants, then the text keys group by group with a blank line
between groups, each text key followed by its "_comment" companion; strict
JSON, UTF-8, LF line ends; every file but the English one starts with a
byte-order mark.

A language without a complete text table stops the run, unless
--allow-untranslated is given: then its missing texts are the English ones.
"""

import argparse
import json
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent
DEFAULT_OUT = REPO / "app" / "resources" / "tr"
BOM = "\ufeff"


class TranslationError(Exception):
    pass


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except json.JSONDecodeError as e:
        raise TranslationError(f"{path}: not valid JSON: {e}") from e


def companion(master, mark):
    companions = master["companions"]
    if mark == "none":
        return None
    if isinstance(mark, int):
        return companions["number"].replace("{limit}", str(mark))
    if mark not in companions:
        raise TranslationError(f"keys.json: unknown length mark {mark!r}")
    return companions[mark]


def translatable_keys(master):
    fixed = master["fixedTexts"]
    return [key for group in master["groups"] for key in group["keys"]
            if key not in fixed and not key.startswith("language_")]


def load_texts(master, code, texts_dir, allow_untranslated, english):
    """The language's texts, every translatable key present."""
    path = texts_dir / f"{code}.json"
    texts = read_json(path) if path.exists() else {}
    wanted = translatable_keys(master)
    unknown = [key for key in texts if key not in wanted]
    if unknown:
        raise TranslationError(f"{path}: keys that keys.json does not know: {', '.join(unknown)}")
    not_text = [key for key, value in texts.items() if not isinstance(value, str)]
    if not_text:
        raise TranslationError(f"{path}: values that are not texts: {', '.join(not_text)}")
    missing = [key for key in wanted if key not in texts]
    if missing and english is None:
        raise TranslationError(f"{path}: the English table must hold every key; missing: {', '.join(missing)}")
    if missing and not allow_untranslated:
        what = "there is no text table" if not texts else f"{len(missing)} texts missing ({', '.join(missing[:5])}...)"
        raise TranslationError(
            f"language {code!r} is not translated: {what} in {path}. "
            "Translate it, or pass --allow-untranslated to write English placeholders.")
    if missing:
        print(f"warning: {code}: {len(missing)} texts are English placeholders", file=sys.stderr)
    return {key: texts.get(key, english[key] if english else None) for key in wanted}


def constant_values(master, code):
    support = master["supportPageLanguages"].get(code, "en")
    return {name: value.replace("{code}", code).replace("{support}", support)
            for name, value in master["constants"].items()}


def language_names(master, code):
    names = dict(master["languages"])
    names.update(master["languageNameExceptions"].get(code, {}))
    return names


def text_for(master, key, texts, names):
    if key in master["fixedTexts"]:
        return master["fixedTexts"][key]
    if key.startswith("language_"):
        return names[key[len("language_"):]]
    return texts[key]


def file_groups(master, code, texts):
    """Lists of (key, text) pairs, one list per group, constants first."""
    groups = [list(constant_values(master, code).items())]
    names = language_names(master, code)
    for group in master["groups"]:
        entries = []
        for key, mark in group["keys"].items():
            entries.append((key, text_for(master, key, texts, names)))
            note = companion(master, mark)
            if note is not None:
                entries.append((key + "_comment", note))
        groups.append(entries)
    return groups


def render(code, groups):
    quote = lambda text: json.dumps(text, ensure_ascii=False)
    lines = []
    for index, group in enumerate(groups):
        if index:
            lines.append("")
        for key, text in group:
            lines.append(f"  {quote(key)}: {quote(text)},")
    lines[-1] = lines[-1][:-1]
    body = "{\n" + "\n".join(lines) + "\n}\n"
    return body if code == "en" else BOM + body


def generate(out_dir, allow_untranslated, master_dir=HERE):
    master = read_json(master_dir / "keys.json")
    texts_dir = master_dir / "texts"
    english = load_texts(master, "en", texts_dir, False, None)
    outputs = {}
    for code in master["languages"]:
        texts = english if code == "en" else load_texts(master, code, texts_dir, allow_untranslated, english)
        outputs[f"translations_{code}.json"] = render(code, file_groups(master, code, texts))
    out_dir.mkdir(parents=True, exist_ok=True)
    for name, content in outputs.items():
        (out_dir / name).write_bytes(content.encode("utf-8"))
    return sorted(outputs)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", type=Path, default=DEFAULT_OUT, help="folder to write into (default: %(default)s)")
    parser.add_argument("--master", type=Path, default=HERE, help="folder of keys.json and texts/ (default: %(default)s)")
    parser.add_argument("--allow-untranslated", action="store_true",
                        help="write English placeholders for texts a language lacks, instead of failing")
    args = parser.parse_args()
    try:
        names = generate(args.out, args.allow_untranslated, args.master)
    except (TranslationError, OSError) as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    print(f"wrote {len(names)} files to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
