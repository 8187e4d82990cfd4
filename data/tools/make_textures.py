#!/usr/bin/env python3
"""Writes the shipped side textures into data/textures/ (run once; the PNG files are kept in the tree).

Every picture is computed here from a fixed seed, so running the script again gives the same bytes:
  paper.png  warm paper with faint fibres      (inside of the sample booklet)
  wood.png   light wood grain                  (back of the sample card)
  waves.png  blue and teal waves               (sample card front, sample booklet outside)
Standard library only: the PNG writer below packs 8-bit RGB rows with zlib.
"""
import math
import os
import random
import struct
import sys
import zlib

SIZE = 256


def png_bytes(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def clamp(v):
    return max(0, min(255, int(round(v))))


def value_noise(rng, cells):
    """A tileable smooth noise field in 0..1 on a cells x cells lattice."""
    grid = [[rng.random() for _ in range(cells)] for _ in range(cells)]

    def sample(x, y):
        gx, gy = x * cells / SIZE, y * cells / SIZE
        x0, y0 = int(gx) % cells, int(gy) % cells
        x1, y1 = (x0 + 1) % cells, (y0 + 1) % cells
        fx, fy = gx - int(gx), gy - int(gy)
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        top = grid[y0][x0] * (1 - fx) + grid[y0][x1] * fx
        bottom = grid[y1][x0] * (1 - fx) + grid[y1][x1] * fx
        return top * (1 - fy) + bottom * fy

    return sample


def paper():
    rng = random.Random(7)
    coarse, fine = value_noise(rng, 8), value_noise(rng, 64)
    fibres = [(rng.uniform(0, SIZE), rng.uniform(0, SIZE), rng.uniform(0, math.pi), rng.uniform(6, 22)) for _ in range(90)]
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            shade = 238 + 10 * (coarse(x, y) - 0.5) + 8 * (fine(x, y) - 0.5)
            row += [clamp(shade + 6), clamp(shade + 2), clamp(shade - 10)]
        rows.append(row)
    for fx, fy, angle, length in fibres:
        for t in range(int(length)):
            px = int(fx + t * math.cos(angle)) % SIZE
            py = int(fy + t * math.sin(angle)) % SIZE
            for c in range(3):
                rows[py][px * 3 + c] = clamp(rows[py][px * 3 + c] - 14)
    return rows


def wood():
    rng = random.Random(11)
    warp = value_noise(rng, 4)
    grain = value_noise(rng, 32)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            # Rings run along x; the warp bends them and the fine grain roughens them.
            ring = math.sin((y + 40 * warp(x, y)) * 2 * math.pi / 32.0)
            t = 0.5 + 0.35 * ring + 0.15 * (grain(x, y) - 0.5)
            row += [clamp(214 - 60 * t), clamp(170 - 56 * t), clamp(118 - 46 * t)]
        rows.append(row)
    return rows


def waves():
    rng = random.Random(3)
    noise = value_noise(rng, 8)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            phase = (y + 18 * math.sin(x * 2 * math.pi / SIZE * 2) + 10 * noise(x, y)) * 2 * math.pi / 64.0
            t = 0.5 + 0.5 * math.sin(phase)
            row += [clamp(20 + 40 * t), clamp(90 + 110 * t), clamp(170 + 60 * t)]
        rows.append(row)
    return rows


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "textures")
    os.makedirs(out, exist_ok=True)
    for name, make in (("paper.png", paper), ("wood.png", wood), ("waves.png", waves)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(png_bytes(SIZE, SIZE, make()))


if __name__ == "__main__":
    main()
