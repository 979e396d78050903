#!/usr/bin/env python3
"""Prints a case file of tests/tool/cases/ laid out as every case file is: a
case a block, a member a line, each value on one line (the runs of "setup"
and "runs" a line each when there are several), so that a diff shows the
members a change touched. scripts/format rewrites and checks with it.

  format_cases.py FILE
"""

import json
import re
import sys


# A value as JSON text on one line, written as it reads, but for a lone
# surrogate (a byte that is not UTF-8, as the runner reads it): escaped.
def dumps(value):
    return re.sub("[\ud800-\udfff]", lambda match: f"\\u{ord(match.group()):04x}",
                  json.dumps(value, ensure_ascii=False))


def layout(case):
    lines = []
    for member, value in case.items():
        if member in ("setup", "runs", "files") and len(value) > 1:
            if isinstance(value, dict):
                items = [f"{dumps(name)}: {dumps(item)}"
                         for name, item in value.items()]
                lines.append(f'      "{member}": {{\n' + ",\n".join(f"        {item}" for item in items) + "\n      }")
            else:
                items = [dumps(item) for item in value]
                lines.append(f'      "{member}": [\n' + ",\n".join(f"        {item}" for item in items) + "\n      ]")
        else:
            lines.append(f'      "{member}": {dumps(value)}')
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
