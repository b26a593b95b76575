#!/usr/bin/env python3
"""Draws the sample game's pictures into game/data/image: a "diff.csv" composite (a base and a
face pasted into it), a room picture with a WebP sibling of another colour, a cursor with two
entries and an animated cursor of two frames; into game/data/screen the state pictures of the
message window's buttons and of the widget sample (list cursors, scroll-bar sliders); into
game/data/picture the transition masks "center1" (the centre changes first) and "center2" (the
edges first) and the wipe edge "edge" that rides on the stripes of a stripe wipe; and into
game/art the 4096 x 4096 map that the build cuts into a deep-zoom pyramid (varnetool dzi make);
and into game/data/picture/bg and event the pictures of the scene with layers (two backgrounds
of one colour each, for their cross-fade to be measured, a clear room "bg_room" that shows
nothing, and a sun with a soft edge); into game/data/screen/config the backlog's row separator and quick-jump buttons, and into
game/system/dummycg the picture of the dummy-CG table. Run it from anywhere (--widgets draws
only the screens' pictures, --scene only the scene's, --adv only the ADV commands'); the files
are committed.

PNGs are written with zlib, cursors byte by byte, the WebP through libwebp's encoder (the
libwebp7 package)."""
import ctypes
import math
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "image")
SCREEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "screen")
ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "art")
PICTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "picture")


