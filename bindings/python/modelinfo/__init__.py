"""modelinfo: which hardware configuration this computer is, and the integer
settings a JSON configuration file holds for it.

A thin layer over the C interface library modelinfo_c (see modelinfo_c.h):
every call is one call of the library, every failure an Error subclass with
what the library reported. The library's own lines ("Error opening ...!",
the WMI failure lines, "SetRegistryValue success") go to the process's
standard output through the C run-time, not through sys.stdout.
"""

import ctypes
import errno
import json
import os
import sys
from typing import Any, Dict, Iterable, List, NamedTuple, Optional, Tuple, Union

from . import _native

#: What a path may be: text, bytes or an os.PathLike.
PathType = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

def _release():
    # The project's one version, in the package beside this file.
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "VERSION"), encoding="ascii") as file:
        return file.read().strip()


__version__ = _release()
__all__ = [
    "identify", "get_int", "get_ints", "read_json", "wmi_values", "read_identity", "write_identity",
    "registry_read", "registry_write", "library_version", "Identity",
    "Error", "ArgumentError", "OpenError", "ParseError", "JsonTypeError", "RangeError",
    "MissingSettingError", "ComError", "NoMemoryError", "RegistryError", "MoreDataError", "InternalError",
    "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD", "REG_MULTI_SZ", "REG_QWORD",
]

REG_SZ = 1
REG_EXPAND_SZ = 2
REG_BINARY = 3
REG_DWORD = 4
REG_MULTI_SZ = 7
REG_QWORD = 11


class Error(Exception):
    """A failure the library reported: its status, the JSON library's
    exception id, a parse error's byte position, the HRESULT of a COM or WMI
    failure, and the text."""

    status_name = "ERROR"

    def __init__(self, status: int, id: int = 0, byte: int = 0, hresult: int = 0, text: str = "") -> None:
        super().__init__(text or self.status_name)
        self.status = status
        self.id = id
        self.byte = byte
        self.hresult = hresult
        self.text = text


class ArgumentError(Error, ValueError):
    """A null, negative or unknown argument, or a buffer too small."""

    status_name = "ARGUMENT"


class OpenError(Error, OSError):
    """The file could not be opened or read (the library printed "Error opening <path>!").
    As an OSError it carries `errno`, `strerror` and `filename`, the path
    asked for: the system's reason for refusing to open that file (EIO when it
    opens now but could not be read then)."""

    status_name = "OPEN"

    def __init__(self, status: int, id: int = 0, byte: int = 0, hresult: int = 0, text: str = "",
                 filename: Optional[PathType] = None) -> None:
        super().__init__(status, id, byte, hresult, text)
        number = errno.EIO
        if filename is not None and os.path.isdir(filename):
            number = errno.EISDIR
        elif filename is not None:
            try:
                os.close(os.open(filename, os.O_RDONLY))
            except OSError as refusal:
                number = refusal.errno or errno.EIO
        OSError.__init__(self, number, os.strerror(number), filename)
        self.text = text


class ParseError(Error, ValueError):
    """The JSON text is malformed: `id` 101 and the `byte` where."""

    status_name = "PARSE"


class JsonTypeError(Error):
    """A JSON type error: 302 a value that is no number, 305 a level that is no object."""

    status_name = "TYPE"


class RangeError(Error):
    """A JSON number beyond what a double holds (406)."""

    status_name = "RANGE"


class MissingSettingError(JsonTypeError):
    """No such setting: a member on the way is missing or null (type error 302)."""

    status_name = "MISSING"


class ComError(Error):
    """A COM or WMI step failed (the library printed its line): `hresult`."""

    status_name = "COM"


class NoMemoryError(Error, MemoryError):
    """The library ran out of memory."""

    status_name = "NO_MEMORY"


class RegistryError(Error):
    """The registry read or write failed, or the value is not there."""

    status_name = "REGISTRY"


class MoreDataError(RegistryError):
    """A registry value grew beyond the buffer while it was read."""

    status_name = "MORE_DATA"


class InternalError(Error):
    """Any other failure inside the library: `text` says which."""

    status_name = "INTERNAL"


# By status code, as modelinfo_c.h numbers them.
_ERRORS = {
    1: ArgumentError, 2: OpenError, 3: ParseError, 4: JsonTypeError, 5: RangeError, 6: MissingSettingError,
    7: ComError, 8: NoMemoryError, 9: RegistryError, 10: MoreDataError, 11: InternalError,
}

