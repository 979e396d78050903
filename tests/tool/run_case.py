#!/usr/bin/env python3
"""Runs one case of the tool's table (tests/tool/cases/*.json) as a user runs
the tool, on either build, and says what differs. CTest runs it as the test
tool.NAME of each case.

  run_case.py --tool TOOL --source SOURCE --work WORK --store STORE
              --version VERSION --cases FILE --case NAME [--runner WINE-RUN]

--runner is the Wine runner on the Windows build (absent on the host), TOOL
the built program, SOURCE the project's folder (where the tool runs, so
relative paths name the project's files), WORK the case's scratch folder
(made anew for each case), STORE the host's identity store file and VERSION
the project's version.

A case is an object of its file's "cases" array:
  name            the test's name (tool.NAME), saying the behaviour;
  host_only       why the case holds on the host build alone (the host
                  layer's settings or faults); under Wine it says SKIPPED
                  with that reason;
  windows_only    the same for a case of the Windows build alone;
  host, windows   members that replace the case's own on that build only
                  ("environment" is merged, variable by variable);
  environment     {VARIABLE: VALUE} for every run of the case; null unsets
                  VARIABLE, "" sets it empty;
  files           {PATH: CONTENT} made in WORK before the first run: CONTENT
                  is the file's text, or a list of pieces (a text, or
                  {"repeat": TEXT, "times": N}, or {"copy": PATH, "bytes": N}
                  for the first N bytes of a file, all when N is not given,
                  or {"utf16le": TEXT} for TEXT as UTF-16LE, a byte order
                  mark only where TEXT has one, "\ufeff"),
                  or {"folder": MODE} for an empty folder ("" for the default
                  mode), {"link": TARGET} for a symbolic link, {"fifo": true},
                  {"content": CONTENT, "mode": MODE} for a file of CONTENT
                  whatever the umask (MODE in octal, "600");
  setup           runs before the case's own, each a list of words (exit 0,
                  nothing on standard output) or a run object;
  runs            more runs, each a run object, after the setup;
  and the members of a run object for the case's own last run (none when the
  case has no "arguments").

A run object:
  arguments       the words of the command line after the tool's name;
  environment     merged over the case's for this run only;
  exit            its exit code (0 when not given);
  output          the text standard output is, or
  output_file     a fixture of tests/tool/expected/ that it is, or
  output_same_as  a file of WORK that it is (one saved by an earlier run),
                  or, when none of these is given, empty unless one of:
  output_matches  a regular expression (or a list of them) it matches,
  output_contains a text (or a list of texts) it contains,
  output_lacks    a text (or a list of texts) it does not contain,
  json            a list of [MEMBER..., VALUE]: standard output is one line,
                  a JSON value whose member at that path is VALUE,
  json_types      a list of [MEMBER..., KIND]: ... whose member there is of
                  KIND (null, boolean, number, string, array, object),
  json_lengths    a list of [MEMBER..., N]: ... whose array or object there
                  has N members;
  json_over_lines true: the json members read standard output as one JSON
                  value over any number of lines (as capture prints it);
  errors, errors_matches, errors_contains, errors_lacks
                  the same for standard error (not checked when none given);
  errors_lines_unique
                  true: no line of standard error comes twice;
  save_output     a file of WORK that standard output is saved to;
  terminal        true: standard output is a terminal (the host's script(1));
  as_nobody       true: the run is another user's (setpriv, as root; the
                  case says SKIPPED where it cannot be);
  store_untouched true: the run leaves no identity store file (host);
  leaves_no       a list of glob patterns of WORK that match nothing after.

{source}, {work}, {store} and {version} in words, texts and paths stand for
SOURCE, WORK, STORE and VERSION. Regular expressions are Python's, "."
matching line ends too. Every case starts on an empty identity store and ends
on one. CR LF in what the tool prints is read as LF, and a byte of it that is
not UTF-8, 0xNN, as the character U+DCNN ("\\udcNN" in a case file). A
member the runner does not know, or a case that runs nothing, fails the case.
"""

import argparse
import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected")
RUN_MEMBERS = {"arguments", "environment", "exit", "output", "output_file", "output_same_as", "output_matches",
               "output_contains", "output_lacks", "json", "json_types", "json_lengths", "json_over_lines", "errors",
               "errors_matches", "errors_contains", "errors_lacks", "errors_lines_unique", "save_output", "terminal",
               "as_nobody", "store_untouched", "leaves_no"}
CASE_MEMBERS = RUN_MEMBERS | {"name", "host_only", "windows_only", "host", "windows", "setup", "runs", "files"}
KINDS = {type(None): "null", bool: "boolean", int: "number", float: "number", str: "string",
         list: "array", dict: "object"}


class CaseFailed(Exception):
    pass


class CaseSkipped(Exception):
    pass


