#!/usr/bin/python3
"""Writes a zip archive for the unpacking tests with Python's zipfile.

  make_zip.py OUT ENTRY...

Each ENTRY is NAME=TEXT (a file), NAME/ (a folder), or link:NAME=TARGET (a symbolic link entry).
With --corrupt the archive's first entry data is damaged after writing (its CRC then fails).
"""
import argparse
import os
import stat
import zipfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("entries", nargs="*")
    parser.add_argument("--corrupt", action="store_true")
    args = parser.parse_args()
    os.makedirs(os.path.dirname(args.out) or ".", exist_ok=True)
    with zipfile.ZipFile(args.out, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in args.entries:
            if entry.startswith("link:"):
                name, _, target = entry[5:].partition("=")
                info = zipfile.ZipInfo(name)
                info.create_system = 3
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                archive.writestr(info, target)
            elif entry.endswith("/") and "=" not in entry:
                archive.writestr(zipfile.ZipInfo(entry), b"")
            else:
                name, _, text = entry.partition("=")
                archive.writestr(zipfile.ZipInfo(name), text.encode())
    if args.corrupt:
        with open(args.out, "r+b") as damaged:
            data = bytearray(damaged.read())
            header_end = 30 + int.from_bytes(data[26:28], "little") + int.from_bytes(data[28:30], "little")
            data[header_end] ^= 0xFF
            damaged.seek(0)
            damaged.write(data)


if __name__ == "__main__":
    main()