# The identity values by registry name, as modelinfo_identity.h numbers them,
# the ones the library writes, and the sizes of the identification's texts
# (terminator included); test_package checks them against the header.
_IDENTITY_VALUES = {"SystemConfiguration": 0, "ModelName": 1, "SerialNumber": 2}
_WRITTEN_IDENTITY_VALUES = ("SystemConfiguration", "SerialNumber")
_NAME_SIZE = 21
_SERIAL_SIZE = 3

class Identity(NamedTuple):
    """This computer's system configuration name and serial number."""

    name: str
    serial: str


def _check(status: int, error: Any, path: Optional[PathType] = None) -> None:
    if status == 0:
        return
    kind = _ERRORS.get(status, InternalError)
    text = error.text.decode("utf-8", "replace")
    if kind is OpenError:
        raise OpenError(status, error.json_id, error.byte, error.hresult, text, path)
    raise kind(status, error.json_id, error.byte, error.hresult, text)


# Narrow text as the library takes it: paths as the file system names them,
# other text in the system's ANSI code page (UTF-8 on Linux).
def _path(path: PathType) -> bytes:
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError("a path is str, bytes or os.PathLike, not %s" % type(path).__name__)
    path = os.fspath(path)
    if isinstance(path, bytes):
        return path
    return path.encode("mbcs") if sys.platform == "win32" else os.fsencode(path)


def _narrow(text: Union[str, bytes]) -> bytes:
    if isinstance(text, bytes):
        return text
    if not isinstance(text, str):
        raise TypeError("expected str or bytes, not %s" % type(text).__name__)
    return text.encode("mbcs" if sys.platform == "win32" else "utf-8")


def _text(data: bytes) -> str:
    return data.decode("mbcs" if sys.platform == "win32" else "utf-8", "surrogateescape")


def _utf16(text: str) -> Any:
    if not isinstance(text, str):
        raise TypeError("expected str, not %s" % type(text).__name__)
    return ctypes.create_string_buffer(text.encode("utf-16-le") + b"\0\0")


def library_version() -> str:
    """The release of the loaded modelinfo_c, "MAJOR.MINOR.PATCH"."""
    return _native.version().decode("ascii")


def identify() -> Identity:
    """This computer's system configuration name and serial number: from the
    identity store, else from WMI (storing what it found). Both are empty
    when WMI gives nothing to decode."""
    name = ctypes.create_string_buffer(_NAME_SIZE)
    serial = ctypes.create_string_buffer(_SERIAL_SIZE)
    error = _native.ErrorStruct()
    _check(_native.identify(name, len(name), serial, len(serial), ctypes.byref(error)), error)
    return Identity(_text(name.value), _text(serial.value))


def get_int(key: str, path: PathType) -> int:
    """The integer setting `key` that the JSON file `path` holds for this
    computer."""
    value = ctypes.c_int32()
    error = _native.ErrorStruct()
    _check(_native.get_int(_narrow(key), _path(path), ctypes.byref(value), ctypes.byref(error)), error, path)
    return value.value


def get_ints(keys: Iterable[Union[str, bytes]], path: PathType) -> Dict[Union[str, bytes], Union[int, "Error"]]:
    """The integer settings `keys` that the JSON file `path` holds for this
    computer, with one read of the file and one identification: a dict from
    each key to its value or, where get_int(key, path) would raise a
    MissingSettingError or a JsonTypeError, to that error (the first failed
    key's carries the library's id and text, the others their status). A
    failure of the whole file (OpenError, ParseError, RangeError) or of the
    identification raises, as get_int would."""
    if isinstance(keys, (str, bytes)):
        raise TypeError("keys is an iterable of keys, not one %s" % type(keys).__name__)
    keys = list(keys)
    count = len(keys)
    narrow = (ctypes.c_char_p * count)(*[_narrow(key) for key in keys])
    values = (ctypes.c_int32 * count)()
    statuses = (ctypes.c_int32 * count)()
    error = _native.ErrorStruct()
    status = _native.get_ints(_path(path), narrow, count, values, statuses, ctypes.byref(error))
    per_key = (JsonTypeError, MissingSettingError)
    if status != 0 and _ERRORS.get(status) not in per_key:
        _check(status, error, path)
    found = {}
    first_failed = True
    for key, value, key_status in zip(keys, values, statuses):
        if key_status == 0:
            found[key] = value
            continue
        kind = _ERRORS.get(key_status, InternalError)
        if first_failed:
            found[key] = kind(key_status, error.json_id, error.byte, error.hresult, error.text.decode("utf-8", "replace"))
            first_failed = False
        else:
            found[key] = kind(key_status)
    return found


