"""Hides bytes inside a signed PE file's Authenticode signature, for tests of the release check:
the certificate table and its one entry grow by the payload, which is appended, and the PE
checksum is made right again. osslsigncode verify still accepts the file; with the signature
removed it is the unsigned file again.

pad_signature.py FILE PAYLOAD
"""

import struct
import sys


def checksum(data: bytes, field: int) -> int:
    total = 0
    padded = data + b"\0" * (len(data) % 2)
    for offset in range(0, len(padded), 2):
        if field <= offset < field + 4:
            continue
        total += padded[offset] | padded[offset + 1] << 8
        total = (total & 0xFFFF) + (total >> 16)
    return (total & 0xFFFF) + len(data)


def main() -> None:
    path, payload = sys.argv[1], sys.argv[2].encode()
    payload += b"\0" * (-len(payload) % 8)  # entries are 8-byte aligned
    data = bytearray(open(path, "rb").read())
    header = struct.unpack_from("<I", data, 0x3C)[0] + 24  # the optional header
    magic = struct.unpack_from("<H", data, header)[0]
    directory = header + (96 if magic == 0x10B else 112) + 4 * 8  # the certificate table's entry
    table, size = struct.unpack_from("<II", data, directory)
    if size == 0 or table + size != len(data):
        sys.exit(f"{path}: no certificate table at the end of the file")
    struct.pack_into("<I", data, directory + 4, size + len(payload))
    length = struct.unpack_from("<I", data, table)[0]  # WIN_CERTIFICATE.dwLength
    struct.pack_into("<I", data, table, length + len(payload))
    data += payload
    field = header + 64
    struct.pack_into("<I", data, field, checksum(bytes(data), field))
    with open(path, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
