"""Finding and loading modelinfo_c, and the C declarations of modelinfo_c.h."""

import ctypes
import os
import sys
import threading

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
    here = os.path.dirname(os.path.abspath(__file__))
    if named:
        # Named explicitly: that file or nothing, never another copy.
        candidates = [named]
    else:
        beside = os.path.join(here, _LIBRARY_NAME)
        candidates = ([beside] if os.path.exists(beside) else []) + [_LIBRARY_NAME]
    if sys.platform == "win32" and hasattr(os, "add_dll_directory"):
        # Python 3.8+ searches neither PATH nor the current folder for a
        # DLL's dependencies: the package's own folder is added.
        os.add_dll_directory(here)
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


_status = ctypes.c_int32
_error = ctypes.POINTER(ErrorStruct)
_utf16 = ctypes.c_void_p  # modelinfo_utf16*: UTF-16 units, passed as a buffer

# Each function of modelinfo_c.h by the name this module gives it: the C name,
# its argument types and its result type. A new C function is one more entry.
_SIGNATURES = {
    "version": ("modelinfo_version", [], ctypes.c_char_p),
    "free": ("modelinfo_free", [ctypes.c_void_p], None),
    "identify": (
        "modelinfo_identify", [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t, _error], _status
    ),
    "get_int": ("modelinfo_get_int", [ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32), _error], _status),
    "get_ints": (
        "modelinfo_get_ints",
        [
            ctypes.c_char_p,
            ctypes.POINTER(ctypes.c_char_p),
            ctypes.c_size_t,
            ctypes.POINTER(ctypes.c_int32),
            ctypes.POINTER(_status),
            _error,
        ],
        _status,
    ),
    "read_json": (
        "modelinfo_read_json",
        [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t), _error],
        _status,
    ),
    "wmi_values": (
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
        _status,
    ),
    "read_identity": ("modelinfo_read_identity", [ctypes.c_int32, _utf16, ctypes.c_int32, _error], _status),
    "write_identity": ("modelinfo_write_identity", [ctypes.c_int32, _utf16, ctypes.c_int32, _error], _status),
    "registry_read": (
        "modelinfo_registry_read",
        [_utf16, _utf16, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32), ctypes.POINTER(ctypes.c_uint32), _error],
        _status,
    ),
    "registry_write": (
        "modelinfo_registry_write", [_utf16, _utf16, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, _error], _status
    ),
}

_library = None
_lock = threading.Lock()


def __getattr__(name):
    """The library is loaded on the first call of one of its functions, not at
    import, so that pydoc and editors read the package without it."""
    global _library
    if name not in _SIGNATURES:
        raise AttributeError("module %r has no attribute %r" % (__name__, name))
    with _lock:
        if _library is None:
            _library = _load()
        c_name, argtypes, restype = _SIGNATURES[name]
        function = getattr(_library, c_name)
        function.argtypes = argtypes
        function.restype = restype
        globals()[name] = function
    return function
