"""The sample game's galleries, drawn for make_images.py (--gallery): the extra screen's page
documents "extra/cg.svg" (the CG, scene and movie pages in the list layout: the item container
"list_base" with its cursor and hover frames, the templates "close", "p_off" and "p_on", the page
dots' row "page_base", the page buttons, numbers and percentage, three character tabs, the SVG
fonts "diff" and "num") and "extra/music.svg" (four tracks: item rectangles "itemNN", buttons
"tNN" and title overlays "title_NN_o", the list's page buttons), the movie player's panel "movieplayer/player.svg", the
page "data/movie/ed.svg" that the movie gallery shows scaled to the screen, their pictures, the
thumbnails under data/picture/event/thumbnl and the tables cg.csv (25 groups of the characters
ch01 to ch03, one with a hole), music.csv (4 tracks in one row) and movie.csv ("op", "ed"); and
(event_pictures) the full 800 x 600 picture of every variation under data/picture/event, which
the CG viewer shows: the group's colour, darker for each later variation, with a light band at
the bottom carrying one mark per variation number."""
import colorsys
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN = os.path.join(HERE, "data", "screen")
EXTRA = os.path.join(HERE, "data", "extra")
THUMBNL = os.path.join(HERE, "data", "picture", "event", "thumbnl")
MOVIE = os.path.join(HERE, "data", "movie")

TW, TH = 197, 111  # a thumbnail, as the list places it
EW, EH = 800, 600  # a full picture, as the CG viewer shows it
EVENT = os.path.join(HERE, "data", "picture", "event")


def group_names():
    """The 25 groups: (character key, variation names); group 5 has a hole after its first."""
    rows = []
    for g in range(25):
        key = "ch%02d" % (g % 3 + 1)
        count = 1 + g % 4
        names = ["ev_%02d%s" % (g + 1, "abcd"[v]) for v in range(count)]
        if g == 5:
            names = ["ev_06a", "", "ev_06c"]
        rows.append((key, names))
    return rows


def colour_of(index, total):
    r, g, b = colorsys.hsv_to_rgb(index / total, 0.55, 0.85)
    return int(r * 255), int(g * 255), int(b * 255)


