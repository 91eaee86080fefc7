#!/usr/bin/env python3
"""Builds the default-files archive, src/res/zip/269.zip, from the files beside this script.

Two deflated members without folders: systemset.ini (the 160-byte default settings, CR LF) and
uninstall.ico (16 x 16, 32 bits). Fixed time stamps and attributes make the archive the same
byte for byte on every run:
    python3 tools/mkarchive/mkarchive.py [output]
"""
import sys
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
MEMBERS = ('systemset.ini', 'uninstall.ico')
STAMP = (2016, 1, 1, 0, 0, 0)
ARCHIVE_ATTRIBUTE = 0x20  # the DOS "archive" attribute, nothing else


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / 'src/res/zip/269.zip'
    out.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(out, 'w') as archive:
        for name in MEMBERS:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # DOS: the attributes below are DOS attributes
            info.external_attr = ARCHIVE_ATTRIBUTE
            archive.writestr(info, (HERE / name).read_bytes(), compresslevel=9)


if __name__ == '__main__':
    main()
