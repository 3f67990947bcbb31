#!/usr/bin/env python3
"""Draws qva.ico: a hard disk with a green tick, 32x32 and 16x16, 16 colours.

Run once by hand when the drawing changes; the .ico is kept in the tree so
that the build needs no interpreter.
"""
import struct
import sys

# The standard 16-colour palette (B, G, R, 0), which every Windows shows.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128),
    (128, 0, 128), (0, 128, 128), (192, 192, 192), (128, 128, 128),
    (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
    (0, 255, 255), (255, 255, 255),
]
BLACK, DGREEN, GREY, DGREY, GREEN, WHITE, BLUE = 0, 2, 7, 8, 10, 15, 12


def draw(size):
    """Rows top to bottom of palette indices, None where transparent."""
    s = size / 32.0
    px = [[None] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), max(int(y1 * s), int(y0 * s) + 1)):
            for x in range(int(x0 * s), max(int(x1 * s), int(x0 * s) + 1)):
                if 0 <= x < size and 0 <= y < size:
                    px[y][x] = colour

    rect(2, 12, 30, 28, BLACK)      # drive case outline
    rect(3, 13, 29, 27, GREY)       # drive face
    rect(3, 23, 29, 27, DGREY)      # lower edge
    rect(22, 24, 26, 26, GREEN)     # activity light
    rect(5, 15, 20, 21, WHITE)      # label
    rect(6, 17, 19, 18, BLUE)
    # a tick above the drive
    for i in range(5):
        rect(10 + i, 6 + i, 12 + i, 8 + i, DGREEN)
    for i in range(9):
        rect(14 + i, 10 - i, 16 + i, 12 - i, DGREEN)
    return px


def image(size):
    px = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0,
                         16, 0)
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    xor = b''
    row_bytes = ((size * 4 + 31) // 32) * 4
    for y in reversed(range(size)):
        row = bytearray(row_bytes)
        for x in range(size):
            c = px[y][x] if px[y][x] is not None else 0
            row[x // 2] |= c << (4 if x % 2 == 0 else 0)
        xor += bytes(row)
    mask_bytes = ((size + 31) // 32) * 4
    andmask = b''
    for y in reversed(range(size)):
        row = bytearray(mask_bytes)
        for x in range(size):
            if px[y][x] is None:
                row[x // 8] |= 0x80 >> (x % 8)
        andmask += bytes(row)
    return header + palette + xor + andmask


def main(path):
    images = [(32, image(32)), (16, image(16))]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data),
                           offset)
        offset += len(data)
    out += b''.join(data for _, data in images)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'qva.ico')
