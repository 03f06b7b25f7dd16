#!/usr/bin/env python3
"""Draws the program's pictures: the assistant's avatar and the bundle icons (run from the repository top)."""
import math
import struct
import zlib
from pathlib import Path

ORANGE_IN = (0xFF, 0x6A, 0x1F)
ORANGE_OUT = (0xFF, 0xA8, 0x5C)
# The product's initial, as a polygon in unit coordinates (0..1).
LETTER_V = [(0.27, 0.28), (0.39, 0.28), (0.50, 0.60), (0.61, 0.28), (0.73, 0.28), (0.56, 0.74), (0.44, 0.74)]


def png(width, height, pixels):
    raw = b"".join(b"\0" + bytes(c for px in pixels[y * width:(y + 1) * width] for c in px) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def inside_polygon(x, y, poly):
    hit = False
    for (x1, y1), (x2, y2) in zip(poly, poly[1:] + poly[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def inside_rounded_square(x, y, radius):
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def gradient(x, y):
    t = min(1.0, math.hypot(x - 0.5, y - 0.5) / 0.72)
    return tuple(round(a + (b - a) * t) for a, b in zip(ORANGE_IN, ORANGE_OUT))


def render(size, shade, samples=4):
    """shade(x, y) -> (r, g, b, a) or None; supersampled for smooth edges."""
    pixels = []
    for py in range(size):
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = shade((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if c:
                        acc = [a + v * c[3] if i < 3 else a + v for i, (a, v) in enumerate(zip(acc, c))]
            n = samples * samples
            alpha = acc[3] / n
            pixels.append(tuple(round(a / acc[3]) for a in acc[:3]) + (round(alpha),) if acc[3] else (0, 0, 0, 0))
    return png(size, size, pixels)


def app_icon(x, y):
    if not inside_rounded_square(x, y, 115 / 512):
        return None
    if inside_polygon(x, y, LETTER_V):
        return (255, 255, 255, 255)
    return gradient(x, y) + (255,)


def avatar(x, y):
    if math.hypot(x - 0.5, y - 0.5) > 0.5:
        return None
    for ex in (0.37, 0.63):  # eyes
        if ((x - ex) / 0.055) ** 2 + ((y - 0.43) / 0.085) ** 2 <= 1:
            return (255, 255, 255, 255)
    d = math.hypot(x - 0.5, y - 0.52)  # smile: a lower arc
    if 0.17 <= d <= 0.215 and y > 0.60:
        return (255, 255, 255, 255)
    return gradient(x, y) + (255,)


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def ico(entries):
    head = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    table, blobs = b"", b""
    for size, data in entries:
        table += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    return head + table + blobs


def main():
    icons = Path("config/icons")
    icons.mkdir(parents=True, exist_ok=True)
    sizes = {n: render(n, app_icon) for n in (32, 128, 256)}
    (icons / "32x32.png").write_bytes(sizes[32])
    (icons / "128x128.png").write_bytes(sizes[128])
    (icons / "128x128@2x.png").write_bytes(sizes[256])
    (icons / "icon.icns").write_bytes(icns([(b"ic07", sizes[128]), (b"ic08", sizes[256])]))
    (icons / "icon.ico").write_bytes(ico([(32, sizes[32]), (128, sizes[128]), (256, sizes[256])]))
    Path("web/assets/vek-avatar.png").write_bytes(render(256, avatar))


if __name__ == "__main__":
    main()
