#!/usr/bin/env python3
"""Draws Flowtab's icons and writes them as Windows .ico files.

usage: make_icons.py OUTDIR [--sheet PNG]

Every icon is a list of simple shapes on a 16-unit grid, painted in order. Each
icon gets a 16x16 and a 32x32 image, 32 bits with alpha; the program icon (100)
also gets a 16-colour 16x16 image, which older systems pick for the tray. With
--sheet a PNG of all images, enlarged, is written for a person to look at.
Standard library only, so the build needs nothing but python3.
"""

import math
import os
import struct
import sys
import zlib

GRID = 16.0
SUBSAMPLES = 4  # per axis: 16 coverage samples per pixel


def rgb(text):
    text = text.lstrip("#")
    return tuple(int(text[i : i + 2], 16) / 255.0 for i in (0, 2, 4))


# ---- Shapes: each answers whether a point (in grid units) lies inside ----------


class Rect:
    def __init__(self, x0, y0, x1, y1, radius=0.0):
        self.x0, self.y0, self.x1, self.y1, self.r = x0, y0, x1, y1, radius

    def bounds(self):
        return self.x0, self.y0, self.x1, self.y1

    def inside(self, x, y):
        if x < self.x0 or x > self.x1 or y < self.y0 or y > self.y1:
            return False
        r = self.r
        if r <= 0:
            return True
        # Rounded corners: outside the corner circles counts as outside.
        cx = min(max(x, self.x0 + r), self.x1 - r)
        cy = min(max(y, self.y0 + r), self.y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


class Ellipse:
    def __init__(self, cx, cy, rx, ry=None):
        self.cx, self.cy, self.rx, self.ry = cx, cy, rx, rx if ry is None else ry

    def bounds(self):
        return self.cx - self.rx, self.cy - self.ry, self.cx + self.rx, self.cy + self.ry

    def inside(self, x, y):
        return ((x - self.cx) / self.rx) ** 2 + ((y - self.cy) / self.ry) ** 2 <= 1.0


class Polygon:
    def __init__(self, points):
        self.points = points

    def bounds(self):
        xs = [p[0] for p in self.points]
        ys = [p[1] for p in self.points]
        return min(xs), min(ys), max(xs), max(ys)

    def inside(self, x, y):
        # Even-odd rule by ray crossing.
        result = False
        pts = self.points
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y):
                if x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    result = not result
            j = i
        return result


class Stroke:
    """A polyline of the given width with round ends and joints."""

    def __init__(self, points, width):
        self.points, self.half = points, width / 2.0

    def bounds(self):
        xs = [p[0] for p in self.points]
        ys = [p[1] for p in self.points]
        h = self.half
        return min(xs) - h, min(ys) - h, max(xs) + h, max(ys) + h

    def inside(self, x, y):
        limit = self.half * self.half
        for (ax, ay), (bx, by) in zip(self.points, self.points[1:]):
            dx, dy = bx - ax, by - ay
            length = dx * dx + dy * dy
            t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
            px, py = ax + t * dx - x, ay + t * dy - y
            if px * px + py * py <= limit:
                return True
        return False


def arc_points(cx, cy, r, from_deg, to_deg, steps=24):
    """Points on a circle; angles counter-clockwise from 3 o'clock, as on paper."""
    pts = []
    for i in range(steps + 1):
        a = math.radians(from_deg + (to_deg - from_deg) * i / steps)
        pts.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    return pts


def gear_points(cx, cy, teeth, outer, inner):
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * (i + 0.5) / (teeth * 4)
        r = outer if (i % 4) in (0, 1) else inner
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


# ---- The drawings ---------------------------------------------------------------
# Each entry: (shape, colour) painted over what is there, or (shape, None), which
# cuts the shape out again.

WHITE = rgb("ffffff")


def app_icon():
    # A traffic graph: download as a green area, upload as a red line, on a dark
    # panel with a faint grid.
    return [
        (Rect(0.5, 0.5, 15.5, 15.5, 2.5), rgb("17305e")),
        (Rect(1.5, 5.0, 14.5, 5.6), rgb("3b5c91")),
        (Rect(1.5, 9.5, 14.5, 10.1), rgb("3b5c91")),
        (Polygon([(1.5, 14.5), (1.5, 10.5), (4, 9), (6, 11), (8.5, 6.5), (10.5, 8), (12.5, 3), (14.5, 5.5), (14.5, 14.5)]), rgb("2fd34a")),
        (Stroke([(2, 12.5), (4.5, 11.5), (7, 13), (9.5, 10), (12, 11.5), (14, 9)], 1.6), rgb("ff3a2e")),
    ]


