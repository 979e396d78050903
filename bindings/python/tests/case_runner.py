"""Runs one row of the table through the Python package, in a process of its
own (so the identity store it is given is fresh), and writes the outcome as
JSON to a file; standard output keeps only what the library prints.

    python case_runner.py ROW OUTCOME_FILE
"""

import json
import sys

import modelinfo
from cases import project_path, read_cases


def failure(error):
    if error.hresult:
        return "hresult 0x%08x" % (error.hresult & 0xFFFFFFFF)
    if error.id and error.byte:
        return "json %d byte %d" % (error.id, error.byte)
    if error.id:
        return "json %d" % error.id
    return "-"


def run(row):
    if row["stored"] != "-":
        name, serial = row["stored"].split("/")
        modelinfo.write_identity("SystemConfiguration", name)
        modelinfo.write_identity("SerialNumber", serial)
    words = row["operation"].split()
    operation = words[0]
    if operation == "identify":
        return "/".join(modelinfo.identify())
    if operation == "get_int":
        return str(modelinfo.get_int(words[1], project_path(words[2])))
    if operation == "read_json":
        document = modelinfo.read_json(project_path(words[1]))
        return json.dumps(document, separators=(",", ":"), sort_keys=True)
    if operation in ("wmi", "wmi_array"):
        values = modelinfo.wmi_values(words[1], words[2], words[3], array=operation == "wmi_array")
        return ";".join(values) or "-"
    if operation == "read_identity":
        return modelinfo.read_identity(words[1])
    if operation in ("registry", "registry_read"):
        if operation == "registry":
            modelinfo.registry_write(words[1], words[2], int(words[3]))
        kind, data = modelinfo.registry_read(words[1], words[2])
        assert kind == modelinfo.REG_DWORD and len(data) == 4, (kind, data)
        return str(int.from_bytes(data, "little"))
    raise ValueError("unknown operation " + operation)


def main():
    name, outcome_file = sys.argv[1], sys.argv[2]
    row = next(row for row in read_cases() if row["name"] == name)
    try:
        outcome = {"status": "OK", "result": run(row)}
    except modelinfo.Error as error:
        outcome = {"status": error.status_name, "result": failure(error), "text": error.text}
    with open(outcome_file, "w", encoding="utf-8") as file:
        json.dump(outcome, file)


if __name__ == "__main__":
    main()