def png(path, width, height, pixel, alpha=True):
    """Writes an 8-bit RGBA (or RGB) PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            r, g, b, a = pixel(x, y)
            rows += bytes((r, g, b, a) if alpha else (r, g, b))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def png_rows(path, width, height, row):
    """Writes an 8-bit RGB PNG whose rows come whole from row(y) (3 x width bytes): fast enough
    for large pictures made of runs."""
    raw = bytearray()
    previous = bytes(3 * width)
    for y in range(height):
        current = row(y)
        if current == previous:
            raw.append(2)  # filter "up": a row like the one above is all zeros
            raw += bytes(3 * width)
        else:
            raw.append(0)
            raw += current
        previous = current

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


MAP_SIZE = 4096
MAP_CELL = 256  # one tile of level 0


def map_row(y):
    """The map: 16 x 16 cells of their own colour framed in white, with a dark line every 64
    pixels that only the finer levels show sharply."""
    j = y // MAP_CELL
    if y % MAP_CELL < 4:
        return b"\xff\xff\xff" * MAP_SIZE
    row = bytearray()
    for i in range(MAP_SIZE // MAP_CELL):
        colour = bytes((40 + 13 * i, 40 + 13 * j, 200 - 6 * (i + j)))
        dark = bytes(c // 2 for c in colour)
        if y % 64 < 2:
            row += b"\xff\xff\xff" * 4 + dark * (MAP_CELL - 4)
            continue
        row += b"\xff\xff\xff" * 4
        for k in range(4):
            row += (dark * 2 if k else b"") + colour * (64 - (2 if k else 4))
    return bytes(row)


def base_pixel(x, y):
    # Four quadrants of flat colour with a white frame: easy to probe.
    if x < 8 or y < 8 or x >= 792 or y >= 592:
        return (255, 255, 255, 255)
    colours = [(40, 60, 140), (60, 140, 40), (140, 40, 60), (23, 128, 240)]
    return colours[(1 if x >= 400 else 0) + (2 if y >= 300 else 0)] + (255,)


def face_pixel(x, y):
    # A 200 x 200 face: an orange disc on a pale ground, opaque throughout (a composite pastes
    # its parts whole, alpha included).
    d = math.hypot(x - 99.5, y - 99.5)
    return (250, 160, 30, 255) if d < 90 else (230, 210, 190, 255)


def room_pixel(colour):
    return lambda x, y: colour + (255,)


MASK_W, MASK_H = 320, 180  # stretched over the screen when drawn


def centre_mask(inverted):
    """A transition mask by the distance from the centre: white at the centre and black at the
    corners (a point changes earlier where the mask is brighter), or the reverse."""
    half = math.hypot(MASK_W / 2, MASK_H / 2)

    def pixel(x, y):
        d = math.hypot(x + 0.5 - MASK_W / 2, y + 0.5 - MASK_H / 2) / half
        g = max(0, min(255, round(255 * (d if inverted else 1 - d))))
        return (g, g, g, 255)
    return pixel


def edge_pixel(x, y):
    # A 24 x 48 feather: white, opaque along the middle and fading to the sides.
    a = max(0, 255 - round(abs(x - 11.5) * 22))
    return (255, 255, 255, a)


def webp(path, width, height, pixel):
    lib = ctypes.CDLL("libwebp.so.7")
    lib.WebPEncodeLosslessRGBA.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8))]
    lib.WebPEncodeLosslessRGBA.restype = ctypes.c_size_t
    rgba = bytes(v for y in range(height) for x in range(width) for v in pixel(x, y))
    out = ctypes.POINTER(ctypes.c_uint8)()
    size = lib.WebPEncodeLosslessRGBA(rgba, width, height, width * 4, ctypes.byref(out))
    data = ctypes.string_at(out, size)
    lib.WebPFree(out)
    with open(path, "wb") as f:
        f.write(data)


def cursor_entry_32(size, colour):
    """A 32-bit cursor image: info header (height doubled for the mask), rows bottom-up, mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            inside = x <= y  # a triangle pointing up-left
            rows += bytes((colour[2], colour[1], colour[0], 255 if inside else 0))
    mask = bytes(((size + 31) // 32) * 4 * size)
    return header + bytes(rows) + mask


def cursor_entry_4(size):
    """A 4-bit cursor image with a 16-colour palette and an AND mask (transparent outside)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = bytearray()
    for i in range(16):
        palette += bytes((i * 16, 255 - i * 16, 128, 0))
    stride = ((4 * size + 31) // 32) * 4
    mask_stride = ((size + 31) // 32) * 4
    colour = bytearray()
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        row = bytearray(stride)
        mrow = bytearray(mask_stride)
        for x in range(size):
            index = (x + y) % 16
            row[x // 2] |= index << (0 if x % 2 else 4)
            if x > y:
                mrow[x // 8] |= 0x80 >> (x % 8)
        colour += row
        mask += mrow
    return header + bytes(palette) + bytes(colour) + bytes(mask)


def cursor_file(entries):
    """entries: (width, height, image bytes); type 2 with hot spot (0, 0)."""
    out = struct.pack("<HHH", 0, 2, len(entries))
    offset = 6 + 16 * len(entries)
    for w, h, data in entries:
        out += struct.pack("<BBBBHHII", w, h, 0, 0, 0, 0, len(data), offset)
        offset += len(data)
    for _, _, data in entries:
        out += data
    return out


def riff_chunk(kind, data):
    return kind + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def framed(fill, border, width=1, inner_alpha=255):
    """A picture function: a flat fill inside a border of the given width."""
    def pixel(w, h):
        def at(x, y):
            edge = x < width or y < width or x >= w - width or y >= h - width
            return border + (255,) if edge else fill + (inner_alpha,)
        return at
    return pixel


# The message window's buttons (40 x 16, drawn smaller for the narrow ones): off, pointer over,
# on (a check button that is set) and on with the pointer over.
BUTTON_STATES = {
    "btn_off": framed((0x50, 0x70, 0xA0), (0xC8, 0xD8, 0xF0)),
    "btn_over": framed((0xE0, 0xB0, 0x40), (0xFF, 0xFF, 0xFF)),
    "btn_on": framed((0x40, 0xA0, 0x60), (0xC8, 0xF0, 0xD0)),
    "btn_onover": framed((0x80, 0xE0, 0x90), (0xFF, 0xFF, 0xFF)),
}

# The widget sample: frames for the list's cursor, focus and hover (200 x 40, open inside), and
# the scroll bars' sliders in their three states.
LIST_FRAMES = {
    "list_cursor": framed((0xF0, 0xB0, 0x20), (0xF0, 0xB0, 0x20), 4, 0),
    "list_focus": framed((0x20, 0xD0, 0xF0), (0x20, 0xD0, 0xF0), 4, 0),
    "list_over": framed((0xFF, 0xFF, 0xFF), (0xE0, 0xE0, 0xE0), 2, 48),
}
SLIDERS = {
    "slider_normal": framed((0x90, 0x90, 0xA0), (0xD0, 0xD0, 0xE0)),
    "slider_over": framed((0xF0, 0xB0, 0x20), (0xFF, 0xFF, 0xFF)),
    "slider_focus": framed((0x20, 0xD0, 0xF0), (0xFF, 0xFF, 0xFF)),
}


def arrow(up):
    """The text edit's scroll-bar arrow (16 x 16): a light triangle on a dark square."""
    def at(x, y):
        row = y - 4 if up else 11 - y
        inside = 0 <= row <= 7 and abs(x * 2 + 1 - 16) <= row * 2 + 1
        return (0xE8, 0xEE, 0xF8, 255) if inside else (0x40, 0x48, 0x58, 255)
    return at


def edit_bar_pictures():
    """The text edit's scroll bar under data/screen/common: arrows and the thumb (16 x 30, its
    two-pixel border kept when stretched)."""
    common = os.path.join(SCREEN, "common")
    os.makedirs(common, exist_ok=True)
    png(os.path.join(common, "up.png"), 16, 16, arrow(True))
    png(os.path.join(common, "down.png"), 16, 16, arrow(False))
    png(os.path.join(common, "scrollbar.png"), 16, 30, framed((0x80, 0x98, 0xC0), (0xE0, 0xE8, 0xF8), 2)(16, 30))


def widget_pictures():
    frame = os.path.join(SCREEN, "messageframe")
    sample = os.path.join(SCREEN, "sample")
    for d in (frame, sample):
        os.makedirs(d, exist_ok=True)
    for name, picture in BUTTON_STATES.items():
        png(os.path.join(frame, name + ".png"), 40, 16, picture(40, 16))
    for name, picture in LIST_FRAMES.items():
        png(os.path.join(sample, name + ".png"), 200, 40, picture(200, 40))
    for name, picture in SLIDERS.items():
        png(os.path.join(sample, name + "_v.png"), 16, 40, picture(16, 40))
        png(os.path.join(sample, name + "_h.png"), 40, 16, picture(40, 16))
    edit_bar_pictures()


SCENE_DAWN = (200, 80, 60)
SCENE_NOON = (60, 120, 220)


def sun_pixel(x, y):
    d = math.hypot(x - 47.5, y - 47.5)
    a = max(0.0, min(1.0, 46.0 - d))
    return (255, 220, 60, int(round(255 * a)))


def scene_pictures():
    bg = os.path.join(PICTURE, "bg")
    event = os.path.join(PICTURE, "event")
    for d in (bg, event):
        os.makedirs(d, exist_ok=True)
    png(os.path.join(bg, "dawn.png"), 800, 600, lambda x, y: SCENE_DAWN + (255,), alpha=False)
    png(os.path.join(bg, "noon.png"), 800, 600, lambda x, y: SCENE_NOON + (255,), alpha=False)
    png(os.path.join(bg, "bg_room.png"), 800, 600, lambda x, y: (0, 0, 0, 0))
    png(os.path.join(event, "sun.png"), 96, 96, sun_pixel)


# The save and load screen (file\file.svg, 1280 x 720): the slot frames of each mode and route
# (510 x 153; load frames bluish, save frames reddish, lighter with the route), the cursor and
# hover frames, the "new" badge, the mode banners and the buttons' states.
FILE_MODES = {"load": (0x30, 0x60, 0xB0), "save": (0xB0, 0x40, 0x40)}


def file_pictures():
    folder = os.path.join(SCREEN, "file")
    os.makedirs(folder, exist_ok=True)
    for mode, (r, g, b) in FILE_MODES.items():
        for route in range(5):
            fill = (min(r + 24 * route, 255), min(g + 24 * route, 255), min(b + 24 * route, 255))
            png(os.path.join(folder, "frame_%s_%d.png" % (mode, route)), 510, 153,
                framed(fill, (0xF0, 0xF0, 0xF0), 3)(510, 153))
        png(os.path.join(folder, "%s_text.png" % mode), 300, 48, framed((r, g, b), (0xFF, 0xFF, 0xFF), 2)(300, 48))
    png(os.path.join(folder, "cursor.png"), 510, 153, framed((0xF0, 0xC0, 0x20), (0xF0, 0xC0, 0x20), 6, 0)(510, 153))
    png(os.path.join(folder, "hit.png"), 510, 153, framed((0xFF, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF), 3, 40)(510, 153))
    png(os.path.join(folder, "new.png"), 64, 28, framed((0xFF, 0xE0, 0x30), (0xC0, 0x20, 0x20), 3)(64, 28))
    for name, picture in BUTTON_STATES.items():
        png(os.path.join(folder, name + ".png"), 56, 36, picture(56, 36))


# The route screen's five buttons and the story screen's entries (selection and open pictures).
def route_story_pictures():
    route = os.path.join(SCREEN, "route")
    story = os.path.join(SCREEN, "story")
    for d in (route, story):
        os.makedirs(d, exist_ok=True)
    for name, picture in BUTTON_STATES.items():
        png(os.path.join(route, name + ".png"), 200, 60, picture(200, 60))
        png(os.path.join(story, name + ".png"), 56, 36, picture(56, 36))
    png(os.path.join(story, "entry_select.png"), 400, 80, framed((0xF0, 0xC0, 0x20), (0xF0, 0xC0, 0x20), 5, 0)(400, 80))
    png(os.path.join(story, "entry_open.png"), 400, 80, framed((0x40, 0x90, 0x60), (0xE0, 0xF0, 0xE0), 3)(400, 80))
    png(os.path.join(story, "entry_locked.png"), 400, 80, framed((0x50, 0x50, 0x58), (0x90, 0x90, 0x98), 3)(400, 80))


# The ADV commands' pictures: the backlog's row separator and quick-jump buttons (normal and
# under the pointer), and the one picture of the dummy-CG table (".\system\dummycg\").
def adv_pictures():
    config = os.path.join(SCREEN, "config")
    dummy = os.path.join(os.path.dirname(os.path.abspath(__file__)), "system", "dummycg")
    for d in (config, dummy):
        os.makedirs(d, exist_ok=True)
    png(os.path.join(config, "line.png"), 1256, 23,
        lambda x, y: (0x90, 0xB0, 0xE0, 255 if 10 <= y <= 12 else 0))
    png(os.path.join(config, "qjump_n.png"), 48, 24, framed((0x30, 0x60, 0xA0), (0xE0, 0xE0, 0xF0), 2)(48, 24))
    png(os.path.join(config, "qjump_o.png"), 48, 24, framed((0xF0, 0xC0, 0x20), (0xFF, 0xFF, 0xFF), 2)(48, 24))
    png(os.path.join(dummy, "sketch.png"), 640, 360, lambda x, y: (0xC0, 0xC0, 0xC8, 255), alpha=False)


def main():
    if "--scene" in sys.argv[1:]:
        scene_pictures()
        return
    if "--adv" in sys.argv[1:]:
        adv_pictures()
        return
    widget_pictures()
    file_pictures()
    route_story_pictures()
    adv_pictures()
    if "--widgets" in sys.argv[1:]:
        return
    scene_pictures()
    face = os.path.join(OUT, "face")
    cursor = os.path.join(OUT, "cursor")
    for d in (face, cursor):
        os.makedirs(d, exist_ok=True)
    png(os.path.join(face, "base.png"), 800, 600, base_pixel, alpha=False)
    png(os.path.join(face, "face01.png"), 200, 200, face_pixel)
    with open(os.path.join(face, "diff.csv"), "w", newline="\r\n") as f:
        f.write("800,600\nbase.png,0,0\nface01.png,120,40\n")
    png(os.path.join(OUT, "room.png"), 64, 48, room_pixel((200, 40, 40)), alpha=False)
    webp(os.path.join(OUT, "room.webp"), 64, 48, room_pixel((40, 40, 200)))
    with open(os.path.join(cursor, "arrow.cur"), "wb") as f:
        f.write(cursor_file([(16, 16, cursor_entry_4(16)), (32, 32, cursor_entry_32(32, (255, 255, 0)))]))
    frames = b"".join(riff_chunk(b"icon", cursor_file([(16, 16, cursor_entry_32(16, c))]))
                      for c in ((255, 0, 0), (0, 0, 255)))
    anih = struct.pack("<IIIIIIIII", 36, 2, 2, 0, 0, 0, 0, 10, 1)
    acon = b"ACON" + riff_chunk(b"anih", anih) + riff_chunk(b"LIST", b"fram" + frames)
    with open(os.path.join(cursor, "wait.ani"), "wb") as f:
        f.write(riff_chunk(b"RIFF", acon))
    mask = os.path.join(PICTURE, "mask")
    wipe = os.path.join(PICTURE, "effect", "wipe")
    for d in (mask, wipe):
        os.makedirs(d, exist_ok=True)
    png(os.path.join(mask, "center1.png"), MASK_W, MASK_H, centre_mask(False), alpha=False)
    png(os.path.join(mask, "center2.png"), MASK_W, MASK_H, centre_mask(True), alpha=False)
    png(os.path.join(wipe, "edge.png"), 24, 48, edge_pixel)
    os.makedirs(ART, exist_ok=True)
    png_rows(os.path.join(ART, "map.png"), MAP_SIZE, MAP_SIZE, map_row)


if __name__ == "__main__":
    main()
