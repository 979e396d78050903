#!/usr/bin/env python3
"""A generated fleet for the fleet check, and its agreement with the library.

  fleet_boards.py generate DIR COUNT [SEED]
      DIR/boards/board-NNNNNN.json: COUNT WMI repository files of the kinds a
      fleet holds (identities, placeholders with a model, text beyond ASCII,
      NULs, empty and missing options), some written by hand as a reader
      refuses them (a floating or 64-bit property, a note member in a
      namespace, a property named twice in different case, a class that is no
      list) or takes them (a note at the top, an extra class), and
      DIR/config.json with an entry for most of the identities they carry
      (setting A, a number per entry).
  fleet_boards.py agree DIR TOOL [JOBS] [EVERY]
      Runs TOOL check DIR/config.json --boards DIR/boards --require A
      --codepage 65001 --json (the host's ANSI code page), then the library
      itself on every board (or every EVERY-th of them; a fresh store, the
      board as MODELINFO_WMI_REPOSITORY, get-int A and identify), and counts
      every board where the two differ: a passing row must give the library's
      identity and setting, a row the reader refuses or that is not
      identified must be a board on which the library identifies nothing, a
      row with no entry or setting one where get-int finds none. Host build
      only.
"""
import json
import os
import random
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
BEYOND = "ÄÉÖÜßàéèñçø€ĀŁ😀"


def name(rng, length=10):
    return "".join(rng.choice(LETTERS) for _ in range(length))


def board(rng):
    """One board's options and model, with how often each kind occurs."""
    kind = rng.random()
    model = None
    if kind < 0.60:  # an identity in entry 1
        options = ["SKU" + name(rng, 2), name(rng, 11 + rng.randrange(4))]
    elif kind < 0.68:  # a placeholder, and the model
        options = [rng.choice(["Type12 Equipment Manufacturer", "ConfigOptions"]), "x" + name(rng, 12)]
        model = "ORVA " + name(rng, rng.randrange(4, 24))
    elif kind < 0.80:  # text beyond ASCII in the identity entry
        text = name(rng, 11)
        at = rng.randrange(11)
        options = ["SKU0", text[:at] + rng.choice(BEYOND) + text[at + 1:]]
    elif kind < 0.84:  # beyond ASCII in an entry never decoded
        options = ["Ä" + name(rng, 3), name(rng, 11)]
    elif kind < 0.87:  # a NUL inside the identity entry
        text = name(rng, 12)
        at = rng.randrange(1, 11)
        options = ["SKU0", text[:at] + "\u0000" + text[at:]]
    elif kind < 0.90:  # empty options
        options = ["", ""]
    elif kind < 0.92:  # no options at all
        options = None
    elif kind < 0.96:  # entry 0, as entry 1 is short
        options = [name(rng, 12), "Z"]
    else:  # a short identity entry: an empty serial number
        options = [name(rng, rng.randrange(3, 11))]
    return options, model


# Hand-made boards: (kind, refused by the reader, the file's text around an instance's members).
HAND_MADE = [
    ("floating-property", True, '{"ROOT\\\\CIMV2": {"Win32_BaseBoard": [{%s, "Version": 1.02}]}}'),
    ("integer-beyond-32-bits", True, '{"ROOT\\\\CIMV2": {"Win32_BaseBoard": [{%s, "Count": 4294967296}]}}'),
    ("note-member-in-namespace", True, '{"ROOT\\\\CIMV2": {"_about": "x", "Win32_BaseBoard": [{%s}]}}'),
    ("key-twice-in-other-case", True,
     '{"ROOT\\\\CIMV2": {"Win32_BaseBoard": [{%s, "configoptions": ["SKU0", "ZZZZZZZZZZZ"]}]}}'),
    ("class-no-list", True, '{"ROOT\\\\CIMV2": {"Win32_BaseBoard": [{%s}], "Win32_Extra": {}}}'),
    ("note-at-top", False, '{"_about": "a note", "ROOT\\\\CIMV2": {"Win32_BaseBoard": [{%s}]}}'),
    ("extra-class", False, '{"ROOT\\\\CIMV2": {"Win32_BaseBoard": [{%s}], "Win32_Extra": [{"Size": 3}]}}'),
]


def utf8_identity(options, model):
    """The identity as the host (UTF-8) decides it, for the configuration."""
    if not options:
        return b"", b""
    options = [o.split("\u0000")[0].encode() for o in options]
    if any(b"ConfigOptions" in o or b"Type12 Equipment Manufacturer" in o for o in options):
        if model is None:
            return b"", b""
        return model.encode()[:19], b"0"
    entry = options[1] if len(options) > 1 and len(options[1]) >= 2 else options[0]
    return entry[:10], entry[10:11]


