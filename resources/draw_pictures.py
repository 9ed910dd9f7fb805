#!/usr/bin/env python3
"""Draws the pictures delivered with Ratix: 002.png, Icon-48.png and Ratix.ico, and the images of the window
icon built into it: Ratix-16.png, Ratix-32.png, Ratix-48.png and Ratix-64.png.

Only the standard library is used, so the output is the same on every machine. Shapes are signed distance
functions measured in pixels; a pixel's coverage comes from the distance at its centre, which gives smooth
edges without supersampling. Run it from anywhere: it writes beside itself.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ICON_SIZES = (16, 20, 24, 32, 40, 48, 256)
# The built-in window icon: PNGs at the sizes title bars, task bars and switchers ask for. Few and small, so
# that loading them and handing them to the window system costs the start-up nothing.
WINDOW_ICON_SIZES = (16, 32, 48, 64)


# --- shapes: each returns the signed distance (negative inside) from point (x, y) ---------------------------


def rounded_box(x0, y0, x1, y1, r):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r

    return d


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def capsule(ax, ay, bx, by, r):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - r

    return d


def tapered_capsule(ax, ay, ra, bx, by, rb):
    """A stroke whose radius runs from ra at a to rb at b (close enough for a short, nearly straight bar)."""

    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - (ra + (rb - ra) * t)

    return d


def rounded_triangle(points, r):
    """Triangle through the given corners, its corners rounded by r (the outline stays inside the corners)."""
    (ax, ay), (bx, by), (cx, cy) = points
    mx, my = (ax + bx + cx) / 3, (ay + by + cy) / 3
    # Pull the corners in so that the rounding does not grow the shape past its corners' edges.
    edges = [((ax, ay), (bx, by)), ((bx, by), (cx, cy)), ((cx, cy), (ax, ay))]
    inradius = min(_line_distance(mx, my, p, q) for p, q in edges)
    k = 1 - r / inradius
    inner = [(mx + (px - mx) * k, my + (py - my) * k) for px, py in points]

    def d(x, y):
        dist = min(_segment_distance(x, y, inner[i], inner[(i + 1) % 3]) for i in range(3))
        return (-dist if _inside(x, y, inner) else dist) - r

    return d


def _line_distance(x, y, p, q):
    (px, py), (qx, qy) = p, q
    return abs((qx - px) * (py - y) - (px - x) * (qy - py)) / math.hypot(qx - px, qy - py)


def _segment_distance(x, y, p, q):
    (px, py), (qx, qy) = p, q
    vx, vy, wx, wy = qx - px, qy - py, x - px, y - py
    t = max(0.0, min(1.0, (wx * vx + wy * vy) / (vx * vx + vy * vy)))
    return math.hypot(wx - vx * t, wy - vy * t)


def _inside(x, y, tri):
    signs = []
    for i in range(3):
        (px, py), (qx, qy) = tri[i], tri[(i + 1) % 3]
        signs.append((qx - px) * (y - py) - (qy - py) * (x - px) >= 0)
    return all(signs) or not any(signs)


# --- paint ----------------------------------------------------------------------------------------------


def hex_colour(text):
    return tuple(int(text[i : i + 2], 16) / 255 for i in (1, 3, 5))


def vertical_gradient(top, bottom, y0, y1):
    top, bottom = hex_colour(top), hex_colour(bottom)

    def paint(_x, y):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))

    return paint


def flat(colour):
    rgb = hex_colour(colour)
    return lambda _x, _y: rgb


class Canvas:
    """Straight-alpha RGBA in floats; layers are composited with the usual 'over' rule."""

    def __init__(self, size):
        self.size = size
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]

    def fill(self, shape, paint, opacity=1.0):
        for py in range(self.size):
            row = self.pixels[py]
            for px in range(self.size):
                x, y = px + 0.5, py + 0.5
                cover = max(0.0, min(1.0, 0.5 - shape(x, y))) * opacity
                if cover <= 0.0:
                    continue
                r, g, b = paint(x, y)
                dr, dg, db, da = row[px]
                a = cover + da * (1 - cover)
                row[px] = (
                    (r * cover + dr * da * (1 - cover)) / a,
                    (g * cover + dg * da * (1 - cover)) / a,
                    (b * cover + db * da * (1 - cover)) / a,
                    a,
                )

    def rgba_rows(self):
        """Rows top to bottom, each as bytes R, G, B, A."""
        out = []
        for row in self.pixels:
            line = bytearray()
            for r, g, b, a in row:
                line += bytes(round(c * 255) for c in (r, g, b, a))
            out.append(bytes(line))
        return out


# --- the two pictures -------------------------------------------------------------------------------------


def draw_notice(size=48):
    """An amber warning sign: a rounded triangle with an exclamation mark."""
    c = Canvas(size)
    s = size / 48
    corners = [(24 * s, 3.5 * s), (45.5 * s, 42.5 * s), (2.5 * s, 42.5 * s)]
    # A soft shadow keeps the sign apart from a light window background.
    shadow = rounded_triangle([(x, y + 1.2 * s) for x, y in corners], 4.5 * s)
    c.fill(lambda x, y: shadow(x, y) - 0.6 * s, flat("#000000"), opacity=0.22)
    c.fill(rounded_triangle(corners, 4.5 * s), flat("#B86E00"))
    c.fill(rounded_triangle(corners, 4.5 * s), vertical_gradient("#FFD45C", "#F5A000", 4 * s, 42 * s))
    inner = rounded_triangle(corners, 4.5 * s)
    # A light rim on the inside edge gives the sign a little depth.
    c.fill(lambda x, y: max(inner(x, y) + 1.2 * s, -(inner(x, y) + 2.4 * s)), flat("#FFE9A8"), opacity=0.55)
    mark = "#3B2A06"
    c.fill(tapered_capsule(24 * s, 16 * s, 2.7 * s, 24 * s, 29 * s, 1.9 * s), flat(mark))
    c.fill(circle(24 * s, 35.5 * s, 2.6 * s), flat(mark))
    return c


def snap(v, size):
    """Layout edges fall on whole pixels, so small icons stay crisp."""
    return round(v * size)


def draw_icon(size):
    """A calculator whose display shows a per-cent sign, with one orange key."""
    c = Canvas(size)
    px = max(1.0, size / 48)  # one pixel of the 48 px design
    S = lambda v: snap(v, size)
    small = size <= 24

    body = (S(0.125), S(0.03), S(0.875), S(0.97))
    radius = max(1.5, size * 0.11)
    c.fill(rounded_box(*body, radius), flat("#1C2430"))
    c.fill(
        rounded_box(body[0] + px, body[1] + px, body[2] - px, body[3] - px, radius - px),
        vertical_gradient("#46566C", "#2C3746", body[1], body[3]),
    )

    if small:
        disp = (S(0.23), S(0.125), S(0.77), S(0.48))
    else:
        disp = (S(0.22), S(0.11), S(0.78), S(0.45))
    c.fill(rounded_box(*disp, max(0.8, size * 0.045)), vertical_gradient("#E9F6E4", "#C6E2BE", disp[1], disp[3]))

    # The per-cent sign fills the display's height.
    ink = flat("#23402A")
    dx0, dy0, dx1, dy1 = disp
    h = dy1 - dy0
    cx, cy = (dx0 + dx1) / 2, (dy0 + dy1) / 2
    span = h * 0.37
    stroke = max(1.2, h * 0.125)
    c.fill(capsule(cx + span * 0.62, cy - span, cx - span * 0.62, cy + span, stroke / 2), ink)
    dot_r = h * 0.17
    for sx, sy in ((-1, -1), (1, 1)):
        ox, oy = cx + sx * span * 0.95, cy + sy * span * 0.62
        if small:
            c.fill(circle(ox, oy, dot_r), ink)
        else:
            c.fill(ring(ox, oy, dot_r - stroke * 0.35, stroke * 0.7), ink)

    # Keys: three columns; the bottom-right one is the orange per-cent key.
    rows = 2 if small else 3
    kx0, kx1 = disp[0], disp[2]
    ky0, ky1 = S(0.55), S(0.895)
    gap = max(1, round(size * 0.045))
    key_w = (kx1 - kx0 - 2 * gap) / 3
    key_h = (ky1 - ky0 - (rows - 1) * gap) / rows
    key_r = max(0.5, size * 0.025)
    for row in range(rows):
        for col in range(3):
            x0 = round(kx0 + col * (key_w + gap))
            y0 = round(ky0 + row * (key_h + gap))
            x1 = round(kx0 + col * (key_w + gap) + key_w)
            y1 = round(ky0 + row * (key_h + gap) + key_h)
            last = row == rows - 1 and col == 2
            paint = vertical_gradient("#FFA63D", "#E8730C", y0, y1) if last else flat("#D5DCE4")
            c.fill(rounded_box(x0, y0, x1, y1, key_r), paint)
    return c


# --- files --------------------------------------------------------------------------------------------------


def png_bytes(canvas):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + row for row in canvas.rgba_rows())
    header = struct.pack(">IIBBBBB", canvas.size, canvas.size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def dib_bytes(canvas):
    """A 32-bit icon bitmap: header, BGRA rows bottom up, then the 1-bit AND mask older Windows still reads."""
    n = canvas.size
    rows = canvas.rgba_rows()
    colour = b"".join(
        bytes(b for i in range(0, len(row), 4) for b in (row[i + 2], row[i + 1], row[i], row[i + 3]))
        for row in reversed(rows)
    )
    stride = ((n + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x in range(n):
            if row[4 * x + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + bytes(mask)


def ico_bytes(canvases):
    """Small images as bitmaps, the 256 px one as PNG, as Windows' own icons do."""
    images = [png_bytes(c) if c.size >= 256 else dib_bytes(c) for c in canvases]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, data in zip(canvases, images):
        side = 0 if c.size >= 256 else c.size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    write("002.png", png_bytes(draw_notice()))
    icons = [draw_icon(n) for n in ICON_SIZES]
    write("Icon-48.png", png_bytes(icons[ICON_SIZES.index(48)]))
    write("Ratix.ico", ico_bytes(icons))
    for n in WINDOW_ICON_SIZES:
        write(f"Ratix-{n}.png", png_bytes(draw_icon(n)))


if __name__ == "__main__":
    main()