def window_icon():
    return [
        (Rect(1, 2, 15, 14, 1), rgb("2d4f86")),
        (Rect(2, 5, 14, 13), WHITE),
        (Rect(11, 3, 13.5, 4.2), rgb("c9d8f0")),
        (Rect(2.5, 3, 8, 4.2), rgb("7fa3dc")),
    ]


def stopwatch_icon():
    return [
        (Rect(6.5, 0.8, 9.5, 2.6, 0.5), rgb("3a3a3a")),
        (Rect(7.4, 2.0, 8.6, 4.0), rgb("3a3a3a")),
        (Stroke([(12.2, 3.6), (13.4, 4.8)], 1.4), rgb("3a3a3a")),
        (Ellipse(8, 9.5, 6.2), rgb("3a3a3a")),
        (Ellipse(8, 9.5, 4.9), WHITE),
        (Rect(7.6, 5.4, 8.4, 6.4), rgb("7a7a7a")),
        (Rect(11.6, 9.1, 12.6, 9.9), rgb("7a7a7a")),
        (Rect(3.4, 9.1, 4.4, 9.9), rgb("7a7a7a")),
        (Stroke([(8, 9.5), (10.3, 6.6)], 1.3), rgb("d12b20")),
        (Ellipse(8, 9.5, 1.0), rgb("3a3a3a")),
    ]


def graphs_icon():
    return [
        (Rect(1.5, 1.5, 14.5, 14.5, 1), WHITE),
        (Rect(1.5, 1.5, 2.7, 14.5), rgb("404040")),
        (Rect(1.5, 13.3, 14.5, 14.5), rgb("404040")),
        (Stroke([(4, 11), (6.5, 7.5), (9, 9.5), (11.5, 4.5), (13.5, 6)], 1.5), rgb("1f9d3a")),
        (Stroke([(4, 12), (6.5, 10.5), (9, 11.8), (11.5, 9), (13.5, 10)], 1.2), rgb("d12b20")),
    ]


def about_icon():
    return [
        (Ellipse(8, 8, 7.2), rgb("2c6fd6")),
        (Ellipse(8, 4.6, 1.3), WHITE),
        (Rect(6.9, 6.9, 9.1, 12.6, 0.4), WHITE),
        (Rect(6.0, 6.9, 9.1, 7.9), WHITE),
        (Rect(6.0, 11.6, 10.0, 12.6), WHITE),
    ]


def details_icon():
    icon = [
        (Rect(2.5, 1, 13.5, 15, 1), rgb("5a5a5a")),
        (Rect(3.5, 2, 12.5, 14), WHITE),
    ]
    for y, right in ((3.5, 11), (6, 9.5), (8.5, 11), (11, 8.5)):
        icon.append((Rect(5, y, right, y + 1.2), rgb("2f6fb8")))
    return icon


def filters_icon():
    funnel = [(1.2, 1.8), (14.8, 1.8), (9.6, 8.2), (9.6, 13.6), (6.4, 15.2), (6.4, 8.2)]
    inner = [(3.6, 3.0), (12.4, 3.0), (8.5, 7.9), (8.5, 12.9), (7.5, 13.4), (7.5, 7.9)]
    return [
        (Polygon(funnel), rgb("1c4f95")),
        (Polygon(inner), rgb("4f9cf0")),
    ]


def help_icon():
    return [
        (Ellipse(8, 8, 7.2), rgb("1f8f7a")),
        (Stroke(arc_points(8, 6.0, 2.5, 165, -90), 1.9), WHITE),
        (Stroke([(8, 8.5), (8, 9.6)], 1.9), WHITE),
        (Ellipse(8, 12.3, 1.15), WHITE),
    ]


def options_icon():
    return [
        (Polygon(gear_points(8, 8, 8, 7.4, 5.3)), rgb("5b6470")),
        (Ellipse(8, 8, 4.6), rgb("8d97a5")),
        (Ellipse(8, 8, 2.1), None),
    ]


