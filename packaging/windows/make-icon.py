#!/usr/bin/env python3
"""Writes the program's icon (an upright battery, two-thirds charged: the picture the window
draws as its icon and packaging/kvttools.svg shows) as a Windows .ico with PNG images of
16 to 256 pixels. Standard library only; each pixel is the mean of 4 x 4 samples.

    make-icon.py OUTPUT.ico
"""
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)
OUTLINE = (30, 30, 110)
BODY = (235, 235, 235)
CHARGE = (70, 240, 20)


def in_rounded(x, y, left, top, right, bottom, radius):
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def colour_at(x, y):
    """The colour at (x, y) of the 16-unit picture, None where it is transparent. Shapes are
    looked at from the top: the charge, the body with its 1-unit outline, the terminal."""
    if 4.5 <= x < 11.5 and 7 <= y < 14.5:
        return CHARGE
    if in_rounded(x, y, 3, 2, 13, 16, 1.5):
        return BODY if in_rounded(x, y, 4, 3, 12, 15, 0.5) else OUTLINE
    if 5.5 <= x < 10.5 and 0 <= y < 3:
        return BODY if (6.5 <= x < 9.5 and 1 <= y < 2) else OUTLINE
    return None


def render(side, samples=4):
    rows = []
    unit = 16.0 / side
    step = unit / samples
    for py in range(side):
        row = bytearray([0])  # PNG filter byte: none
        for px in range(side):
            r = g = b = hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at(px * unit + (sx + 0.5) * step, py * unit + (sy + 0.5) * step)
                    if c:
                        r, g, b, hits = r + c[0], g + c[1], b + c[2], hits + 1
            if hits:
                row += bytes((r // hits, g // hits, b // hits, 255 * hits // (samples * samples)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(side, b"".join(rows))


def png(side, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    images = [render(side) for side in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for side, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