def thumbnail(colour, mark):
    """A flat picture of the colour with a darker band and `mark` small squares along it."""
    def pixel(x, y):
        if 8 <= y < 24 and any(10 + 14 * k <= x < 20 + 14 * k for k in range(mark)):
            return (255, 255, 255, 255)
        if y >= TH - 20:
            return (colour[0] // 2, colour[1] // 2, colour[2] // 2, 255)
        return (*colour, 255)
    return pixel


def framed(width, height, fill, border, thick=3):
    def pixel(x, y):
        edge = x < thick or y < thick or x >= width - thick or y >= height - thick
        return border if edge else fill
    return pixel


def dot(colour):
    def pixel(x, y):
        d = (x - 11.5) ** 2 + (y - 11.5) ** 2
        return (*colour, 255) if d <= 100 else (0, 0, 0, 0)
    return pixel


# Glyphs as strokes on a 1000-unit em: "diff" has a filled-looking box for seen ("1") and an
# empty box for unseen ("0"); "num" has seven-segment digits.
SEGMENTS = {"0": "abcdef", "1": "bc", "2": "abged", "3": "abgcd", "4": "fgbc", "5": "afgcd", "6": "afgedc",
            "7": "abc", "8": "abcdefg", "9": "abcdfg"}
SEGMENT_PATH = {"a": "M 100 900 L 500 900", "b": "M 500 900 L 500 500", "c": "M 500 500 L 500 100",
                "d": "M 100 100 L 500 100", "e": "M 100 100 L 100 500", "f": "M 100 500 L 100 900",
                "g": "M 100 500 L 500 500"}


def fonts():
    box = "M 100 100 L 800 100 L 800 800 L 100 800 L 100 100"
    filled = box + " " + " ".join("M %d 100 L %d 800" % (x, x) for x in range(200, 800, 100))
    out = ['<font horiz-adv-x="900"><font-face font-family="diff" units-per-em="1000"/>',
           '<glyph unicode="1"><path d="%s" stroke="#ffd040" stroke-width="80"/></glyph>' % filled,
           '<glyph unicode="0"><path d="%s" stroke="#8090a0" stroke-width="80"/></glyph></font>' % box,
           '<font horiz-adv-x="600"><font-face font-family="num" units-per-em="1000"/>']
    for digit, segments in SEGMENTS.items():
        d = " ".join(SEGMENT_PATH[s] for s in segments)
        out.append('<glyph unicode="%s"><path d="%s" stroke="#ffffff" stroke-width="80"/></glyph>' % (digit, d))
    out.append("</font>")
    return "\n    ".join(out)


def button(id_, x, y, w, h, label, check=False):
    # A focused button looks as under the pointer (the pages give their first button the focus).
    on = ' on="#%s_on" on_over="#%s_onover" on_focus="#%s_on" on_focusover="#%s_onover"' % ((id_,) * 4) if check else ""
    lines = ['<image id="%s_off" x="%d" y="%d" width="%d" height="%d" xlink:href="../wiki/btn_off.png"/>' % (id_, x, y, w, h),
             '<image id="%s_over" x="%d" y="%d" width="%d" height="%d" xlink:href="../wiki/btn_over.png" opacity="0"/>'
             % (id_, x, y, w, h)]
    if check:
        lines += ['<image id="%s_on" x="%d" y="%d" width="%d" height="%d" xlink:href="../wiki/btn_on.png" opacity="0"/>'
                  % (id_, x, y, w, h),
                  '<image id="%s_onover" x="%d" y="%d" width="%d" height="%d" xlink:href="../wiki/btn_onover.png" opacity="0"/>'
                  % (id_, x, y, w, h)]
    lines.append('<ui:button id="%s" x="%d" y="%d" width="%d" height="%d" off="#%s_off" off_over="#%s_over" '
                 'off_focus="#%s_over" off_focusover="#%s_over"%s/>' % (id_, x, y, w, h, id_, id_, id_, id_, on))
    # The label in the middle of the button's height, left with a margin; a line keeps room for
    # ruby above its characters, which the middle counts, so the box is raised by a quarter of
    # the font size.
    lines.append('<ui:richtext x="%d" y="%d" width="%d" height="%d" fontsize="18" color="#ffffff" align="left" '
                 'valign="middle">%s</ui:richtext>' % (x + 8, y - 18 // 4, w - 8, h, label))
    return "\n  ".join(lines)


def cg_svg():
    tabs = "\n  ".join(button("chara_%02d_opt" % (n + 1), 560 + 120 * n, 386, 110, 36, "キャラ%d" % (n + 1), True)
                       for n in range(3))
    return """<svg width="944" height="440">
  <!-- The CG, scene and movie pages of the sample's extra screen (each binds its own elements in
       its copy): the list of 5 x 4 thumbnails in list units (1280 a page) scaled into the page,
       the closed-item template "close", the page dots' templates "p_off" and "p_on" in
       "page_base", the page buttons and numbers, the completion and three character tabs. -->
  <defs>
    {fonts}
    <image id="close" width="197" height="111" xlink:href="cg_close.png" m:srcrect="0 0 197 111"/>
    <image id="p_off" x="460" y="392" width="24" height="24" xlink:href="dot_off.png"/>
    <image id="p_on" x="460" y="392" width="24" height="24" xlink:href="dot_on.png"/>
  </defs>
  <g id="page_base"/>
  <g transform="translate(-60 -100) scale(0.72)">
    <g id="list_base"/>
    <image id="cursor" x="121" y="167" width="205" height="119" xlink:href="cg_cursor.png"/>
    <image id="hit" x="125" y="171" width="197" height="111" xlink:href="cg_hit.png"/>
  </g>
  <ui:richtext id="percent" x="820" y="-6" width="110" height="40" fontsize="24" color="#f0e0a0" align="left" valign="top">0%</ui:richtext>
  <ui:richtext id="pagei" x="20" y="370" width="40" height="40" fontsize="20" color="#ffffff" align="left" valign="top">1</ui:richtext>
  <ui:richtext x="50" y="370" width="20" height="40" fontsize="20" color="#ffffff" align="left" valign="top">/</ui:richtext>
  <ui:richtext id="pagen" x="70" y="370" width="40" height="40" fontsize="20" color="#ffffff" align="left" valign="top">1</ui:richtext>
  <g id="pageprev">{prev}</g>
  <g id="pagenext">{next}</g>
  {tabs}
</svg>
""".format(fonts=fonts(), prev=button("pageprev_btn", 120, 386, 90, 36, "前へ"),
           next=button("pagenext_btn", 220, 386, 90, 36, "次へ"), tabs=tabs)


def music_svg(tracks):
    items, titles = [], []
    for i in range(tracks):
        x, y = 60, 60 + 56 * i
        items.append('<rect id="item%02d" x="%d" y="%d" width="360" height="44" fill="#2a3444"/>' % (i + 1, x, y))
        items.append(button("t%02d" % (i + 1), x, y, 360, 44, "トラック %d" % (i + 1), True))
        titles.append('<g id="title_%02d_o"><image x="480" y="%d" width="400" height="60" xlink:href="music_title_%d.png"/>'
                      '<ui:richtext x="496" y="%d" width="384" height="60" fontsize="24" color="#ffffff" align="left" '
                      'valign="middle">トラック %d</ui:richtext></g>' % (i + 1, 300, i + 1, 300 - 24 // 4, i + 1))
    return """<svg width="944" height="440">
  <!-- The music room of the sample: four tracks ("itemNN" the list's rectangles, "tNN" their
       buttons), each with its title overlay "title_NN_o" that rises into view while it plays;
       play, pause, stop, previous and next, the list's own page buttons (without them the page
       would take the frame's paging buttons of the same names), and the volume slider
       "sound_vol". -->
  <g id="page_base">
    {items}
  </g>
  <image id="cursor" x="60" y="60" width="360" height="44" xlink:href="music_cursor.png"/>
  {titles}
  {play}
  {pause}
  {stop}
  {prev}
  {next}
  {pageprev}
  {pagenext}
  <rect x="480" y="250" width="400" height="8" fill="#303848"/>
  <image id="vol_thumb" x="-8" y="-16" width="16" height="32" xlink:href="../wiki/slider_normal_v.png" opacity="0"/>
  <ui:scrollbar id="sound_vol" x="480" y="246" width="400" height="16" align="horizontal" bar="16" min="0" max="100" slider-normal="#vol_thumb"/>
</svg>
""".format(items="\n    ".join(items), titles="\n  ".join(titles),
           play=button("play_chk", 480, 80, 120, 40, "再生", True), pause=button("pause_chk", 610, 80, 120, 40, "一時停止", True),
           stop=button("stop_btn", 740, 80, 120, 40, "停止"), prev=button("prev_btn", 480, 150, 120, 40, "前の曲"),
           next=button("next_btn", 610, 150, 120, 40, "次の曲"),
           pageprev=button("pageprev_btn", 60, 386, 90, 36, "前へ"), pagenext=button("pagenext_btn", 160, 386, 90, 36, "次へ"))


def player_svg():
    return """<svg width="1024" height="576">
  <!-- The movie player's panel, in the logical screen's units the player draws and hit-tests it
       in (1024 wide; its bottom rows fall outside a 16:9 picture, so the panel ends at 576): the
       hit area "hit" along the bottom, the sliding "window" with play, pause, stop and the
       progress slider "sound_vol". -->
  <rect id="hit" x="0" y="480" width="1024" height="96" fill="#000000" opacity="0"/>
  <g id="window">
    <rect x="0" y="496" width="1024" height="80" fill="#101820" opacity="0.85"/>
    {play}
    {pause}
    {stop}
    <rect x="480" y="532" width="500" height="8" fill="#405060"/>
    <image id="progress_thumb" x="-8" y="-16" width="16" height="32" xlink:href="../wiki/slider_normal_v.png" opacity="0"/>
    <ui:scrollbar id="sound_vol" x="480" y="528" width="500" height="16" align="horizontal" bar="16" min="0" max="100" slider-normal="#progress_thumb"/>
  </g>
</svg>
""".format(play=button("play_chk", 40, 516, 120, 40, "再生", True), pause=button("pause_chk", 180, 516, 120, 40, "一時停止", True),
           stop=button("stop_btn", 320, 516, 120, 40, "停止"))


ED_SVG = """<svg width="800" height="450">
  <!-- The sample's ending page for the movie gallery: a page that is not a movie, shown scaled
       to the screen's width. -->
  <rect x="0" y="0" width="800" height="450" fill="#203858"/>
  <rect x="100" y="150" width="600" height="150" fill="#e0b040"/>
  <ui:richtext x="120" y="170" width="560" height="80" fontsize="40" color="#203858" align="left" valign="top">おしまい</ui:richtext>
</svg>
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def gallery_pictures(png):
    extra = os.path.join(SCREEN, "extra")
    os.makedirs(THUMBNL, exist_ok=True)
    rows = group_names()
    for g, (_, names) in enumerate(rows):
        png(os.path.join(THUMBNL, names[0] + ".png"), TW, TH, thumbnail(colour_of(g, len(rows)), 1 + g % 5))
    png(os.path.join(THUMBNL, "thumb_prologue.png"), TW, TH, thumbnail((60, 170, 90), 2))
    png(os.path.join(THUMBNL, "thumb_garden.png"), TW, TH, thumbnail((200, 120, 60), 3))
    png(os.path.join(THUMBNL, "op.png"), TW, TH, thumbnail((200, 60, 160), 4))
    png(os.path.join(THUMBNL, "ed.png"), TW, TH, thumbnail((40, 90, 200), 5))
    png(os.path.join(extra, "cg_close.png"), TW, TH, framed(TW, TH, (48, 52, 60, 255), (90, 96, 110, 255)))
    png(os.path.join(extra, "cg_none.png"), TW, TH, framed(TW, TH, (30, 30, 34, 255), (70, 70, 80, 255)))
    png(os.path.join(extra, "cg_cursor.png"), 205, 119, framed(205, 119, (0, 0, 0, 0), (255, 230, 120, 255), 4))
    png(os.path.join(extra, "cg_hit.png"), TW, TH, framed(TW, TH, (255, 255, 255, 40), (255, 255, 255, 120), 2))
    png(os.path.join(extra, "dot_off.png"), 24, 24, dot((120, 130, 150)))
    png(os.path.join(extra, "dot_on.png"), 24, 24, dot((255, 220, 120)))
    png(os.path.join(extra, "music_cursor.png"), 360, 44, framed(360, 44, (0, 0, 0, 0), (255, 230, 120, 255), 3))
    for i in range(4):
        png(os.path.join(extra, "music_title_%d.png" % (i + 1)), 400, 60,
            framed(400, 60, (*colour_of(i, 4), 255), (255, 255, 255, 255), 2))
    write(os.path.join(extra, "cg.svg"), cg_svg())
    write(os.path.join(extra, "music.svg"), music_svg(4))
    write(os.path.join(SCREEN, "movieplayer", "player.svg"), player_svg())
    write(os.path.join(MOVIE, "ed.svg"), ED_SVG)
    with open(os.path.join(EXTRA, "cg.csv"), "w", newline="\r\n") as f:
        for key, names in rows:
            f.write(",".join([key] + names) + "\n")
    with open(os.path.join(EXTRA, "music.csv"), "w", newline="\r\n") as f:
        f.write("1,2,3,4\n")
    with open(os.path.join(EXTRA, "movie.csv"), "w", newline="\r\n") as f:
        f.write("op\ned\n")


def event_pictures(png_rows):
    """The full pictures of the CG groups, RGB rows: png_rows(path, width, height, row)."""
    rows = group_names()
    for g, (_, names) in enumerate(rows):
        base = colour_of(g, len(rows))
        for v, name in enumerate(names):
            if not name:
                continue
            shade = 1.0 - 0.3 * v
            colour = bytes(int(c * shade) for c in base)
            plain = colour * EW
            band = bytearray((230, 230, 230) * EW)
            for k in range(v + 1):
                band[3 * (40 + 60 * k):3 * (80 + 60 * k)] = bytes(3 * 40)
            band = bytes(band)
            png_rows(os.path.join(EVENT, name + ".png"), EW, EH, lambda y: band if 520 <= y < 560 else plain)
