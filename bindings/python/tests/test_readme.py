"""The documentation's Python example (docs/c-interface-and-bindings.md), run as it stands there on an example board
with a fresh identity store."""

import os
import re
import subprocess
import sys

from cases import SOURCE_DIR, project_path


def test_readme_example_prints_the_identity_and_a_setting(tmp_path):
    with open(os.path.join(SOURCE_DIR, os.path.join("docs", "c-interface-and-bindings.md")), encoding="utf-8") as file:
        readme = file.read()
    found = re.search(r"<!-- tested: readme_example.py -->\n```python\n(.*?)```", readme, re.S)
    assert found, "docs/c-interface-and-bindings.md: no Python example after <!-- tested: readme_example.py -->"
    environment = dict(
        os.environ,
        MODELINFO_REGISTRY=str(tmp_path / "registry.db"),
        MODELINFO_WMI_REPOSITORY=project_path("examples/boards/identity.json"),
    )
    run = subprocess.run(
        [sys.executable, "-c", found.group(1)], env=environment, cwd=SOURCE_DIR,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
    )
    assert run.returncode == 0, run.stderr.decode()
    assert run.stdout.decode() == "SetRegistryValue success\nORV2045PRO K\n80\n"