def statistics_icon():
    return [
        (Rect(2, 9, 5, 14), rgb("d1492f")),
        (Rect(6.5, 5, 9.5, 14), rgb("2f9e44")),
        (Rect(11, 2, 14, 14), rgb("2f6fd0")),
        (Rect(1, 14, 15, 15), rgb("404040")),
    ]


def service_icon():
    return [
        (Rect(3.5, 0.8, 12.5, 15.2, 1), rgb("3f4753")),
        (Rect(5, 2.5, 11, 3.7), rgb("c4cad3")),
        (Rect(5, 5, 11, 6.2), rgb("c4cad3")),
        (Rect(5, 7.5, 11, 8.7), rgb("c4cad3")),
        (Ellipse(8, 12.2, 1.3), rgb("3ddc5a")),
    ]


def alerts_icon():
    return [
        (Polygon([(8, 0.6), (15.6, 14.8), (0.4, 14.8)]), rgb("7a4b00")),
        (Polygon([(8, 3.0), (13.8, 13.7), (2.2, 13.7)]), rgb("ffc21a")),
        (Rect(7.1, 5.6, 8.9, 10.4, 0.6), rgb("202020")),
        (Ellipse(8, 12.0, 1.0), rgb("202020")),
    ]


def notifications_icon():
    return [
        (Rect(0.8, 3, 15.2, 13, 0.8), rgb("34558f")),
        (Rect(1.9, 4.1, 14.1, 11.9), rgb("fff6d8")),
        (Stroke([(2.4, 4.8), (8, 9.2), (13.6, 4.8)], 1.3), rgb("34558f")),
    ]


def alert_popup_icon():
    # A bell: the pop-up that an alert opens shows it in both upper corners.
    return [
        (Polygon([(8, 1.2), (11.6, 3.4), (12.4, 10.2), (14.6, 12.6), (1.4, 12.6), (3.6, 10.2),
                  (4.4, 3.4)]), rgb("8a5a00")),
        (Polygon([(8, 2.4), (10.7, 4.1), (11.4, 10.6), (12.6, 11.6), (3.4, 11.6), (4.6, 10.6),
                  (5.3, 4.1)]), rgb("ffd23f")),
        (Rect(6.2, 4.6, 7.4, 9.6, 0.5), rgb("fff1b8")),
        (Ellipse(8, 14.0, 1.7, 1.4), rgb("8a5a00")),
    ]


ICONS = [
    (100, "flowtab", app_icon, True),
    (101, "window", window_icon, False),
    (102, "stopwatch", stopwatch_icon, False),
    (103, "graphs", graphs_icon, False),
    (104, "about", about_icon, False),
    (105, "details", details_icon, False),
    (106, "filters", filters_icon, False),
    (107, "help", help_icon, False),
    (108, "options", options_icon, False),
    (109, "statistics", statistics_icon, False),
    (110, "service", service_icon, False),
    (111, "alerts", alerts_icon, False),
    (112, "notifications", notifications_icon, False),
    (113, "alert_popup", alert_popup_icon, False),
]


# ---- Rendering --------------------------------------------------------------------


def coverage(shape, size, px, py, aliased):
    scale = GRID / size
    hits = 0
    for sy in range(SUBSAMPLES):
        y = (py + (sy + 0.5) / SUBSAMPLES) * scale
        for sx in range(SUBSAMPLES):
            if shape.inside((px + (sx + 0.5) / SUBSAMPLES) * scale, y):
                hits += 1
    c = hits / (SUBSAMPLES * SUBSAMPLES)
    if aliased:
        return 1.0 if c >= 0.5 else 0.0
    return c