class Session:
    def __init__(self, options, case):
        self.runner = options.runner
        self.tool = options.tool
        self.source = options.source
        self.work = options.work
        self.store = options.store
        self.version = options.version
        self.case = case

    def text(self, value):
        return (value.replace("{source}", self.source).replace("{work}", self.work)
                .replace("{store}", self.store).replace("{version}", self.version))

    def texts(self, value):
        if value is None:
            return []
        return [self.text(item) for item in (value if isinstance(value, list) else [value])]

    # The identity store, empty: Wine's own reg.exe under Wine (started
    # directly, not looked up through start.exe), no store file on the host.
    # Only a deleted key or one that was not there counts: a key left behind
    # would make every later case a wrong test.
    def empty_identity_store(self):
        if self.runner:
            done = subprocess.run([self.runner, "C:\\windows\\system32\\reg.exe", "delete", "HKLM\\SOFTWARE\\ORVA",
                                   "/f"], capture_output=True)
            output = done.stdout.decode(errors="replace").replace("\r\n", "\n")
            if done.returncode != 0 and not (done.returncode == 1 and
                                             output == "reg: Unable to find the specified registry key\n"):
                raise CaseFailed(f"emptying the identity store: reg delete HKLM\\SOFTWARE\\ORVA: exit "
                                 f"{done.returncode}\n  output: [{output}]\n  errors: {done.stderr!r}")
        else:
            for path in self.store_files():
                os.remove(path)

    # The host's store file and the files its writers keep beside it.
    def store_files(self):
        return glob.glob(glob.escape(self.store) + "*")

    def make_files(self, files):
        for name, content in files.items():
            path = os.path.join(self.work, self.text(name))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if isinstance(content, dict) and "folder" in content:
                os.makedirs(path, exist_ok=True)
                if content["folder"]:
                    os.chmod(path, int(content["folder"], 8))
            elif isinstance(content, dict) and "link" in content:
                os.symlink(self.text(content["link"]), path)
            elif isinstance(content, dict) and content.get("fifo"):
                os.mkfifo(path)
            elif isinstance(content, dict) and "mode" in content:
                self.make_files({name: content["content"]})
                os.chmod(path, int(content["mode"], 8))
            else:
                with open(path, "wb") as file:
                    for piece in content if isinstance(content, list) else [content]:
                        file.write(self.piece(piece))

    def piece(self, piece):
        if isinstance(piece, str):
            return self.text(piece).encode()
        if "repeat" in piece:
            return self.text(piece["repeat"]).encode() * piece["times"]
        if "utf16le" in piece:
            return self.text(piece["utf16le"]).encode("utf-16-le")
        with open(self.text(piece["copy"]), "rb") as file:
            return file.read(piece.get("bytes", -1))

    def environment(self, run):
        variables = dict(self.case.get("environment", {}))
        variables.update(run.get("environment", {}))
        environment = dict(os.environ)
        for variable, value in variables.items():
            if value is None:
                environment.pop(variable, None)
            else:
                environment[variable] = self.text(value)
        return environment

    def run(self, run):
        words = [self.text(word) for word in run.get("arguments", [])]
        command = ([self.runner] if self.runner else []) + [self.tool] + words
        if run.get("as_nobody"):
            if self.runner or os.geteuid() != 0 or not shutil.which("setpriv"):
                raise CaseSkipped("another user's run needs the host build, root and setpriv")
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command
        if run.get("terminal"):
            if self.runner:
                raise CaseSkipped("a terminal of the host's, from script(1)")
            command = ["script", "-qec", shlex.join(command), "/dev/null"]
        done = subprocess.run(command, cwd=self.source, env=self.environment(run), capture_output=True)
        output = done.stdout.decode(errors="surrogateescape").replace("\r\n", "\n")
        errors = done.stderr.decode(errors="surrogateescape").replace("\r\n", "\n")
        shown = "modelinfo " + shlex.join(words)
        self.check(run, shown, done.returncode, output, errors)
        if "save_output" in run:
            with open(os.path.join(self.work, self.text(run["save_output"])), "w", encoding="utf-8",
                      errors="surrogateescape", newline="") as file:
                file.write(output)

    def check(self, run, shown, status, output, errors):
        said = f"{shown}\n  exit {status}\n  output: [{output}]\n  errors: [{errors}]"
        expected_status = run.get("exit", 0)
        if status != expected_status:
            raise CaseFailed(f"{said}\n  expected exit {expected_status}")
        expected = None
        if "output_file" in run:
            with open(os.path.join(FIXTURES, run["output_file"]), encoding="utf-8", newline="") as file:
                expected = file.read()
        elif "output_same_as" in run:
            with open(os.path.join(self.work, self.text(run["output_same_as"])), encoding="utf-8",
                      errors="surrogateescape", newline="") as file:
                expected = file.read()
        elif "output" in run:
            expected = self.text(run["output"])
        elif not any(member in run for member in ("output_matches", "output_contains", "output_lacks", "json",
                                                      "json_types", "json_lengths")):
            expected = ""
        if expected is not None and output != expected:
            raise CaseFailed(f"{said}\n  expected output: [{expected}]")
        self.check_text("output", said, output, run.get("output_matches"), run.get("output_contains"),
                        run.get("output_lacks"))
        if "errors" in run and errors != self.text(run["errors"]):
            raise CaseFailed(f"{said}\n  expected errors: [{self.text(run['errors'])}]")
        self.check_text("errors", said, errors, run.get("errors_matches"), run.get("errors_contains"),
                        run.get("errors_lacks"))
        if run.get("errors_lines_unique"):
            lines = errors.splitlines()
            if len(lines) != len(set(lines)):
                raise CaseFailed(f"{said}\n  a line of standard error comes twice")
        if any(member in run for member in ("json", "json_types", "json_lengths")):
            self.check_json(run, said, output)
        if run.get("store_untouched") and not self.runner and self.store_files():
            raise CaseFailed(f"{said}\n  wrote the identity store {self.store}")
        for pattern in run.get("leaves_no", []):
            left = glob.glob(os.path.join(glob.escape(self.work), self.text(pattern)))
            if left:
                raise CaseFailed(f"{said}\n  left {left}")

    def check_text(self, what, said, text, patterns, contained, lacked):
        for pattern in self.texts(patterns):
            if not re.search(pattern, text, re.DOTALL):
                raise CaseFailed(f"{said}\n  {what} does not match: [{pattern}]")
        for part in self.texts(contained):
            if part not in text:
                raise CaseFailed(f"{said}\n  {what} does not contain: [{part}]")
        for part in self.texts(lacked):
            if part in text:
                raise CaseFailed(f"{said}\n  {what} contains: [{part}]")

    def check_json(self, run, said, output):
        if not run.get("json_over_lines") and (output.count("\n") != 1 or not output.endswith("\n")):
            raise CaseFailed(f"{said}\n  expected one line, a JSON value")
        try:
            document = json.loads(output)
        except json.JSONDecodeError as error:
            raise CaseFailed(f"{said}\n  not JSON: {error}") from None
        for member in run.get("json", []):
            actual = self.member(said, document, member[:-1])
            expected = member[-1]
            expected = self.text(expected) if isinstance(expected, str) else expected
            if actual != expected or type(actual) is not type(expected):
                raise CaseFailed(f"{said}\n  member {member[:-1]} is {json.dumps(actual)}, expected "
                                 f"{json.dumps(expected)}")
        for member in run.get("json_types", []):
            kind = KINDS[type(self.member(said, document, member[:-1]))]
            if kind != member[-1]:
                raise CaseFailed(f"{said}\n  member {member[:-1]} is of kind {kind}, expected {member[-1]}")
        for member in run.get("json_lengths", []):
            value = self.member(said, document, member[:-1])
            if not isinstance(value, (list, dict)) or len(value) != member[-1]:
                raise CaseFailed(f"{said}\n  member {member[:-1]} does not have {member[-1]} members")

    def member(self, said, document, path):
        value = document
        for step in path:
            try:
                value = value[step] if isinstance(value, list) else value[self.text(step)]
            except (KeyError, IndexError, TypeError):
                raise CaseFailed(f"{said}\n  no member {path}") from None
        return value


