#!/usr/bin/env python3
"""Prints a case file of tests/tool/cases/ laid out as every case file is: a
case a block, a member a line, each value on one line (the runs of "setup"
and "runs" a line each when there are several), so that a diff shows the
members a change touched. scripts/format rewrites and checks with it.

  format_cases.py FILE
"""

import json
import sys


def layout(case):
    lines = []
    for member, value in case.items():
        if member in ("setup", "runs", "files") and len(value) > 1:
            if isinstance(value, dict):
                items = [f"{json.dumps(name, ensure_ascii=False)}: {json.dumps(item, ensure_ascii=False)}"
                         for name, item in value.items()]
                lines.append(f'      "{member}": {{\n' + ",\n".join(f"        {item}" for item in items) + "\n      }")
            else:
                items = [json.dumps(item, ensure_ascii=False) for item in value]
                lines.append(f'      "{member}": [\n' + ",\n".join(f"        {item}" for item in items) + "\n      ]")
        else:
            lines.append(f'      "{member}": {json.dumps(value, ensure_ascii=False)}')
    return "    {\n" + ",\n".join(lines) + "\n    }"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[1].strip())
    with open(sys.argv[1], encoding="utf-8") as file:
        table = json.load(file)
    if list(table) != ["cases"]:
        sys.exit(f"{sys.argv[1]}: a case file holds one member, \"cases\"")
    sys.stdout.write('{\n  "cases": [\n' + ",\n".join(layout(case) for case in table["cases"]) + "\n  ]\n}\n")


if __name__ == "__main__":
    main()
