#!/usr/bin/env python3
"""Draws the sample game's pictures into game/data/image: a "diff.csv" composite (a base and a
face pasted into it), a room picture with a WebP sibling of another colour, a cursor with two
entries and an animated cursor of two frames; into game/data/screen the state pictures of the
message window's buttons and of the widget sample (list cursors, scroll-bar sliders); into
game/data/picture the transition masks "center1" (the centre changes first) and "center2" (the
edges first) and the wipe edge "edge" that rides on the stripes of a stripe wipe; and into
game/art the 4096 x 4096 map that the build cuts into a deep-zoom pyramid (varnetool dzi make);
into game/data/screen/messageframe the bulletin board's post frame (--board draws only that);
and into game/data/picture/bg and event the pictures of the scene with layers (two backgrounds
of one colour each, for their cross-fade to be measured, a clear room "bg_room" that shows
nothing, the garden "bg_garden" that the story walks into, the plain black ground of every
return to the title "black", and a sun with a soft edge); the characters, their faces, word-balloon frames and
emotion icon (chara_pictures); into game/data/screen/ChapterTitle/sample the eight pictures of
the garden chapter's title and its layout.csv; into game/data/screen/config the backlog's row
separator and quick-jump buttons, and into game/system/dummycg the picture of the dummy-CG
table. Run it from anywhere (--widgets draws only the screens' pictures, --scene only the
scene's, --chara only the characters', --title only the chapter title's, --adv only the ADV
commands', --gallery only the galleries' (make_gallery.py)); the files are committed.

PNGs are written with zlib, cursors byte by byte, the WebP through libwebp's encoder (the
libwebp7 package)."""
import ctypes
import math
import os
import struct
import subprocess
import sys
import zlib

import make_gallery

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


