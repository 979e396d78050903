"""Makes an assembly that Mono's mcs wrote the same bytes for the same sources.

mcs has no deterministic mode: each run writes the time into the PE header
and a new random module version id (MVID) into the metadata's GUID heap.
This sets the time to 0 and the MVID to the first 16 bytes of the SHA-256 of
the assembly with both fields zeroed, so the id still changes with the code.

    python3 deterministic_assembly.py ASSEMBLY.dll
"""

import hashlib
import struct
import sys


def _sections(image: bytes, pe: int) -> list[tuple[int, int, int]]:
    count = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    table = pe + 24 + optional_size
    sections = []
    for index in range(count):
        size, address, _, offset = struct.unpack_from("<IIII", image, table + index * 40 + 8)
        sections.append((address, size, offset))
    return sections


def _file_offset(sections: list[tuple[int, int, int]], address: int) -> int:
    for start, size, offset in sections:
        if start <= address < start + size:
            return offset + address - start
    raise ValueError(f"address {address:#x} lies in no section")


def _mvid_offset(image: bytes, pe: int) -> int:
    magic = struct.unpack_from("<H", image, pe + 24)[0]
    directories = pe + 24 + (96 if magic == 0x10B else 112)
    cli_address = struct.unpack_from("<I", image, directories + 14 * 8)[0]
    sections = _sections(image, pe)
    cli = _file_offset(sections, cli_address)
    metadata = _file_offset(sections, struct.unpack_from("<I", image, cli + 8)[0])
    if image[metadata : metadata + 4] != b"BSJB":
        raise ValueError("no CLI metadata")
    version_length = struct.unpack_from("<I", image, metadata + 12)[0]
    cursor = metadata + 16 + version_length + 2
    streams = struct.unpack_from("<H", image, cursor)[0]
    cursor += 2
    for _ in range(streams):
        offset, _size = struct.unpack_from("<II", image, cursor)
        end = image.index(b"\0", cursor + 8)
        name = image[cursor + 8 : end]
        cursor += 8 + ((end - (cursor + 8)) // 4 + 1) * 4
        if name == b"#GUID":
            # The module table's one row names the MVID by index 1, the
            # first GUID of the heap (mcs writes no other).
            return metadata + offset
    raise ValueError("no #GUID stream")


def main() -> None:
    path = sys.argv[1]
    with open(path, "rb") as assembly:
        image = bytearray(assembly.read())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe : pe + 4] != b"PE\0\0":
        raise SystemExit(f"{path}: not a PE file")
    mvid = _mvid_offset(bytes(image), pe)
    struct.pack_into("<I", image, pe + 8, 0)
    image[mvid : mvid + 16] = bytes(16)
    image[mvid : mvid + 16] = hashlib.sha256(image).digest()[:16]
    with open(path, "wb") as assembly:
        assembly.write(image)


if __name__ == "__main__":
    main()