# A member the runner does not know would check nothing, and a case that runs
# nothing would pass: both are mistakes in the table, said as such.
def check_members(case):
    overrides = [case.get(build, {}) for build in ("host", "windows")]
    unknown = set(case) - CASE_MEMBERS
    for override in overrides:
        unknown |= set(override) - (CASE_MEMBERS - {"name", "host", "windows"})
    for part in [case] + overrides:
        for run in part.get("setup", []) + part.get("runs", []):
            if isinstance(run, dict):
                unknown |= set(run) - RUN_MEMBERS
    if unknown:
        raise CaseFailed(f"members the runner does not know: {sorted(unknown)}")
    if not any(member in case for member in ("setup", "runs", "arguments")):
        raise CaseFailed("the case runs nothing")


def for_this_build(case, windows):
    build = "windows" if windows else "host"
    if case.get("windows_only" if not windows else "host_only"):
        raise CaseSkipped(case["windows_only" if not windows else "host_only"])
    merged = dict(case)
    for member, value in case.get(build, {}).items():
        if member == "environment":
            merged["environment"] = {**case.get("environment", {}), **value}
        else:
            merged[member] = value
    return merged


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runner", default="")
    for option in ("--tool", "--source", "--work", "--store", "--version", "--cases", "--case"):
        parser.add_argument(option, required=True)
    options = parser.parse_args()
    with open(options.cases, encoding="utf-8") as file:
        cases = [case for case in json.load(file)["cases"] if case["name"] == options.case]
    if len(cases) != 1:
        sys.exit(f"{options.cases} has {len(cases)} cases named {options.case}")
    try:
        check_members(cases[0])
        case = for_this_build(cases[0], bool(options.runner))
        session = Session(options, case)
        shutil.rmtree(options.work, ignore_errors=True)
        os.makedirs(options.work)
        session.empty_identity_store()
        try:
            session.make_files(case.get("files", {}))
            for step in case.get("setup", []):
                session.run({"arguments": step} if isinstance(step, list) else step)
            for step in case.get("runs", []):
                session.run(step)
            if "arguments" in case:
                session.run(case)
        finally:
            session.empty_identity_store()
    except CaseSkipped as skipped:
        print(f"SKIPPED: {skipped}")
    except CaseFailed as failed:
        sys.exit(f"tool.{options.case}: {failed}")


if __name__ == "__main__":
    main()
