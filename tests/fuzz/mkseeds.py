#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

    python3 tests/fuzz/mkseeds.py build/bin/corvalin

The executable given (any build of the client) gives the version-record seeds: its record
section cut out as it is, and as a small ELF file of 64 and 32 bits (objcopy from binutils).
The other seeds are the client's real inputs: command lines of each role, the default settings
file from the embedded archive, the embedded archive itself and small archives made the way
common archivers make them. Seeds that reproduce a finding are added by hand (regression-*) and
are left alone here.

FuzzedDataProvider framing, used by the profile and member-name seeds: a string ends at a
backslash followed by any other byte (a doubled backslash is one backslash); whole numbers
and booleans are taken from the end of the input.
"""
import io
import struct
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
CORPUS = HERE / 'corpus'


def fdp_string(text: bytes) -> bytes:
    return text.replace(b'\\', b'\\\\') + b'\\ '


def write(target: str, name: str, data: bytes):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def launchplan():
    installed = '/home/player/.local/share/tervoxcorval/corval/corvalin'
    lines = {
        'normal': '/usr/local/bin/corvalin',
        'uninstall-request': installed + ' -u',
        'uninstall-run': '-u ' + installed,
        'update-finish': '-d ' + installed,
        'game-window': 'corvalin -frameWnd=4194305 '
                       '-gameurl=http://127.0.0.1:47800/play?play_gamecode=7f3a&server=2',
        'update-with-window': '-d /tmp/c -frameWnd=-12 -gameurl=http://g/',
    }
    for name, line in lines.items():
        # An even first byte: the rest is UTF-8.
        write('launchplan', name, b'8' + line.encode())
    # An odd first byte: the rest is UTF-16 units, here with a Chinese path.
    write('launchplan', 'utf16-path', b'9' + '-u /home/玩家/corvalin'.encode('utf-16-le'))


def profile(archive: Path):
    settings = zipfile.ZipFile(archive).read('systemset.ini')
    cases = [
        ('settings-read', b'Setting', b'fullscreen', b'', settings, 0),
        ('settings-write', b'Setting', b'start', b'1001', settings, 1),
        ('settings-new-section', b'Start', b'firststart', b'0', settings, 1),
        ('quoted-value', b'Info', b'code', b'x', b'[Info]\r\ncode = "a b"\r\n', 0),
        ('bom-lf', b'info', b'REM', b'2', b'\xef\xbb\xbf[INFO]\nrem=1\n[Info]\nrem=3\n', 1),
    ]
    for name, section, key, value, data, write_too in cases:
        write('profile', name, fdp_string(section) + fdp_string(key) + fdp_string(value)
              + data + bytes([write_too]))


def versionrecord(executable: Path):
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        record = tmp / 'record.bin'
        elf64 = tmp / 'record64.elf'
        elf32 = tmp / 'record32.elf'
        subprocess.run(['objcopy', '-O', 'binary', '-j', '.corvalin.version', str(executable),
                        str(record)], check=True, stderr=subprocess.DEVNULL)
        subprocess.run(['objcopy', '-j', '.corvalin.version', '--strip-all', str(executable),
                        str(elf64)], check=True, stderr=subprocess.DEVNULL)
        subprocess.run(['objcopy', '-O', 'elf32-i386', str(elf64), str(elf32)], check=True,
                       stderr=subprocess.DEVNULL)
        write('versionrecord', 'record', record.read_bytes())
        write('versionrecord', 'elf64-with-record', elf64.read_bytes())
        write('versionrecord', 'elf32-with-record', elf32.read_bytes())


def membername():
    cases = [
        ('settings', b'systemset.ini', b'[Setting]\r\nstart=1\r\n', 0x00),
        ('nested', b'res/skin/a.png', b'\x89PNG', 0x00),
        ('parent-steps', b'a/../../../etc/passwd', b'x', 0x00),
        ('drive-backslash', b'C:\\Windows\\..\\evil.ini', b'x', 0x00),
        ('folder', b'res/data/', b'', 0x01),
        ('unix-symlink', b'link', b'/etc/passwd', 0x14),
        ('read-only-twice', b'ro.txt', b'keep', 0x22),
    ]
    for name, member, content, mode in cases:
        write('membername', name, fdp_string(member) + content + bytes([mode]))


def archives(archive: Path):
    write('archive', 'default-files', archive.read_bytes())

    def make(name, members, **kwargs):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, 'w', **kwargs) as out:
            for info, data in members:
                out.writestr(info, data)
        write('archive', name, buffer.getvalue())

    def info(name, system=3, mode=0o100644, method=zipfile.ZIP_DEFLATED):
        i = zipfile.ZipInfo(name, (2021, 3, 4, 5, 6, 8))
        i.create_system = system
        i.external_attr = mode << 16 if system == 3 else mode
        i.compress_type = method
        return i

    make('unix-folders', [(info('res/'), b''), (info('res/a.txt'), b'a' * 64),
                          (info('res/sub/b.txt', method=zipfile.ZIP_STORED), b'b')])
    make('unix-symlink', [(info('link', mode=0o120777), b'/etc'), (info('link/x'), b'x')])
    make('escaping-names', [(info('../up.txt', system=0, mode=0x20), b'u'),
                            (info('/abs.txt', system=0, mode=0x21), b'r')])
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w') as out:
        with out.open(info('big.bin'), 'w', force_zip64=True) as member:
            member.write(b'z' * 100)
    write('archive', 'zip64', buffer.getvalue())


def windowmessage():
    # Five 32-bit words in the host's order: kind and serial, number, param1, param2, and the
    # reply window (Send) or the result (Reply).
    def words(*values):
        return struct.pack('<5I', *values)
    send = 1 << 30
    reply = 2 << 30
    write('windowmessage', 'post-register', words(0, 3025, 0x3a00007, 0, 0))
    write('windowmessage', 'post-reload', words(0, 3026, 0, 0, 0))
    write('windowmessage', 'send-fit-full', words(send | 17, 3027, 1, 0, 0x3a00012))
    write('windowmessage', 'reply', words(reply | 17, 3027, 0, 0, 0xffffffff))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    archive = ROOT / 'src/res/zip/269.zip'
    launchplan()
    profile(archive)
    versionrecord(Path(sys.argv[1]))
    membername()
    archives(archive)
    windowmessage()


if __name__ == '__main__':
    main()