def garden_row(y):
    """The garden the story walks into ("garden", the picture bg_garden): a sky that lightens
    towards the horizon, a lawn, and a bed of flowers in three colours along it."""
    if y < 300:
        t = y / 300.0
        return bytes((int(90 + 110 * t), int(150 + 80 * t), int(230 + 20 * t))) * 800
    row = bytearray(bytes((70 - (y - 300) // 8, 150 - (y - 300) // 5, 60)) * 800)
    if 320 <= y < 360:
        for k in range(20):
            cx = 20 + 40 * k
            colour = ((230, 80, 120), (250, 210, 60), (240, 240, 250))[k % 3]
            r = 14 - abs(y - 340) * 14 // 20
            for x in range(max(0, cx - r), min(800, cx + r)):
                row[3 * x:3 * x + 3] = bytes(colour)
    return bytes(row)


def scene_pictures():
    bg = os.path.join(PICTURE, "bg")
    event = os.path.join(PICTURE, "event")
    for d in (bg, event):
        os.makedirs(d, exist_ok=True)
    png(os.path.join(bg, "dawn.png"), 800, 600, lambda x, y: SCENE_DAWN + (255,), alpha=False)
    png(os.path.join(bg, "noon.png"), 800, 600, lambda x, y: SCENE_NOON + (255,), alpha=False)
    png(os.path.join(bg, "bg_room.png"), 800, 600, lambda x, y: (0, 0, 0, 0))
    png(os.path.join(event, "sun.png"), 96, 96, sun_pixel)
    png_rows(os.path.join(bg, "bg_garden.png"), 800, 600, garden_row)
    # The ground every return to the title lays under the title: plain black.
    png_rows(os.path.join(bg, "black.png"), 800, 600, lambda y: bytes(3 * 800))


# The save and load screen (file\file.svg, 1280 x 720): the slot frames of each mode and route
# (510 x 153; load frames bluish, save frames reddish, lighter with the route), the cursor and
# hover frames, the "new" badge, the mode banners and the buttons' states.
FILE_MODES = {"load": (0x30, 0x60, 0xB0), "save": (0xB0, 0x40, 0x40)}


def words(path, text, size, colour="#FFFFFF"):
    """Writes text in the middle of the PNG at path with ImageMagick and the IPA Gothic face
    (fonts-ipafont): the pictures' own words."""
    face = next((f for f in ("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                             "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf") if os.path.exists(f)), None)
    convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
    subprocess.run([convert, path, "-font", face, "-pointsize", str(size), "-fill", colour, "-gravity", "center",
                    "-annotate", "+0+0", text, "-define", "png:exclude-chunks=date,time", "PNG32:" + path], check=True)


def file_pictures():
    folder = os.path.join(SCREEN, "file")
    os.makedirs(folder, exist_ok=True)
    for mode, (r, g, b) in FILE_MODES.items():
        for route in range(5):
            fill = (min(r + 24 * route, 255), min(g + 24 * route, 255), min(b + 24 * route, 255))
            png(os.path.join(folder, "frame_%s_%d.png" % (mode, route)), 510, 153,
                framed(fill, (0xF0, 0xF0, 0xF0), 3)(510, 153))
        banner = os.path.join(folder, "%s_text.png" % mode)
        png(banner, 300, 48, framed((r, g, b), (0xFF, 0xFF, 0xFF), 2)(300, 48))
        words(banner, {"load": "ロード", "save": "セーブ"}[mode], 28)
    png(os.path.join(folder, "cursor.png"), 510, 153, framed((0xF0, 0xC0, 0x20), (0xF0, 0xC0, 0x20), 6, 0)(510, 153))
    png(os.path.join(folder, "hit.png"), 510, 153, framed((0xFF, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF), 3, 40)(510, 153))
    png(os.path.join(folder, "new.png"), 64, 28, framed((0xFF, 0xE0, 0x30), (0xC0, 0x20, 0x20), 3)(64, 28))
    words(os.path.join(folder, "new.png"), "NEW", 16, "#C02020")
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


# The wiki (wiki\wiki.svg, 1280 x 720): the section and close buttons (140 x 40), the scroll
# bar's slider, three pictures of the page and the page itself, "wiki.txt" in CP932 with every
# construct of the notation and the seven anchors the section buttons jump to.
WIKI_SECTIONS = [("ac", "人物"), ("sa", "場所"), ("sg", "用語"), ("br", "道具"),
                 ("ss", "季節"), ("bf", "食べ物"), ("aw", "その他")]


def wiki_pictures():
    wiki = os.path.join(SCREEN, "wiki")
    images = os.path.join(wiki, "images")
    os.makedirs(images, exist_ok=True)
    for name, picture in BUTTON_STATES.items():
        png(os.path.join(wiki, name + ".png"), 140, 40, picture(140, 40))
    for name, picture in SLIDERS.items():
        png(os.path.join(wiki, name + "_v.png"), 16, 40, picture(16, 40))
    png(os.path.join(images, "lamp.png"), 64, 64, lambda x, y: (250, 200, 60, 255) if math.hypot(x - 31.5, y - 31.5) < 28 else (40, 30, 20, 255))
    png(os.path.join(images, "leaf.png"), 80, 40, lambda x, y: (60, 170, 80, 255))
    png(os.path.join(images, "stone.png"), 48, 48, lambda x, y: (130, 130, 140, 255))
    lines = ["p(#ac). " + WIKI_SECTIONS[0][1], "|_{background:#335}.名前|_{background:#335}.説明|",
             "|{width:160px}.ミナ|庭に住む少女。<br>朝が好き。|", "|{width:160px}.ソラ|旅の途中の青年。|", ""]
    lines += ["p(#sa). " + WIKI_SECTIONS[1][1], "|/2{background:#243}.庭|!lamp.png! ランプの下|", "|!{width:40}.leaf.png! 葉|", ""]
    lines += ["p(#sg). " + WIKI_SECTIONS[2][1], "|\\2{border:0}.用語は二列にまたがる|", "|左|右|", ""]
    for key, title in WIKI_SECTIONS[3:]:
        lines += ["p(#%s). %s" % (key, title), "この節の説明が ここに 入ります。", "|{background:#f80}.!stone.png!|説明|", ""]
    lines += ["p. おわり<br/>"]
    with open(os.path.join(wiki, "wiki.txt"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp932"))


# The additional stories' launcher (as\main.svg): a story picture for each story
# type (as\story\01.png..14.png, 44 x 33) and a banner for each character (Chara_01..12, 80 x 33).
def launcher_pictures():
    launcher = os.path.join(SCREEN, "as")
    story = os.path.join(launcher, "story")
    banner = os.path.join(launcher, "banner")
    for d in (story, banner):
        os.makedirs(d, exist_ok=True)
    for n in range(1, 15):
        c = (40 + 15 * n, 200 - 10 * n, 120)
        png(os.path.join(story, "%02d.png" % n), 44, 33, lambda x, y, c=c: c + (255,))
    title = os.path.join(SCREEN, "title")
    os.makedirs(title, exist_ok=True)
    for name, picture in BUTTON_STATES.items():
        png(os.path.join(title, name + ".png"), 224, 40, picture(224, 40))
    for n in range(1, 13):
        c = (200 - 12 * n, 80 + 10 * n, 60 + 12 * n)
        png(os.path.join(banner, "Chara_%02d.png" % n), 80, 33, lambda x, y, c=c: c + (255,))

# The characters on stage: hanako and taro in data\picture\chara\NAME\day\, flat figures of
# one colour each (a head over a body, transparent around them) per expression, with their
# "_f" faces (the head alone on a pale ground); the word-balloon frames wordballoon\wb01l and
# wb01r (the tail towards the speaker), the emotion icon emotion\sweat (a drop that bobs) and
# hanako's balloon art (wbchar\hanako\mini).
CHARA_COLOURS = {("hanako", "smile"): (230, 110, 150), ("hanako", "laugh"): (250, 180, 40),
                 ("taro", "normal"): (40, 140, 110)}
CHARA_W, CHARA_H = 200, 440


def figure_pixel(colour):
    def pixel(x, y):
        head = math.hypot(x - 99.5, y - 70.5) <= 66
        body = 40 <= x < 160 and 150 <= y < CHARA_H
        return colour + (255,) if head or body else (0, 0, 0, 0)
    return pixel


def face_of(colour):
    def pixel(x, y):
        if math.hypot(x - 31.5, y - 50.5) <= 6 or math.hypot(x - 87.5, y - 50.5) <= 6:
            return (30, 30, 30, 255)
        if math.hypot(x - 59.5, y - 59.5) <= 54:
            return colour + (255,)
        return (240, 236, 220, 255)
    return pixel


def disc_cover(x, y, cx, cy, r):
    """How much of pixel (x, y) a disc covers: a one-pixel soft edge."""
    return max(0.0, min(1.0, r - math.hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5))


def mini_face_pixel(x, y):
    # Hanako's balloon art, 56 x 56: a round pink face with two round eyes, transparent around.
    eyes = max(disc_cover(x, y, 19, 24, 4), disc_cover(x, y, 37, 24, 4))
    if eyes > 0:
        return (30, 30, 30, 255)
    return (230, 110, 150, int(round(255 * disc_cover(x, y, 28, 28, 26))))


def sweat_pixel(x, y):
    # The sweat drop, 24 x 40: a round bottom under a point, transparent around.
    cover = disc_cover(x, y, 12, 28, 11)
    if y + 0.5 < 28:
        half = 11 * (y + 0.5 - 2) / 26  # the point widens from y = 2 down to the disc
        cover = max(cover, max(0.0, min(1.0, half - abs(x + 0.5 - 12) + 0.5)))
    return (64, 160, 255, int(round(255 * cover)))


def balloon_svg(tail_left):
    # 320 x 180: the body and its tail down towards the speaker, drawn as unnamed paths (the
    # frame renderer fills paths; named elements lay the frame out and are not drawn): "message"
    # grows with the text, "center" is the tail's tip (the balloon's anchor), "fixed" keeps the
    # tail's size, "face" is the art's box.
    tip = 40 if tail_left else 280
    root = 30 if tail_left else 250
    return ("<svg width='320' height='180'>\n"
            "  <path d='M 22 4 L 298 4 L 316 22 L 316 118 L 298 136 L 22 136 L 4 118 L 4 22 Z'"
            " fill='#fffdf4' stroke='#303848' stroke-width='4'/>\n"
            "  <path d='M %d 132 L %d 176 L %d 132 Z' fill='#fffdf4' stroke='#303848' stroke-width='4'/>\n"
            "  <rect id='fixed' x='%d' y='137' width='44' height='42'/>\n"
            "  <rect id='message' x='84' y='22' width='212' height='96'/>\n"
            "  <rect id='face' x='18' y='38' width='56' height='56'/>\n"
            "  <rect id='center' x='%d' y='174' width='4' height='4'/>\n"
            "</svg>\n") % (root, tip, root + 40, root - 2, tip - 2)


def chara_pictures():
    for (name, expression), colour in CHARA_COLOURS.items():
        folder = os.path.join(PICTURE, "chara", name, "day")
        os.makedirs(folder, exist_ok=True)
        png(os.path.join(folder, expression + ".png"), CHARA_W, CHARA_H, figure_pixel(colour))
        png(os.path.join(folder, expression + "_f.png"), 120, 120, face_of(colour))
    balloons = os.path.join(SCREEN, "wordballoon")
    emotion = os.path.join(SCREEN, "emotion")
    art = os.path.join(PICTURE, "wbchar", "hanako")
    for d in (balloons, emotion, art):
        os.makedirs(d, exist_ok=True)
    for side, left in (("l", False), ("r", True)):  # "r": the balloon right of its speaker, the tail left
        with open(os.path.join(balloons, "wb01%s.svg" % side), "w") as f:
            f.write(balloon_svg(left))
    # Round shapes are pictures: a document layer draws a rect as its plain box (rx is not read)
    # and a circle as a white square.
    png(os.path.join(emotion, "sweat.png"), 24, 40, sweat_pixel)
    with open(os.path.join(emotion, "sweat.svg"), "w") as f:
        f.write("<svg width='40' height='60'>\n"
                "  <image x='8' y='6' width='24' height='40' xlink:href='sweat.png'>\n"
                "    <animate attributeName='y' values='6;12;6' dur='1s' repeatCount='indefinite'/>\n"
                "  </image>\n"
                "</svg>\n")
    chara_documents()
    png(os.path.join(art, "mini.png"), 56, 56, mini_face_pixel)
    with open(os.path.join(art, "mini.svg"), "w") as f:
        f.write("<svg width='56' height='56'>\n"
                "  <image x='0' y='0' width='56' height='56' xlink:href='mini.png'/>\n"
                "</svg>\n")


def chara_documents():
    """Taro's dress "day" has a document of its own (data\\picture\\chara\\taro\\day.svg), which his
    layer shows in place of his pictures: his figure, then a white collar, a yellow tie and two
    eyes drawn over it as shapes. A face item of that dress would show the document too, the
    whole figure: his face in the message window comes from the dress "face", which has none
    (data\\picture\\chara\\taro\\face\\normal_f.png, the head alone as the other "_f" faces)."""
    face = os.path.join(PICTURE, "chara", "taro", "face")
    os.makedirs(face, exist_ok=True)
    png(os.path.join(face, "normal_f.png"), 120, 120, face_of(CHARA_COLOURS[("taro", "normal")]))
    with open(os.path.join(PICTURE, "chara", "taro", "day.svg"), "w") as f:
        f.write("<svg width='%d' height='%d'>\n"
                "  <image x='0' y='0' width='%d' height='%d' xlink:href='day/normal.png'/>\n"
                "  <rect x='64' y='150' width='72' height='14' fill='#f4f8f6'/>\n"
                "  <rect x='88' y='164' width='24' height='14' fill='#f0c020'/>\n"
                "  <rect x='92' y='178' width='16' height='110' fill='#f0c020'/>\n"
                "  <rect x='70' y='56' width='10' height='16' fill='#1e1e1e'/>\n"
                "  <rect x='119' y='56' width='10' height='16' fill='#1e1e1e'/>\n"
                "</svg>\n" % (CHARA_W, CHARA_H, CHARA_W, CHARA_H))


def board_pictures():
    """The bulletin board's post frame (data/screen/messageframe/bbs_comment.png): a light card
    with a dark border, drawn as a nine-patch around each post."""
    frame = os.path.join(SCREEN, "messageframe")
    os.makedirs(frame, exist_ok=True)
    png(os.path.join(frame, "bbs_comment.png"), 96, 96, framed((0xF4, 0xF0, 0xE0), (0x40, 0x50, 0x70), 3)(96, 96))



# The chapter title "sample" (effect_chaptertitle), laid out on an 800 x 600 design: a dark band
# (0), a line that opens over it (1, which inverts what is under it), the small and the large title (2, 5), two bars that slide in (3, 6) and
# two flashes (4, 7). Letters in a 5 x 7 dot font.
TITLE_FONT = {
    "A": ".###.#...##...#######...##...##...#", "C": ".#####....#....#....#....#.....####",
    "D": "####.#...##...##...##...##...#####.", "E": "######....#....####.#....#....#####",
    "G": ".#####....#....#..###...##...#.###.", "H": "#...##...##...#######...##...##...#",
    "N": "#...###..##.#.##..###...##...##...#", "P": "####.#...##...#####.#....#....#....",
    "R": "####.#...##...#####.#.#..#..#.#...#", "T": "#####..#....#....#....#....#....#..",
    "2": ".###.#...#....#...#...#...#...#####", " ": "." * 35,
}


def title_text(text, dot, colour):
    """A picture function of the text in the dot font, each dot dot x dot pixels, one dot apart."""
    def at(x, y):
        i, col, row = x // (6 * dot), (x // dot) % 6, y // dot
        if i >= len(text) or col == 5 or row >= 7:
            return (0, 0, 0, 0)
        return colour + (255,) if TITLE_FONT[text[i]][row * 5 + col] == "#" else (0, 0, 0, 0)
    return at


def title_band(w, h, colour, alpha):
    """A band whose alpha fades in over its top and bottom sixth."""
    def at(x, y):
        edge = min(y + 0.5, h - y - 0.5) / (h / 6)
        return colour + (clamp_byte(alpha * min(1.0, edge)),)
    return at


def clamp_byte(v):
    return max(0, min(255, int(v)))


def title_glow(w, h, colour):
    def at(x, y):
        d = math.hypot((x + 0.5 - w / 2) / (w / 2), (y + 0.5 - h / 2) / (h / 2))
        return colour + (clamp_byte(255 * max(0.0, 1 - d) ** 0.7),)
    return at


def chapter_title_pictures():
    folder = os.path.join(SCREEN, "ChapterTitle", "sample")
    os.makedirs(folder, exist_ok=True)
    pictures = [  # x, y, width, height, file, picture function
        (0, 210, 800, 180, "band.png", title_band(800, 180, (20, 30, 60), 210)),
        (0, 264, 800, 4, "line.png", lambda x, y: (255, 255, 255, 255)),
        (292, 228, 216, 28, "chapter.png", title_text("CHAPTER 2", 4, (240, 210, 120))),
        (200, 222, 400, 6, "bar_top.png", lambda x, y: (120, 160, 255, 255)),
        (200, 250, 400, 100, "flash_wide.png", title_glow(400, 100, (255, 255, 255))),
        (160, 276, 480, 56, "garden.png", title_text("THE GARDEN", 8, (255, 255, 255))),
        (200, 372, 400, 6, "bar_bottom.png", lambda x, y: (120, 160, 255, 255)),
        (240, 270, 320, 60, "flash_small.png", title_glow(320, 60, (255, 200, 230))),
    ]
    rows = []
    for i, (x, y, w, h, name, pixel) in enumerate(pictures):
        png(os.path.join(folder, name), w, h, pixel)
        rows.append("%d,%s,%d,%d,%d,%d,%s" % (i, name.split(".")[0], x, y, w, h, name))
    with open(os.path.join(folder, "layout.csv"), "w", newline="\r\n") as f:
        f.write("\n".join(rows) + "\n")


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
    if "--wiki" in sys.argv[1:]:
        wiki_pictures()
        launcher_pictures()
        return
    if "--chara" in sys.argv[1:]:
        chara_pictures()
        return
    if "--title" in sys.argv[1:]:
        chapter_title_pictures()
        return
    if "--scene" in sys.argv[1:]:
        scene_pictures()
        return
    if "--board" in sys.argv[1:]:
        board_pictures()
        return
    if "--adv" in sys.argv[1:]:
        adv_pictures()
        return
    if "--gallery" in sys.argv[1:]:
        make_gallery.gallery_pictures(png)
        make_gallery.event_pictures(png_rows)
        return
    board_pictures()
    widget_pictures()
    file_pictures()
    route_story_pictures()
    wiki_pictures()
    launcher_pictures()
    adv_pictures()
    make_gallery.gallery_pictures(png)
    make_gallery.event_pictures(png_rows)
    if "--widgets" in sys.argv[1:]:
        return
    scene_pictures()
    chara_pictures()
    chapter_title_pictures()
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
