"""A small RGBA canvas that writes deterministic PNG files (stdlib only).

The same drawing always gives the same bytes: no time stamps, no text
chunks, fixed filter and compression level.
"""
import math
import struct
import zlib


def rgba(text, alpha=255):
    """'#rrggbb' to an (r, g, b, a) tuple."""
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


TRANSPARENT = (0, 0, 0, 0)


class Canvas:
    def __init__(self, width, height, background=TRANSPARENT):
        self.width = width
        self.height = height
        self.pixels = [list(background) for _ in range(width * height)]

    def blend(self, x, y, colour):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return
        r, g, b, a = colour
        if a == 0:
            return
        dst = self.pixels[y * self.width + x]
        if a == 255 or dst[3] == 0:
            dst[:] = [r, g, b, a]
            return
        out_a = a + dst[3] * (255 - a) // 255
        for i, src in enumerate((r, g, b)):
            dst[i] = (src * a + dst[i] * dst[3] * (255 - a) // 255) // max(out_a, 1)
        dst[3] = out_a

    def paint(self, inside, colour, box=None):
        """Colours every pixel whose centre satisfies inside(x, y)."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        for y in range(max(0, int(y0)), min(self.height, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.width, int(math.ceil(x1)))):
                if inside(x + 0.5, y + 0.5):
                    self.blend(x, y, colour)

    def rect(self, x, y, w, h, colour, radius=0):
        def inside(px, py):
            if not (x <= px < x + w and y <= py < y + h):
                return False
            if radius <= 0:
                return True
            cx = min(max(px, x + radius), x + w - radius)
            cy = min(max(py, y + radius), y + h - radius)
            return (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2
        self.paint(inside, colour, (x, y, x + w, y + h))

    def circle(self, cx, cy, r, colour):
        self.paint(lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= r * r,
                   colour, (cx - r, cy - r, cx + r + 1, cy + r + 1))

    def ring(self, cx, cy, r_out, r_in, colour, start_deg=0.0, sweep_deg=360.0):
        """A ring, or the part of it from start_deg clockwise over sweep_deg (0 = up)."""
        def inside(px, py):
            d2 = (px - cx) ** 2 + (py - cy) ** 2
            if not (r_in * r_in <= d2 <= r_out * r_out):
                return False
            if sweep_deg >= 360:
                return True
            angle = math.degrees(math.atan2(px - cx, cy - py)) % 360
            return (angle - start_deg) % 360 <= sweep_deg
        self.paint(inside, colour, (cx - r_out, cy - r_out, cx + r_out + 1, cy + r_out + 1))

    def line(self, ax, ay, bx, by, width, colour):
        length2 = (bx - ax) ** 2 + (by - ay) ** 2 or 1e-9
        half = width / 2.0

        def inside(px, py):
            t = max(0.0, min(1.0, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / length2))
            qx, qy = ax + t * (bx - ax), ay + t * (by - ay)
            return (px - qx) ** 2 + (py - qy) ** 2 <= half * half
        self.paint(inside, colour, (min(ax, bx) - half, min(ay, by) - half,
                                    max(ax, bx) + half + 1, max(ay, by) + half + 1))

    def polygon(self, points, colour):
        def inside(px, py):
            crossings = False
            for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
                if (y1 > py) != (y2 > py) and px < (x2 - x1) * (py - y1) / (y2 - y1) + x1:
                    crossings = not crossings
            return crossings
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.paint(inside, colour, (min(xs), min(ys), max(xs) + 1, max(ys) + 1))

    def png(self):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)  # filter: none
            for x in range(self.width):
                raw.extend(self.pixels[y * self.width + x])
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header)
                + _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b""))


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def ico(pngs):
    """An icon file holding the given (size, png bytes) images."""
    out = struct.pack("<HHH", 0, 1, len(pngs))
    offset = 6 + 16 * len(pngs)
    body = b""
    for size, data in pngs:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return out + body


def icns(entries):
    """An Apple icon file holding the given (type code, png bytes) entries."""
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body