def render(drawing, size, aliased=False):
    """Returns rows of straight-alpha (r, g, b, a) floats, top row first."""
    # Premultiplied while painting.
    canvas = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]
    scale = size / GRID
    for shape, colour in drawing:
        x0, y0, x1, y1 = shape.bounds()
        for py in range(max(0, int(y0 * scale) - 1), min(size, int(math.ceil(y1 * scale)) + 1)):
            for px in range(max(0, int(x0 * scale) - 1), min(size, int(math.ceil(x1 * scale)) + 1)):
                c = coverage(shape, size, px, py, aliased)
                if c == 0.0:
                    continue
                dst = canvas[py][px]
                if colour is None:
                    for k in range(4):
                        dst[k] *= 1.0 - c
                else:
                    for k in range(3):
                        dst[k] = colour[k] * c + dst[k] * (1.0 - c)
                    dst[3] = c + dst[3] * (1.0 - c)
    rows = []
    for row in canvas:
        out = []
        for r, g, b, a in row:
            if a <= 0.0:
                out.append((0.0, 0.0, 0.0, 0.0))
            else:
                out.append((r / a, g / a, b / a, a))
        rows.append(out)
    return rows


# The standard 16-colour palette, in the order of the system's VGA colours.
PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def nearest16(r, g, b):
    best, best_d = 0, None
    for i, (pr, pg, pb) in enumerate(PALETTE16):
        d = (pr - r) ** 2 + (pg - g) ** 2 + (pb - b) ** 2
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def to_byte(v):
    return max(0, min(255, int(round(v * 255))))


# ---- Icon file ----------------------------------------------------------------------


def and_mask(rows, size, transparent):
    stride = ((size + 31) // 32) * 4
    data = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, px in enumerate(row):
            if transparent(px):
                line[x // 8] |= 0x80 >> (x % 8)
        data += line
    return bytes(data)


def image_32bit(rows, size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for r, g, b, a in row:
            pixels += bytes((to_byte(b), to_byte(g), to_byte(r), to_byte(a)))
    mask = and_mask(rows, size, lambda px: to_byte(px[3]) == 0)
    return header + bytes(pixels) + mask


def image_4bit(rows, size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE16)
    stride = ((size * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (r, g, b, a) in enumerate(row):
            # Transparent pixels stay index 0 (black) under a set mask bit.
            index = nearest16(to_byte(r), to_byte(g), to_byte(b)) if a >= 0.5 else 0
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        pixels += line
    mask = and_mask(rows, size, lambda px: px[3] < 0.5)
    return header + palette + bytes(pixels) + mask


def write_ico(path, images):
    """images: list of (size, bits, data)."""
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        colours = 16 if bits == 4 else 0
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(out)
    os.replace(tmp, path)


# ---- Contact sheet for people -----------------------------------------------------


def write_png(path, width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_sheet(path, rendered):
    """One row per icon: its images enlarged to 96 pixels, on a checkerboard."""
    cell, gap = 96, 8
    columns = 3
    width = columns * (cell + gap) + gap
    height = len(rendered) * (cell + gap) + gap

    def pixel(x, y):
        checker = 200 if ((x // 8) + (y // 8)) % 2 else 240
        row, ry = divmod(y - gap, cell + gap)
        col, rx = divmod(x - gap, cell + gap)
        if y < gap or x < gap or ry >= cell or rx >= cell or row >= len(rendered) or col >= len(rendered[row]):
            return (255, 255, 255)
        rows = rendered[row][col]
        size = len(rows)
        r, g, b, a = rows[ry * size // cell][rx * size // cell]
        return tuple(to_byte(c * a + checker / 255.0 * (1 - a)) for c in (r, g, b))

    write_png(path, width, height, pixel)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    outdir = argv[1]
    sheet = argv[argv.index("--sheet") + 1] if "--sheet" in argv else None
    os.makedirs(outdir, exist_ok=True)
    rendered = []
    for resource_id, name, draw, with_16_colours in ICONS:
        drawing = draw()
        small = render(drawing, 16)
        large = render(drawing, 32)
        images = []
        views = [small, large]
        if with_16_colours:
            flat = render(drawing, 16, aliased=True)
            images.append((16, 4, image_4bit(flat, 16)))
            quantised = [
                [tuple(c / 255.0 for c in PALETTE16[nearest16(to_byte(r), to_byte(g), to_byte(b))]) + (1.0 if a >= 0.5 else 0.0,) for r, g, b, a in row]
                for row in flat
            ]
            views.append(quantised)
        images.append((16, 32, image_32bit(small, 16)))
        images.append((32, 32, image_32bit(large, 32)))
        write_ico(os.path.join(outdir, "%s.ico" % name), images)
        rendered.append(views)
    if sheet:
        write_sheet(sheet, rendered)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
