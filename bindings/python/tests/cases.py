"""The table of cases (tests/c_api/cases.txt) as the Python tests read it,
and where the project's files are."""

import os

SOURCE_DIR = os.environ.get(
    "MODELINFO_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
)
CASES = os.path.join(SOURCE_DIR, "tests", "c_api", "cases.txt")
FIELDS = ("name", "board", "stored", "operation", "status", "result", "printed")


def read_cases(path=CASES):
    rows = []
    with open(path, encoding="utf-8") as file:
        for line in file:
            if not line.strip() or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.rstrip("\n").split("|")]
            if len(fields) == len(FIELDS):
                rows.append(dict(zip(FIELDS, fields)))
    return rows


def project_path(relative):
    return SOURCE_DIR + "/" + relative
