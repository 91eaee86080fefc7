#!/usr/bin/env python3
"""Draws uninstall.ico: one 16 x 16 picture, 32 bits per pixel with alpha (1150 bytes).

A red disc with a white cross. Run it only to change the picture; the icon is committed.
"""
import math
import struct
import sys
from pathlib import Path

SIZE = 16


def pixel(x, y):
    """BGRA of the pixel whose top-left corner is (x, y)."""
    cx = cy = (SIZE - 1) / 2
    d = math.hypot(x - cx, y - cy)
    if d > 7.5:
        return (0, 0, 0, 0)
    alpha = 255 if d <= 6.5 else int(255 * (7.5 - d))
    # The cross: both diagonals, two pixels wide, inside the disc.
    on_cross = (abs((x - cx) - (y - cy)) <= 1.0 or abs((x - cx) + (y - cy)) <= 1.0) and d <= 5.0
    if on_cross:
        return (255, 255, 255, alpha)
    return (40, 40, 200, alpha)


def build():
    xor = bytearray()
    for row in range(SIZE - 1, -1, -1):  # bottom-up rows
        for x in range(SIZE):
            xor += bytes(pixel(x, row))
    # The mask is ignored for 32-bit pictures but must be present: 16 bits a row, padded to 32.
    mask = bytes(4 * SIZE)
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, 2 * SIZE, 1, 32, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    image = header + bytes(xor) + mask
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name('uninstall.ico')
    data = build()
    assert len(data) == 1150, len(data)
    out.write_bytes(data)


if __name__ == '__main__':
    main()