def generate(folder, count, seed):
    rng = random.Random(seed)
    boards = os.path.join(folder, "boards")
    os.makedirs(boards, exist_ok=True)
    config = {"": {"": {"A": -1}}}
    for number in range(count):
        options, model = board(rng)
        path = os.path.join(boards, "board-%06d.json" % number)
        if rng.random() < 0.03:  # written by hand
            options, model = ["SKU0", name(rng, 11)], None
            _, refused, text = rng.choice(HAND_MADE)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text % ('"ConfigOptions": ' + json.dumps(options)))
            if refused:
                options = None  # the library has nothing to identify from
        else:
            space = {"Win32_BaseBoard": [{"Manufacturer": "ORVA"}]}
            if options is not None:
                space["Win32_BaseBoard"][0]["ConfigOptions"] = options
            if model is not None:
                space["Win32_ComputerSystem"] = [{"Model": model}]
            with open(path, "w", encoding="utf-8") as out:
                json.dump({"ROOT\\CIMV2": space}, out, ensure_ascii=False)
        identity, serial = utf8_identity(options, model)
        if rng.random() < 0.9:  # most boards' identities have an entry
            try:
                config.setdefault(identity.decode(), {})[serial.decode()] = {"A": number}
            except UnicodeDecodeError:
                pass  # a cut inside a character: no JSON name can hold it
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as out:
        json.dump(config, out, ensure_ascii=False)


def library_answer(tool, board, config):
    with tempfile.TemporaryDirectory() as store:
        env = dict(os.environ, MODELINFO_WMI_REPOSITORY=board, MODELINFO_REGISTRY=os.path.join(store, "registry"))
        got = subprocess.run([tool, "get-int", "A", config], env=env, capture_output=True)
        value = int(got.stdout) if got.returncode == 0 else None
        env["MODELINFO_REGISTRY"] = os.path.join(store, "fresh")
        shown = subprocess.run([tool, "identify"], env=env, capture_output=True)
        lines = shown.stdout.split(b"\n")
        identity = (lines[0][len(b"system configuration: "):], lines[1][len(b"serial number: "):]) \
            if shown.returncode == 0 else (b"", b"")
        return value, identity


def agree(folder, tool, jobs, every):
    config = os.path.join(folder, "config.json")
    run = subprocess.run([tool, "check", config, "--boards", os.path.join(folder, "boards"), "--require", "A",
                          "--codepage", "65001", "--json"], capture_output=True)
    report = json.loads(run.stdout)
    rows = report["boards"][::every]
    differ = []
    with open(config, encoding="utf-8") as text:
        empty_entry = json.load(text).get("", {}).get("", {}).get("A")  # what the empty identity looks up

    def compare(row):
        value, identity = library_answer(tool, row["board"], config)
        if row["status"] == "pass":
            fleet = (bytes.fromhex(row["systemConfigurationHex"]), bytes.fromhex(row["serialNumberHex"]))
            agrees = value == row["settings"]["A"] and identity == fleet
        elif row["reason"] in ("not-a-board", "not-identified"):
            # Nothing to identify from: the library stores nothing and looks up the empty identity.
            fleet = None
            agrees = identity == (b"", b"") and value == empty_entry
        elif row["reason"] in ("no-entry", "missing-setting"):
            fleet = (bytes.fromhex(row["systemConfigurationHex"]), bytes.fromhex(row["serialNumberHex"]))
            agrees = value is None and identity == fleet
        else:
            fleet, agrees = row["reason"], False  # no other reason is expected of these boards
        if not agrees:
            differ.append((row["board"], row["status"], row["reason"], value, identity, fleet))

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(compare, rows))
    print("fleet check: %s, %s; %d boards compared with the library, %d differ" %
          (report["counts"], report["reasons"], len(rows), len(differ)))
    for each in differ[:20]:
        print("  differs:", each)
    return 1 if differ else 0


def main(argv):
    if len(argv) >= 4 and argv[1] == "generate":
        generate(argv[2], int(argv[3]), int(argv[4]) if len(argv) > 4 else 26)
        return 0
    if len(argv) >= 4 and argv[1] == "agree":
        return agree(argv[2], argv[3], int(argv[4]) if len(argv) > 4 else 5, int(argv[5]) if len(argv) > 5 else 1)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
