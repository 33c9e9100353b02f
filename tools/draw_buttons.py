#!/usr/bin/env python3
"""Draws the eight 58 x 36 button pictures of the main window into images/.

Each button is a raised face with a bevel and its caption in a small pixel font; the pressed
picture has the bevel turned round, a darker face and the caption moved one pixel down and to
the right. Standard library only: the pictures are written as 24-bit BMP files.

usage: draw_buttons.py [output folder] [--preview folder]   (default: images/ of the project)
"""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 58, 36

# 5 x 7 glyphs of the letters the captions use, one string per row, '#' = ink.
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
}

# name -> caption and face colour (r, g, b)
BUTTONS = {
    "Start": ("START", (40, 150, 60)),
    "Stop": ("STOP", (190, 40, 40)),
    "Setup": ("SETUP", (60, 100, 160)),
    "Ref": ("REF", (200, 150, 30)),
}

GLYPH_W, GLYPH_H = 5, 7
SCALE_Y = 2  # glyph rows are drawn twice as high
BOLD = 1  # each ink pixel is widened by this many pixels
GAP = 2


def shade(colour, factor):
    return tuple(max(0, min(255, int(c * factor))) for c in colour)


def lighten(colour, amount):
    return tuple(min(255, c + (255 - c) * amount // 100) for c in colour)


def draw(caption, face, pressed):
    if pressed:
        face = shade(face, 0.85)
    pixels = [[face] * WIDTH for _ in range(HEIGHT)]
    light, dark, edge = lighten(face, 55), shade(face, 0.55), (20, 20, 20)
    top_left, bottom_right = (dark, light) if pressed else (light, dark)
    # Outer edge, then a two-pixel bevel.
    for x in range(WIDTH):
        pixels[0][x] = pixels[HEIGHT - 1][x] = edge
    for y in range(HEIGHT):
        pixels[y][0] = pixels[y][WIDTH - 1] = edge
    for d in (1, 2):
        for x in range(d, WIDTH - d):
            pixels[d][x] = top_left
            pixels[HEIGHT - 1 - d][x] = bottom_right
        for y in range(d, HEIGHT - d):
            pixels[y][d] = top_left
            pixels[y][WIDTH - 1 - d] = bottom_right

    advance = GLYPH_W + BOLD + GAP
    text_w = len(caption) * advance - GAP
    text_h = GLYPH_H * SCALE_Y
    x0 = (WIDTH - text_w) // 2 + (1 if pressed else 0)
    y0 = (HEIGHT - text_h) // 2 + (1 if pressed else 0)
    ink, shadow = (255, 255, 255), shade(face, 0.4)
    for dx, dy, colour in ((1, 1, shadow), (0, 0, ink)):
        for i, letter in enumerate(caption):
            for gy, line in enumerate(GLYPHS[letter]):
                for gx, cell in enumerate(line):
                    if cell != "#":
                        continue
                    for by in range(SCALE_Y):
                        for bx in range(BOLD + 1):
                            x = x0 + i * advance + gx + bx + dx
                            y = y0 + gy * SCALE_Y + by + dy
                            if 3 <= x < WIDTH - 3 and 3 <= y < HEIGHT - 3:
                                pixels[y][x] = colour
    return pixels


def bmp_bytes(pixels):
    row_bytes = (WIDTH * 3 + 3) // 4 * 4
    body = bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(row_bytes - len(line))
        body += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(body), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return header + info + bytes(body)


def png_bytes(pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "images")
    preview = None
    args = list(argv)
    if "--preview" in args:
        at = args.index("--preview")
        preview = args[at + 1]
        del args[at:at + 2]
    if args:
        out = args[0]
    os.makedirs(out, exist_ok=True)
    for name, (caption, face) in BUTTONS.items():
        for pressed in (False, True):
            pixels = draw(caption, face, pressed)
            stem = "3DButton58x36" + name + ("Down" if pressed else "")
            with open(os.path.join(out, stem + ".bmp"), "wb") as f:
                f.write(bmp_bytes(pixels))
            if preview:
                os.makedirs(preview, exist_ok=True)
                with open(os.path.join(preview, stem + ".png"), "wb") as f:
                    f.write(png_bytes(pixels))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
