#!/usr/bin/env python3
"""Draws the program's icon into packaging/icons/: zerin.svg and zerin-N.png for the hicolor sizes.

The icon is a meter's face: a rounded blue body, a dark screen with a green trace, and three amber
optical ports below it. One list of shapes gives both the SVG and the PNG pictures; the PNGs are
rasterised here (4 x 4 samples a pixel) with the standard library only.

usage: draw_icon.py [output folder]   (default: packaging/icons/ of the project)
"""
import math
import os
import struct
import sys
import zlib

VIEW = 64  # the SVG's view box is 0 0 64 64
SIZES = (16, 32, 48, 64, 128, 256)

BODY = ("rect", 4, 4, 56, 56, 11, "#1f4e79")
SCREEN = ("rect", 11, 12, 42, 28, 4, "#0b1a2b")
TRACE = ("line", [(14, 31), (21, 31), (25, 19), (30, 36), (34, 25), (38, 29), (50, 29)], 3.2,
         "#3fd17a")
PORTS = [("circle", x, 50, 4, "#f2b632") for x in (20, 32, 44)]
SHAPES = [BODY, SCREEN, TRACE] + PORTS


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def svg():
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" '
             'viewBox="0 0 64 64">']
    for s in SHAPES:
        if s[0] == "rect":
            _, x, y, w, h, r, c = s
            parts.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" fill="{c}"/>')
        elif s[0] == "line":
            _, points, width, c = s
            p = " ".join(f"{x},{y}" for x, y in points)
            parts.append(f'  <polyline points="{p}" fill="none" stroke="{c}" '
                         f'stroke-width="{width}" stroke-linecap="round" '
                         'stroke-linejoin="round"/>')
        else:
            _, x, y, r, c = s
            parts.append(f'  <circle cx="{x}" cy="{y}" r="{r}" fill="{c}"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def inside(shape, px, py):
    if shape[0] == "rect":
        _, x, y, w, h, r, _ = shape
        cx = min(max(px, x + r), x + w - r)
        cy = min(max(py, y + r), y + h - r)
        return x <= px <= x + w and y <= py <= y + h and (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    if shape[0] == "circle":
        _, x, y, r, _ = shape
        return (px - x) ** 2 + (py - y) ** 2 <= r * r
    _, points, width, _ = shape
    half = width / 2
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
        if math.hypot(px - ax - t * dx, py - ay - t * dy) <= half:
            return True
    return False


def raster(size):
    n = 4
    rows = []
    for j in range(size):
        row = bytearray([0])  # PNG filter: none
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(n):
                for si in range(n):
                    px = (i + (si + 0.5) / n) * VIEW / size
                    py = (j + (sj + 0.5) / n) * VIEW / size
                    colour = None
                    for s in SHAPES:
                        if inside(s, px, py):
                            colour = s[-1]
                    if colour:
                        r, g, b = rgb(colour)
                        acc[0] += r
                        acc[1] += g
                        acc[2] += b
                        acc[3] += 1
            covered = acc[3]
            if covered:
                row += bytes([round(acc[0] / covered), round(acc[1] / covered),
                              round(acc[2] / covered), round(255 * covered / (n * n))])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, data):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "packaging", "icons")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "zerin.svg"), "w") as f:
        f.write(svg())
    for size in SIZES:
        with open(os.path.join(out, f"zerin-{size}.png"), "wb") as f:
            f.write(raster(size))


if __name__ == "__main__":
    main()
