"""The package itself: its release, how it finds the library, what its
errors carry, and its registry helpers."""

import ctypes
import errno
import os
import re
import shutil
import subprocess
import sys

import pytest

import modelinfo
from cases import project_path




def run_python(code, environment=None, cwd=None):
    return subprocess.run(
        [sys.executable, "-c", code], env=environment, cwd=cwd,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
    )


def test_version_is_the_library_release():
    assert modelinfo.__version__ == modelinfo.library_version()


def test_parse_error_carries_id_byte_and_text():
    with pytest.raises(modelinfo.ParseError) as caught:
        modelinfo.read_json(project_path("tests/c_api/data/malformed.json"))
    assert (caught.value.id, caught.value.byte) == (101, 30)
    assert caught.value.text.startswith("[json.exception.parse_error.101]")
    assert isinstance(caught.value, modelinfo.Error)


def test_missing_setting_is_a_json_type_error_too():
    assert issubclass(modelinfo.MissingSettingError, modelinfo.JsonTypeError)


def test_paths_may_be_path_objects():
    import pathlib

    document = modelinfo.read_json(pathlib.Path(project_path("tests/c_api/data/minus_one.json")))
    assert document == -1


def test_unknown_identity_value_is_an_argument_error():
    with pytest.raises(modelinfo.ArgumentError):
        modelinfo.read_identity("Colour")
    with pytest.raises(modelinfo.ArgumentError):
        modelinfo.write_identity("ModelName", "X")


def test_registry_helpers_round_trip_text_bytes_and_numbers(tmp_path):
    code = (
        "import modelinfo\n"
        "key = 'SOFTWARE\\\\ORVA\\\\PythonTest'\n"
        "modelinfo.registry_write(key, 'Text', 'Grüße')\n"
        "modelinfo.registry_write(key, 'Bytes', bytes(range(256)) * 3)\n"
        "modelinfo.registry_write(key, 'Number', 4294967295)\n"
        "modelinfo.registry_write(key, 'Negative', -2)\n"
        "print(modelinfo.registry_read(key, 'Text'))\n"
        "print(modelinfo.registry_read(key, 'Bytes') == (modelinfo.REG_BINARY, bytes(range(256)) * 3))\n"
        "print(modelinfo.registry_read(key, 'Number'))\n"
        "print(modelinfo.registry_read(key, 'Negative'))\n"
        "try:\n"
        "    modelinfo.registry_read(key, 'Nothing')\n"
        "except modelinfo.RegistryError as error:\n"
        "    print('missing', error.status_name)\n"
    )
    environment = dict(os.environ, MODELINFO_REGISTRY=str(tmp_path / "registry.db"))
    run = run_python(code, environment)
    assert run.returncode == 0, run.stderr.decode()
    assert run.stdout.decode("utf-8").splitlines() == [
        "(1, %r)" % ("Grüße\0".encode("utf-16-le"),),
        "True",
        "(4, %r)" % (b"\xff\xff\xff\xff",),
        "(4, %r)" % (b"\xfe\xff\xff\xff",),
        "missing REGISTRY",
    ]


def test_identity_written_without_terminator_reads_back_whole(tmp_path):
    code = (
        "import modelinfo\n"
        "modelinfo.write_identity('SystemConfiguration', 'ABCDEFGHIJ', terminator=False)\n"
        "modelinfo.write_identity('SerialNumber', 'Q')\n"
        "import sys\n"
        "sys.stderr.write(modelinfo.read_identity('SystemConfiguration', length=10) + '\\n')\n"
        "sys.stderr.write('/'.join(modelinfo.identify()) + '\\n')\n"
    )
    environment = dict(os.environ, MODELINFO_REGISTRY=str(tmp_path / "registry.db"))
    run = run_python(code, environment)
    assert run.returncode == 0, run.stderr.decode()
    assert run.stderr.decode().splitlines() == ["ABCDEFGHIJ", "ABCDEFGHIJ/Q"]
    # The serial writer's line, on the process's standard output.
    assert run.stdout.decode() == "SetRegistryValue success\n"


def library_file():
    """The file the loader took the library from (Linux)."""
    with open("/proc/self/maps", encoding="utf-8") as maps:
        for line in maps:
            if "libmodelinfo_c.so" in line:
                return line.split(None, 5)[5].strip()
    raise AssertionError("libmodelinfo_c.so is not mapped")


def test_a_named_library_that_is_missing_is_a_clear_import_error_at_first_use(tmp_path):
    environment = dict(os.environ, MODELINFO_C_LIBRARY=str(tmp_path / "no-such-library.so"))
    run = run_python("import modelinfo\nprint(modelinfo.__version__)\nmodelinfo.library_version()", environment)
    assert run.returncode != 0
    assert run.stdout.decode().strip() == modelinfo.__version__
    assert b"ImportError" in run.stderr
    assert b"MODELINFO_C_LIBRARY" in run.stderr and b"no-such-library.so" in run.stderr


