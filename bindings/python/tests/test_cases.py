"""The table of cases through the Python package: each row in a process of
its own, on a fresh identity store and the row's board, with the same
expectations as the C++ exports and the C99 program."""

import json
import os
import subprocess
import sys

import pytest

from cases import project_path, read_cases

HERE = os.path.dirname(os.path.abspath(__file__))
ROWS = read_cases()


@pytest.mark.parametrize("row", ROWS, ids=[row["name"] for row in ROWS])
def test_row(row, tmp_path):
    environment = dict(os.environ)
    environment["MODELINFO_REGISTRY"] = str(tmp_path / "registry.db")
    if row["board"] == "-":
        environment.pop("MODELINFO_WMI_REPOSITORY", None)
    else:
        environment["MODELINFO_WMI_REPOSITORY"] = project_path(row["board"])
    outcome_file = tmp_path / "outcome.json"
    run = subprocess.run(
        [sys.executable, os.path.join(HERE, "case_runner.py"), row["name"], str(outcome_file)],
        env=environment, cwd=HERE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
    )
    assert run.returncode == 0, run.stderr.decode(errors="replace")
    outcome = json.loads(outcome_file.read_text(encoding="utf-8"))

    assert (outcome["status"], outcome["result"]) == (row["status"], row["result"]), outcome
    expected = "" if row["printed"] == "-" else row["printed"].replace("\\n", "\n")
    expected = expected.replace("{path}", project_path(row["operation"].split()[-1]))
    assert run.stdout.decode(errors="replace").replace("\r\n", "\n") == expected
    if row["status"] != "OK":
        assert outcome["text"]
