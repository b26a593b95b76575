#!/usr/bin/env python3
"""Draws the particle effects' textures into game/data/picture/effect: under tex/ the sprites of
the emitter and pool classes (petals, sparkles, streaks, spots, smoke, hearts, leaves, flakes,
shards, beams and the tunnel atlas of effect_kik_site), under bat_fly/ the bats' sprite sheet
(six frames in a 512 x 512 texture) with its layout document, and under mesh/ a small text
".x" mesh (a ring of quads) for effect_hane. Every picture is RGBA: the engine reads no grey
PNGs. Run it from anywhere; the files are committed."""
import math
import os

from make_images import png

EFFECT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "picture", "effect")
TEX = os.path.join(EFFECT, "tex")


def clamp(v):
    return max(0, min(255, int(v)))


def spot(cx, cy, radius, power=1.5):
    """Alpha of a soft round spot: 1 at the centre, 0 at the radius."""
    def at(x, y):
        d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) / radius
        return max(0.0, 1.0 - d) ** power
    return at


def cells(size, grid, draw):
    """A size x size picture of grid x grid cells; draw(cell, u, v) gives (r, g, b, a) at the cell's
    fractions u, v (0..1), or None for transparent."""
    step = size // grid

    def at(x, y):
        cell = (y // step) * grid + x // step
        u, v = (x % step + 0.5) / step, (y % step + 0.5) / step
        return draw(cell, u, v) or (0, 0, 0, 0)
    return at


def petal(colour, tilt):
    """A petal shape in a cell: an ellipse narrowing to a notch, turned by tilt radians."""
    def draw(u, v):
        x, y = u - 0.5, v - 0.5
        c, s = math.cos(tilt), math.sin(tilt)
        x, y = x * c - y * s, x * s + y * c
        e = (x / 0.42) ** 2 + (y / 0.26) ** 2
        if e > 1 or (x > 0.3 and abs(y) < 0.06):
            return None
        shade = 1 - 0.35 * e
        return (clamp(colour[0] * shade), clamp(colour[1] * shade), clamp(colour[2] * shade), clamp(255 * (1 - e ** 4)))
    return draw


def star(u, v):
    x, y = abs(u - 0.5) * 2, abs(v - 0.5) * 2
    glow = max(0.0, 1 - math.hypot(x, y)) ** 2
    ray = max(0.0, 1 - x * 8) * max(0.0, 1 - y) + max(0.0, 1 - y * 8) * max(0.0, 1 - x)
    a = min(1.0, glow + ray)
    return (255, 255, clamp(200 + 55 * a), clamp(255 * a))


def heart(u, v):
    x, y = (u - 0.5) * 2.4, (0.45 - v) * 2.4
    f = (x * x + y * y - 1) ** 3 - x * x * y ** 3
    return (255, 120, 170, 255) if f <= 0 else None


def leaf(colour):
    def draw(u, v):
        x, y = u - 0.5, v - 0.5
        d = abs(x) / 0.45 + (y / 0.45) ** 2
        if d > 1:
            return None
        vein = 0.7 if abs(x) < 0.02 else 1.0
        return (clamp(colour[0] * vein), clamp(colour[1] * vein), clamp(colour[2] * vein), 255)
    return draw


def flake(u, v):
    a = spot(0.5, 0.5, 0.5, 1.2)(u - 0.5, v - 0.5)
    return (255, 255, 255, clamp(255 * a))


def shard(u, v):
    width = 0.45 * (1 - abs(v - 0.5) * 2)
    if abs(u - 0.5) > width:
        return None
    return (200, 230, 255, clamp(180 + 75 * (1 - abs(u - 0.5) / max(width, 1e-3))))


def tex_pictures():
    os.makedirs(TEX, exist_ok=True)
    pink, deep = (255, 190, 210), (250, 150, 190)
    png(os.path.join(TEX, "hanabira.png"), 128, 128,
        cells(128, 2, lambda c, u, v: petal(pink if c % 2 else deep, c * 0.7)(u, v)))
    png(os.path.join(TEX, "hanahubuki.png"), 128, 128,
        cells(128, 2, lambda c, u, v: petal((255, 210, 225), 0.4 + c)(u, v)))
    png(os.path.join(TEX, "sakura.png"), 128, 128, sakura_pixel)
    png(os.path.join(TEX, "kira.png"), 64, 64, cells(64, 1, lambda c, u, v: star(u, v)))
    png(os.path.join(TEX, "kawaii.png"), 64, 64, cells(64, 1, lambda c, u, v: heart(u, v)))
    circle = spot(32, 32, 32)
    png(os.path.join(TEX, "circle.png"), 64, 64, lambda x, y: (255, 255, 255, clamp(255 * circle(x, y))))
    png(os.path.join(TEX, "smoke.png"), 128, 128, smoke_pixel)
    png(os.path.join(TEX, "hline.png"), 4, 64,
        lambda x, y: (220, 230, 255, clamp(255 * math.sin(math.pi * (y + 0.5) / 64))))
    colours = [(230, 120, 40), (200, 170, 40), (120, 160, 60), (0, 0, 0)]
    png(os.path.join(TEX, "rakuu.png"), 128, 128,
        cells(128, 2, lambda c, u, v: leaf(colours[c])(u, v) if c < 3 else None))
    png(os.path.join(TEX, "yuki.png"), 64, 64, cells(64, 2, lambda c, u, v: flake(u, v) if c < 2 else None))
    png(os.path.join(TEX, "ice2.png"), 64, 64, cells(64, 1, lambda c, u, v: shard((u * 4) % 1, v)))
    png(os.path.join(TEX, "ryuusi.png"), 128, 128, ryuusi_pixel)
    png(os.path.join(TEX, "kik_site.png"), 256, 256, kik_site_pixel)


def sakura_pixel(x, y):
    """effect_sakura's five petals in cells of a 4 x 4 grid (the first row's drawn in the lower
    21 pixels of their cells), and along the top 11 pixels effect_particle's strip: eleven 11 x 11
    cells of one petal turning a full circle."""
    pink = (255, 200, 220)
    if y < 11:
        k = x // 11
        if k >= 11:
            return (0, 0, 0, 0)
        return petal(pink, k * 2 * math.pi / 11)((x % 11 + 0.5) / 11, (y + 0.5) / 11) or (0, 0, 0, 0)
    c = (y // 32) * 4 + x // 32
    if c >= 5:
        return (0, 0, 0, 0)
    if c < 4:  # the petal in the cell's lower 21 x 21 pixels
        u, v = (x % 32 - 5.5 + 0.5) / 21, (y % 32 - 11 + 0.5) / 21
        if not (0 <= u <= 1 and 0 <= v <= 1):
            return (0, 0, 0, 0)
    else:
        u, v = (x % 32 + 0.5) / 32, (y % 32 + 0.5) / 32
    return petal(pink, c * 0.5)(u, v) or (0, 0, 0, 0)


def smoke_pixel(x, y):
    """Four soft puffs, one in each 64 x 64 quarter and clear at its edges: together one cloud,
    each quarter of the first row a cell of effect_particle's smoke."""
    q = (y // 64) * 2 + x // 64
    cx, cy = [(32, 34), (30, 32), (34, 30), (32, 32)][q]
    lobes = [spot(cx, cy, 30, 1.2), spot(cx - 9, cy - 5, 18), spot(cx + 10, cy + 4, 17)]
    a = min(1.0, sum(f(x % 64, y % 64) for f in lobes))
    return (235, 235, 240, clamp(200 * a))


def ryuusi_pixel(x, y):
    """Left half: a beam bright at its bottom; top-right quarter: a soft spot."""
    if x < 64:
        across = 1 - abs(x + 0.5 - 32) / 32
        return (255, 220, 120, clamp(255 * across * (y + 0.5) / 128))
    if y < 64:
        return (255, 240, 180, clamp(255 * spot(96, 32, 32)(x, y)))
    return (0, 0, 0, 0)


def kik_site_pixel(x, y):
    """Top half: two ring patterns (left, right); bottom: a gradient column u 0..0.25."""
    if y < 128:
        if x < 128:
            on = (x // 8 + y // 16) % 3 == 0
            return (90, 160, 255, 200) if on else (20, 40, 90, 60)
        on = (x // 16) % 2 == 0 and 40 < y < 88
        return (255, 120, 220, 220) if on else (40, 10, 60, 40)
    if x < 64:
        t = x / 63
        return (clamp(120 + 135 * t), clamp(200 * t), 255, clamp(255 * t))
    return (0, 0, 0, 0)


# The bats' sheet: frame k (0..5) in a 128 x 128 cell of the 512 x 512 texture, the bat facing
# the frame's angle; the layout draws each frame 80 x 80 units about the point (128, 128).
BAT_ANGLES = [31, 72, 110, 150, 12, 45]
BAT_CELLS = [(0, 0), (128, 0), (256, 0), (384, 0), (0, 128), (128, 128)]


def bat_alpha(u, v, angle):
    """A bat silhouette facing angle (degrees, y down) in a cell (u, v in -1..1)."""
    a = math.radians(angle)
    x = u * math.cos(a) + v * math.sin(a)  # along the facing
    y = -u * math.sin(a) + v * math.cos(a)  # across it: the wings
    body = (x / 0.35) ** 2 + (y / 0.16) ** 2 <= 1
    head = math.hypot(x - 0.38, y) <= 0.12
    ears = abs(y) > 0.04 and abs(y) < 0.1 and 0.42 < x < 0.56 - abs(y)
    span = abs(y)
    wing = span < 0.92 and -0.25 + 0.35 * span < x < 0.2 - 0.1 * span
    scallop = x < -0.15 + 0.35 * span + 0.06 * math.cos(span * 14)
    return 255 if body or head or ears or (wing and not scallop) else 0


def bat_sheet():
    folder = os.path.join(EFFECT, "bat_fly")
    os.makedirs(folder, exist_ok=True)

    def pixel(x, y):
        for k, (cx, cy) in enumerate(BAT_CELLS):
            if cx <= x < cx + 128 and cy <= y < cy + 128:
                u, v = (x - cx + 0.5) / 64 - 1, (y - cy + 0.5) / 64 - 1
                return (255, 255, 255, bat_alpha(u, v, BAT_ANGLES[k]))
        return (0, 0, 0, 0)
    png(os.path.join(folder, "layout_tex1.png"), 512, 512, pixel)
    paths = "\n".join(
        f'  <path id="k{k + 1:02d}" d="M88 88 L168 88 L168 168 L88 168 Z" m:srcrect="{cx} {cy} 128 128"/>'
        for k, (cx, cy) in enumerate(BAT_CELLS))
    with open(os.path.join(folder, "layout.svg"), "w") as f:
        f.write('<svg width="256" height="256">\n'
                '  <!-- The bats\' frames: each path\'s box is where the frame is drawn about (128, 128);\n'
                '       m:srcrect is its place in layout_tex1.png (x y width height, texels). -->\n'
                f"{paths}\n</svg>\n")


def ring_mesh():
    """A flat ring of 12 quads (radius 0.15 to 0.25; effect_hane scales x and y by 1000)."""
    folder = os.path.join(EFFECT, "mesh")
    os.makedirs(folder, exist_ok=True)
    n = 12
    vertices, faces = [], []
    for i in range(n):
        a = 2 * math.pi * i / n
        for r in (0.15, 0.25):
            vertices.append((r * math.cos(a), r * math.sin(a), 0.0))
    for i in range(n):
        j = (i + 1) % n
        faces.append((2 * i, 2 * i + 1, 2 * j + 1, 2 * j))
    lines = ["xof 0303txt 0032", "// A flat ring for effect_hane, drawn by make_effect_textures.py.",
             "Frame Ring {", " FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }",
             " Mesh RingMesh {", f"  {len(vertices)};"]
    lines += [f"  {x:.6f};{y:.6f};{z:.6f};" + ("," if k < len(vertices) - 1 else ";")
              for k, (x, y, z) in enumerate(vertices)]
    lines.append(f"  {len(faces)};")
    lines += [f"  4;{a},{b},{c},{d};" + ("," if k < len(faces) - 1 else ";")
              for k, (a, b, c, d) in enumerate(faces)]
    lines += [" }", "}", ""]
    with open(os.path.join(folder, "ring.x"), "w") as f:
        f.write("\n".join(lines))


def main():
    tex_pictures()
    bat_sheet()
    ring_mesh()


if __name__ == "__main__":
    main()