def test_pydoc_reads_the_package_without_the_library(tmp_path):
    environment = dict(os.environ, MODELINFO_C_LIBRARY=str(tmp_path / "no-such-library.so"))
    run = subprocess.run(
        [sys.executable, "-m", "pydoc", "modelinfo"], env=environment,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
    )
    assert run.returncode == 0, run.stderr.decode()
    assert b"get_int(key: str, path:" in run.stdout


@pytest.mark.parametrize("call", [
    lambda: modelinfo.get_int(None, "config.json"),
    lambda: modelinfo.get_int("PanelBrightness", None),
    lambda: modelinfo.get_int(80, "config.json"),
    lambda: modelinfo.read_json(None),
    lambda: modelinfo.wmi_values("ROOT\\CIMV2", None, "Model"),
    lambda: modelinfo.write_identity("SerialNumber", None),
    lambda: modelinfo.registry_read(None, "Value"),
    lambda: modelinfo.registry_write("SOFTWARE\\ORVA", "Value", None),
])
def test_arguments_of_the_wrong_type_are_type_errors(call):
    with pytest.raises(TypeError):
        call()


def test_errors_are_the_builtin_kinds_too():
    assert issubclass(modelinfo.OpenError, OSError)
    assert issubclass(modelinfo.ParseError, ValueError)
    with pytest.raises(OSError):
        modelinfo.read_json(project_path("tests/c_api/data/no-such-file.json"))
    with pytest.raises(ValueError):
        modelinfo.read_json(project_path("tests/c_api/data/malformed.json"))


@pytest.mark.parametrize("call", [
    lambda path: modelinfo.read_json(path),
    lambda path: modelinfo.get_int("PanelBrightness", path),
    lambda path: modelinfo.get_ints(["PanelBrightness"], path),
], ids=["read_json", "get_int", "get_ints"])
@pytest.mark.parametrize("name, number", [("no-such-file.json", errno.ENOENT), ("a-folder", errno.EISDIR)])
def test_an_open_error_says_why_and_names_the_file(tmp_path, call, name, number):
    (tmp_path / "a-folder").mkdir()
    path = tmp_path / name
    with pytest.raises(modelinfo.OpenError) as raised:
        call(path)
    assert raised.value.status == 2
    assert raised.value.errno == number
    assert raised.value.strerror == os.strerror(number)
    assert raised.value.filename == path
    assert str(path) in str(raised.value)


def test_the_package_is_typed():
    assert os.path.exists(os.path.join(os.path.dirname(modelinfo.__file__), "py.typed"))


def test_finds_the_library_beside_itself(tmp_path):
    package = tmp_path / "site" / "modelinfo"
    shutil.copytree(os.path.dirname(modelinfo.__file__), package)
    shutil.copy(library_file(), package / os.path.basename(modelinfo._native._LIBRARY_NAME))
    environment = {k: v for k, v in os.environ.items() if k not in ("MODELINFO_C_LIBRARY", "PYTHONPATH")}
    environment["PYTHONPATH"] = str(tmp_path / "site")
    run = run_python(
        "import modelinfo; modelinfo.library_version(); print(modelinfo._native._library._name)",
        environment, cwd=str(tmp_path),
    )
    assert run.returncode == 0, run.stderr.decode()
    assert run.stdout.decode().strip() == str(package / modelinfo._native._LIBRARY_NAME)


def test_finds_the_library_on_the_loader_path(tmp_path):
    environment = {k: v for k, v in os.environ.items() if k != "MODELINFO_C_LIBRARY"}
    environment["LD_LIBRARY_PATH"] = os.path.dirname(os.path.abspath(library_file()))
    run = run_python("import modelinfo; print(modelinfo.library_version())", environment)
    assert run.returncode == 0, run.stderr.decode()
    assert run.stdout.decode().strip() == modelinfo.__version__


def _header_constants():
    with open(project_path("include/modelinfo_identity.h"), encoding="ascii") as header:
        return {name: int(value) for name, value in re.findall(r"^#define MODELINFO_(\w+) (\d+)", header.read(), re.M)}


def test_identity_constants_are_the_c_headers():
    defined = _header_constants()
    sizes = {"NAME_SIZE": modelinfo._NAME_SIZE, "SERIAL_SIZE": modelinfo._SERIAL_SIZE}
    values = {re.sub(r"(?<!^)(?=[A-Z])", "_", name).upper(): number for name, number in modelinfo._IDENTITY_VALUES.items()}
    # Every id and size of the header, each as the package numbers it, and none the header lacks.
    assert dict(values, **sizes) == defined
    assert set(modelinfo._WRITTEN_IDENTITY_VALUES) <= set(modelinfo._IDENTITY_VALUES)


def test_the_library_refuses_to_write_the_values_the_package_does_not():
    for name, number in modelinfo._IDENTITY_VALUES.items():
        if name in modelinfo._WRITTEN_IDENTITY_VALUES:
            continue
        error = modelinfo._native.ErrorStruct()
        status = modelinfo._native.write_identity(number, modelinfo._utf16("X"), 2, ctypes.byref(error))
        assert status == 1, name  # MODELINFO_E_ARGUMENT, before the store is touched
