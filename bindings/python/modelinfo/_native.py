"""Finding and loading modelinfo_c, and the C declarations of modelinfo_c.h."""

import ctypes
import os
import sys

_LIBRARY_NAME = "modelinfo_c.dll" if sys.platform == "win32" else "libmodelinfo_c.so.0"

ERROR_TEXT_SIZE = 492


class ErrorStruct(ctypes.Structure):
    """modelinfo_error: 512 bytes, no padding."""

    _fields_ = [
        ("status", ctypes.c_int32),
        ("json_id", ctypes.c_int32),
        ("byte", ctypes.c_uint64),
        ("hresult", ctypes.c_int32),
        ("text", ctypes.c_char * ERROR_TEXT_SIZE),
    ]


assert ctypes.sizeof(ErrorStruct) == 512


def _load():
    named = os.environ.get("MODELINFO_C_LIBRARY")
    if named:
        # Named explicitly: that file or nothing, never another copy.
        candidates = [named]
    else:
        beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), _LIBRARY_NAME)
        candidates = ([beside] if os.path.exists(beside) else []) + [_LIBRARY_NAME]
    tried = []
    for candidate in candidates:
        try:
            return ctypes.CDLL(candidate)
        except OSError as failure:
            tried.append("%s (%s)" % (candidate, failure))
    raise ImportError(
        "modelinfo: cannot load the modelinfo_c library; tried " + "; ".join(tried)
        + ". Set MODELINFO_C_LIBRARY to its path, or put it beside the package or on the loader path."
    )


library = _load()

_status = ctypes.c_int32
_error = ctypes.POINTER(ErrorStruct)
_utf16 = ctypes.c_void_p  # modelinfo_utf16*: UTF-16 units, passed as a buffer


def _declare(name, argtypes, restype=_status):
    function = getattr(library, name)
    function.argtypes = argtypes
    function.restype = restype
    return function


version = _declare("modelinfo_version", [], ctypes.c_char_p)
free = _declare("modelinfo_free", [ctypes.c_void_p], None)
identify = _declare(
    "modelinfo_identify", [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t, _error]
)
get_int = _declare(
    "modelinfo_get_int", [ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32), _error]
)
get_ints = _declare(
    "modelinfo_get_ints",
    [
        ctypes.c_char_p,
        ctypes.POINTER(ctypes.c_char_p),
        ctypes.c_size_t,
        ctypes.POINTER(ctypes.c_int32),
        ctypes.POINTER(_status),
        _error,
    ],
)
read_json = _declare(
    "modelinfo_read_json",
    [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t), _error],
)
wmi_values = _declare(
    "modelinfo_wmi_values",
    [
        ctypes.c_char_p,
        ctypes.c_char_p,
        ctypes.c_char_p,
        ctypes.c_int,
        ctypes.POINTER(ctypes.POINTER(ctypes.c_char_p)),
        ctypes.POINTER(ctypes.c_size_t),
        _error,
    ],
)
read_identity = _declare("modelinfo_read_identity", [ctypes.c_int32, _utf16, ctypes.c_int32, _error])
write_identity = _declare("modelinfo_write_identity", [ctypes.c_int32, _utf16, ctypes.c_int32, _error])
registry_read = _declare(
    "modelinfo_registry_read",
    [_utf16, _utf16, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32), ctypes.POINTER(ctypes.c_uint32), _error],
)
registry_write = _declare(
    "modelinfo_registry_write", [_utf16, _utf16, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, _error]
)
