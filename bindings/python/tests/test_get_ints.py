"""get_ints: many settings of one file in one call, each key answered as
get_int answers it, the file read and the computer identified once."""

import json
import os
import subprocess
import sys

from cases import project_path

# Runs in a process of its own on a fresh store: get_ints, then get_int key
# by key, each outcome as (kind, value or error id), and what each printed.
CODE = r"""
import io, json, os, sys
import modelinfo

def outcome(call):
    try:
        return ["OK", call()]
    except modelinfo.Error as error:
        return [error.status_name, error.id]

keys, path = json.loads(sys.argv[1]), sys.argv[2]
try:
    many = modelinfo.get_ints(keys, path)
    many = {key: (["OK", value] if isinstance(value, int) else [value.status_name, value.id])
            for key, value in many.items()}
except modelinfo.Error as error:
    many = [error.status_name, error.id]
sys.stdout.flush()
os.write(1, b"--\n")
each = {key: outcome(lambda: modelinfo.get_int(key, path)) for key in keys}
sys.stderr.write(json.dumps({"many": many, "each": each}))
"""

KEYS = ["PanelBrightness", "Missing", "CpuTurboEnabled", "AudioGainDb", "ChassisIntrusionMask", "Missing2"]


def run(tmp_path, keys, path):
    environment = dict(
        os.environ,
        MODELINFO_REGISTRY=str(tmp_path / "registry.db"),
        MODELINFO_WMI_REPOSITORY=project_path("examples/boards/identity.json"),
    )
    done = subprocess.run(
        [sys.executable, "-c", CODE, json.dumps(keys), path], env=environment,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
    )
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    return json.loads(done.stderr.decode()), done.stdout.decode()


def test_each_key_is_what_get_int_gives_and_the_identification_runs_once(tmp_path):
    outcomes, printed = run(tmp_path, KEYS, project_path("examples/config.json"))
    # The same status for every key, the same value for every key found.
    assert {key: outcome if outcome[0] == "OK" else outcome[0] for key, outcome in outcomes["many"].items()} == {
        key: outcome if outcome[0] == "OK" else outcome[0] for key, outcome in outcomes["each"].items()
    }
    assert outcomes["many"]["PanelBrightness"] == ["OK", 80]
    assert outcomes["many"]["Missing"] == ["MISSING", 302]
    assert outcomes["many"]["Missing2"] == ["MISSING", 0]  # a later failure carries its status only
    assert outcomes["many"]["ChassisIntrusionMask"] == ["OK", -1]
    # The store was empty: one identification wrote it, before get_int read it.
    assert printed == "SetRegistryValue success\n--\n"


def test_failure_of_the_whole_file_raises_once(tmp_path):
    malformed = tmp_path / "malformed.json"
    malformed.write_bytes(b'{"a": 1,}')
    outcomes, printed = run(tmp_path, KEYS, str(malformed))
    assert outcomes["many"] == ["PARSE", 101]
    assert set(map(tuple, outcomes["each"].values())) == {("PARSE", 101)}
    assert printed == "--\n"  # refused before any identification

    missing = str(tmp_path / "missing.json")
    outcomes, printed = run(tmp_path, KEYS, missing)
    assert outcomes["many"][0] == "OPEN"
    assert set(map(tuple, outcomes["each"].values())) == {("OPEN", 305)}
    # One line and one identification for all the keys.
    assert printed.split("--\n")[0] == "Error opening %s!\nSetRegistryValue success\n" % missing


def test_no_keys_gives_an_empty_mapping(tmp_path):
    outcomes, _ = run(tmp_path, [], project_path("examples/config.json"))
    assert outcomes["many"] == {}