def read_json(path: PathType) -> Any:
    """The document of the JSON file `path`, where an object that names a
    member twice keeps the first."""
    text = ctypes.c_void_p()
    length = ctypes.c_size_t()
    error = _native.ErrorStruct()
    _check(_native.read_json(_path(path), ctypes.byref(text), ctypes.byref(length), ctypes.byref(error)), error, path)
    try:
        data = ctypes.string_at(text.value, length.value)
    finally:
        _native.free(text)
    return json.loads(data.decode("utf-8"))


def wmi_values(namespace: str, cls: str, prop: str, array: bool = False) -> List[str]:
    """Property `prop` of every instance of WMI class `cls` in `namespace`;
    with `array`, one entry per element of a string array."""
    values = ctypes.POINTER(ctypes.c_char_p)()
    count = ctypes.c_size_t()
    error = _native.ErrorStruct()
    status = _native.wmi_values(
        _narrow(namespace), _narrow(cls), _narrow(prop), 1 if array else 0,
        ctypes.byref(values), ctypes.byref(count), ctypes.byref(error),
    )
    _check(status, error)
    try:
        return [_text(values[i]) for i in range(count.value)]
    finally:
        _native.free(ctypes.cast(values, ctypes.c_void_p))


def read_identity(name: str, length: int = 256) -> str:
    """The identity value `name` ("SystemConfiguration", "ModelName" or
    "SerialNumber") as stored, up to its first NUL. RegistryError when it
    cannot be read (missing, longer than `length` units, or refused)."""
    if name not in _IDENTITY_VALUES:
        raise ArgumentError(1, text="no identity value named %r" % (name,))
    buffer = (ctypes.c_uint16 * length)()
    error = _native.ErrorStruct()
    _check(_native.read_identity(_IDENTITY_VALUES[name], buffer, length, ctypes.byref(error)), error)
    data = bytes(buffer)
    units = [data[i:i + 2] for i in range(0, len(data), 2)]
    end = units.index(b"\0\0") if b"\0\0" in units else len(units)
    return data[: 2 * end].decode("utf-16-le", "surrogatepass")


def write_identity(name: str, text: str, terminator: bool = True) -> None:
    """Stores `text` as "SystemConfiguration" or "SerialNumber" (the latter
    prints the library's "SetRegistryValue success" line), with its
    terminator unless `terminator` is false."""
    if name not in _WRITTEN_IDENTITY_VALUES:
        written = " and ".join(_WRITTEN_IDENTITY_VALUES)
        raise ArgumentError(1, text="the library writes %s only, not %r" % (written, name))
    buffer = _utf16(text)
    units = len(text.encode("utf-16-le")) // 2 + (1 if terminator else 0)
    error = _native.ErrorStruct()
    _check(_native.write_identity(_IDENTITY_VALUES[name], buffer, units, ctypes.byref(error)), error)


def registry_read(key_path: str, value_name: str) -> Tuple[int, bytes]:
    """Any value under HKEY_LOCAL_MACHINE: (type, data bytes)."""
    key = _utf16(key_path)
    value = _utf16(value_name)
    kind = ctypes.c_uint32()
    size = ctypes.c_uint32()
    error = _native.ErrorStruct()
    _check(_native.registry_read(key, value, None, ctypes.byref(kind), ctypes.byref(size), ctypes.byref(error)), error)
    while True:
        buffer = ctypes.create_string_buffer(max(size.value, 1))
        size = ctypes.c_uint32(size.value)
        status = _native.registry_read(key, value, buffer, ctypes.byref(kind), ctypes.byref(size), ctypes.byref(error))
        if status != 10:  # grown meanwhile: ask again with the size now needed
            _check(status, error)
            return kind.value, buffer.raw[: size.value]


def registry_write(
    key_path: str, value_name: str, data: Union[str, int, bytes, bytearray], kind: Optional[int] = None
) -> None:
    """Writes a value under HKEY_LOCAL_MACHINE, creating missing keys: bytes
    as given with `kind` (REG_BINARY by default), a str as REG_SZ with its
    terminator, an int as REG_DWORD."""
    if isinstance(data, str):
        payload = data.encode("utf-16-le") + b"\0\0"
        kind = REG_SZ if kind is None else kind
    elif isinstance(data, int):
        payload = data.to_bytes(4, "little", signed=data < 0)
        kind = REG_DWORD if kind is None else kind
    elif isinstance(data, (bytes, bytearray, memoryview)):
        payload = bytes(data)
        kind = REG_BINARY if kind is None else kind
    else:
        raise TypeError("registry data is str, int or bytes, not %s" % type(data).__name__)
    buffer = ctypes.create_string_buffer(payload, len(payload))
    error = _native.ErrorStruct()
    status = _native.registry_write(
        _utf16(key_path), _utf16(value_name), buffer, kind, len(payload), ctypes.byref(error)
    )
    _check(status, error)
