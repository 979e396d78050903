#!/usr/bin/env python3
"""A large configuration for the speed and memory of modelinfo check.

  large_config.py FILE [ENTRIES]
      FILE: ENTRIES system configurations (600,001 unless given), each with
      one serial number and four settings, one entry a line: about 64 MB.
      Then, for example:
        /usr/bin/time -f "%e s, %M KB" modelinfo check FILE
        /usr/bin/time -f "%e s, %M KB" modelinfo read-json FILE /M000000001/K
"""
import sys


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    entries = int(argv[2]) if len(argv) == 3 else 600001
    with open(argv[1], "w", encoding="utf-8") as out:
        out.write("{\n")
        for number in range(entries):
            out.write('  "M%09d": {"K": {"PanelBrightness": %d, "FanCurve": 3, "CpuTurboEnabled": true, '
                      '"AudioGainDb": -2}}%s\n' % (number, number % 100, "," if number < entries - 1 else ""))
        out.write("}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
