#!/usr/bin/env python3
"""Writes the sample game's documents of the message boxes, the award link screen, the
configuration screen with its tabs, the title screen and the save and load screen into
game/data/screen (messagebox/, award/, config/, title/, file/), and the battle message frame into
game/data/screen/messageframe/battle.svg (the normal frame with the battle status). Flat shapes
only: every button of the configuration screen is a rectangle whose "off", "over" and "on"
states are groups of their own, each holding its rectangle and the label, every slider a bar
with a rectangular thumb; the title and the save screen use their folders' button pictures.

The configuration documents are laid out in 1920 x 1080 units; config.svg draws them at
1024 / 1920 (the screen's design space is 1024 x 576). The message boxes and the award screen are
laid out in the design space itself.

Run it from anywhere: python3 game/make_screens.py"""

import os

SCREEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "screen")

OFF, OVER, ON = "#34486a", "#4a6494", "#e0a030"


def write(relative, text):
    path = os.path.join(SCREEN, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)


def label(x, y, w, h, text, size=None, color="#e8eef8", align="center"):
    # The text sits in the middle of its box (x, y, w, h): a button's label takes the button's own
    # rectangle. A line keeps room for ruby above its characters (half their size), which the
    # middle of the box counts, so the box is raised by a quarter of the size. The documents
    # written by hand under data/screen and by make_gallery.py place their buttons' labels by the
    # same rule (valign "middle", the button's rectangle raised by a quarter of the font size,
    # less a margin at the side a label is aligned to).
    size = size or int(h * 0.6)
    return (f'<ui:richtext x="{x}" y="{y - size // 4}" width="{w}" height="{h}" fontsize="{size}" '
            f'color="{color}" align="{align}" valign="middle">{text}</ui:richtext>')


def button(ident, x, y, w, h, text="", on=True, extra="", size=None):
    # Each state is a group holding its rectangle and the label, so that the label shows and hides
    # with the button (a button the screen hides takes its label with it).
    def state(name, fill, opacity):
        shown = "" if opacity else ' opacity="0"'
        body = f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{fill}"/>'
        if text:
            body += label(x, y, w, h, text, size)
        return f'<g id="{ident}_{name}"{shown}>{body}</g>'
    parts = [state("off", OFF, True), state("over", OVER, False)]
    states = f'off="#{ident}_off" off_over="#{ident}_over" off_focus="#{ident}_over" off_focusover="#{ident}_over"'
    if on:
        parts.append(state("on", ON, False))
        states += f' on="#{ident}_on" on_over="#{ident}_on" on_focus="#{ident}_on" on_focusover="#{ident}_on"'
    parts.append(f'<ui:button id="{ident}" x="{x}" y="{y}" width="{w}" height="{h}" tabstop="true" {states}{extra}/>')
    return "\n  ".join(parts)


def slider(ident, x, y, w, lo, hi, h=24, bar=40):
    return "\n  ".join([
        f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="#303848"/>',
        f'<rect id="{ident}_n" x="{-bar // 2}" y="{-h // 2}" width="{bar}" height="{h}" fill="#c8d8f0" opacity="0"/>',
        f'<rect id="{ident}_o" x="{-bar // 2}" y="{-h // 2}" width="{bar}" height="{h}" fill="#ffffff" opacity="0"/>',
        f'<ui:scrollbar id="{ident}" x="{x}" y="{y}" width="{w}" height="{h}" align="horizontal" bar="{bar}" '
        f'min="{lo}" max="{hi}" tabstop="true" slider-normal="#{ident}_n" slider-over="#{ident}_o" slider-focus="#{ident}_o"/>'])


def doc(width, height, body, comment):
    return (f'<svg width="{width}" height="{height}">\n  <!-- {comment} -->\n  ' + "\n  ".join(body) + "\n</svg>\n")


# ---------------------------------------------------------------------------------------------
# Message boxes and the award screen (design space 1024 x 576)

def message_boxes():
    plate = '<rect id="base" x="262" y="178" width="500" height="220" rx="10" fill="#203050" stroke="#c8d8f0" stroke-width="3"/>'
    text = '<ui:richtext id="message" x="282" y="190" width="460" height="110" fontsize="24" color="#ffffff" align="center">.</ui:richtext>'
    write("messagebox/mb_yes.svg", doc(1024, 576, [plate, text, button("yes_btn", 452, 320, 120, 48, "OK", on=False)],
                                       "A notice: the message and one button."))
    write("messagebox/mb_yesno.svg", doc(1024, 576, [
        plate, text,
        '<rect x="342" y="320" width="120" height="48" fill="#3070c0"/>',
        button("yes_btn", 342, 320, 120, 48, "はい", on=False),
        '<rect x="562" y="320" width="120" height="48" fill="#c04040"/>',
        button("no_btn", 562, 320, 120, 48, "いいえ", on=False)],
        "A question: the message, yes and no."))
    write("messagebox/mb_input.svg", doc(1024, 576, [
        plate,
        '<ui:richtext id="message" x="282" y="180" width="460" height="60" fontsize="22" color="#ffffff" align="center">.</ui:richtext>',
        '<rect x="292" y="250" width="440" height="40" fill="#0c1420"/>',
        '<ui:textedit id="edit" x="298" y="256" width="428" height="30" fontsize="24" color="#ffffff" tabstop="true" ime-mode="active"/>',
        button("write_btn", 342, 320, 120, 48, "書く", on=False),
        button("close_btn", 562, 320, 120, 48, "閉じる", on=False)],
        "One line of input: the prompt, the edit field, write and close."))
    write("award/layout.svg", doc(1024, 576, [
        '<rect x="0" y="0" width="1024" height="576" fill="#281830"/>',
        '<rect x="312" y="120" width="400" height="120" rx="12" fill="#c08030"/>',
        label(312, 120, 400, 120, "アワード", 40),
        button("link_btn", 362, 320, 300, 56, "ページを開く", on=False),
        button("exit_btn", 362, 410, 300, 56, "戻る", on=False)],
        "The award link screen: the award's page and the way back."))


# ---------------------------------------------------------------------------------------------
# The configuration screen (1920 x 1080 units)

# The tabs from left to right in the order the screen's previous and next buttons walk them: the
# backlog before the shortcut list.
TABS = [("game", "ゲーム"), ("text", "テキスト"), ("sound", "サウンド"), ("voice", "ボイス"), ("save", "セーブ"),
        ("load", "ロード"), ("backlog", "ログ"), ("shortcut", "一覧"), ("key", "キー"), ("wiki", "辞書"),
        ("skill", "スキル")]
HOLDERS = ["game", "text", "sound", "voice", "file", "shortcut", "backlog", "key", "wiki", "skill"]


def config_frame():
    body = ['<g transform="scale(0.533333)">',
            '<rect id="config_base" x="0" y="0" width="1920" height="1080" fill="#1a2230"/>']
    for i, (key, text) in enumerate(TABS):
        x = 40 + i * 166
        body.append(f'<g id="tab_{key}">\n  ' + button(f"tab_{key}_opt", x, 30, 156, 70, text, size=34) + "\n  </g>")
    for ident, group, x, text in [("prevmenu_btn", None, 40, "＜"), ("nextmenu_btn", None, 200, "＞"),
                                   ("returntitle_btn", "returntitle", 1260, "タイトル"),
                                   ("exitgame_btn", "exitgame", 1480, "終了"), ("close_btn", "close", 1700, "戻る")]:
        b = button(ident, x, 990, 150 if group is None else 180, 60, text, on=False)
        body.append(f'<g id="{group}">\n  {b}\n  </g>' if group else b)
    for holder in HOLDERS:
        # The wiki's tab has no document of the screen's own: its holder shows the sample's page.
        href = ' xlink:href="./wiki.svg"' if holder == "wiki" else ""
        body.append(f'<ui:include id="{holder}"{href} transform="translate(0 130)"/>')
    # Marks shown while no game is in progress, under the save and backlog tabs and the title button.
    tab_x = {key: 40 + i * 166 for i, (key, _) in enumerate(TABS)}
    for ident, x, y, w in [("tab_save_d", tab_x["save"], 30, 156), ("tab_backlog_d", tab_x["backlog"], 30, 156),
                           ("returntitle_d", 1260, 990, 180)]:
        body.append(f'<rect id="{ident}" x="{x}" y="{y + 60}" width="{w}" height="10" fill="#808080"/>')
    body.append("</g>")
    write("config/config.svg", doc(1024, 576, body,
                                   "The configuration screen: the tab buttons (each in its group), the holders of the "
                                   "tab documents, the buttons at the bottom."))


def option_row(y, title, options):
    parts = [label(60, y, 400, 60, title, 36, align="left")]
    for i, (ident, text) in enumerate(options):
        parts.append(button(ident, 480 + i * 230, y, 210, 60, text))
    return parts


def slider_row(y, title, ident, lo, hi):
    return [label(60, y, 400, 60, title, 36, align="left"), slider(ident, 480, y + 18, 900, lo, hi)]


def config_tabs():
    game = []
    y = 20
    for title, options in [("画面", [("screen_window_opt", "ウィンドウ"), ("screen_full_opt", "フル")]),
                           ("オートセーブ", [("autosave_yes_opt", "する"), ("autosave_no_opt", "しない")]),
                           ("ボイスカット", [("voicecut_yes_opt", "する"), ("voicecut_no_opt", "しない")]),
                           ("スキップ", [("skip_readonly_opt", "既読"), ("skip_all_opt", "すべて"), ("skip_auto_opt", "自動")]),
                           ("コメント入力", [("savecomment_yes_opt", "する"), ("savecomment_no_opt", "しない")]),
                           ("ウィンドウ効果", [("msgwineffect_normal_opt", "あり"), ("msgwineffect_high_opt", "なし")])]:
        game += option_row(y, title, options)
        y += 90
    game += slider_row(y, "オート速度", "autospeed_vol", 0, 100)
    y += 90
    game += [label(60, y, 400, 60, "名前", 36, align="left"),
             f'<rect x="480" y="{y}" width="300" height="60" fill="#0c1420"/>',
             f'<ui:textedit id="last" x="490" y="{y + 10}" width="280" height="44" fontsize="36" color="#ffffff" tabstop="true"/>',
             f'<rect x="800" y="{y}" width="300" height="60" fill="#0c1420"/>',
             f'<ui:textedit id="first" x="810" y="{y + 10}" width="280" height="44" fontsize="36" color="#ffffff" tabstop="true"/>']
    write("config/game.svg", doc(1920, 850, game, "The game tab: options, the auto speed and the player's name."))

    text = [button("tab_window_opt", 60, 20, 260, 60, "ウィンドウ"), button("tab_wb_opt", 340, 20, 260, 60, "吹き出し"),
            '<ui:include id="text_frame" x="0" y="0"/>',
            '<rect id="window_base" x="60" y="110" width="1000" height="160" fill="#1a2a48"/>',
            '<ui:richtext id="textsample" x="90" y="110" width="940" height="140" fontsize="64" color="#ffffff" align="left">メッセージサンプル</ui:richtext>',
            '<rect id="wb_base" x="1100" y="110" width="760" height="160" rx="40" fill="#f0f0f0"/>',
            '<ui:richtext id="wbsample" x="1130" y="110" width="700" height="140" fontsize="48" color="#000000" align="left">メッセージサンプル</ui:richtext>']
    y = 300
    for title, ident, lo, hi in [("文字速度", "textspeed_vol", 1, 9), ("オート速度", "autospeed_vol", 0, 100),
                                  ("不透明度", "window_vol", 0, 100), ("文字 R", "textcolor_r_vol", 0, 255),
                                  ("文字 G", "textcolor_g_vol", 0, 255), ("文字 B", "textcolor_b_vol", 0, 255)]:
        text += slider_row(y, title, ident, lo, hi)
        y += 80
    text.append(f'<rect id="textcolor" x="1420" y="{300 + 3 * 80}" width="200" height="220" fill="#ffffff"/>')
    text += option_row(y, "縁取り", [("openface_yes_opt", "あり"), ("openface_no_opt", "なし")])
    write("config/text.svg", doc(1920, 850, text, "The text tab: the two samples, the text speed, colours and opacity."))

    sound = []
    y = 20
    for title, ident in [("マスター", "master_vol"), ("BGM", "bgm_vol"), ("効果音", "se_vol"), ("ボイス", "voice_vol"),
                         ("システム", "systemse_vol"), ("ムービー", "movie_vol"), ("BGV", "bgv_vol"), ("環境音", "env_vol")]:
        sound += slider_row(y, title, ident, 0, 100)
        y += 80
    sound.append(button("playse_btn", 1450, 180, 200, 60, "試聴"))
    sound.append(button("playsystemse_btn", 1450, 340, 200, 60, "試聴"))
    sound += option_row(y, "システムボイス", [("systemvoice_yes_opt", "あり"), ("systemvoice_no_opt", "なし")])
    write("config/sound.svg", doc(1920, 850, sound, "The sound tab: the volumes, two tests and the system voice."))

    voice = []
    for n, name in [(1, "花子"), (2, "太郎")]:
        y = 20 + (n - 1) * 100
        voice += [label(60, y, 300, 60, name, 36, align="left"),
                  button(f"chara{n:02d}_chk", 380, y, 120, 60, "ON"),
                  f'<rect id="chara{n:02d}_e" x="520" y="{y}" width="20" height="60" fill="#60c060"/>',
                  slider(f"chara{n:02d}_vol", 580, y + 18, 800, 0, 100)]
    write("config/window_frame.svg", doc(1920, 850, ['<rect x="50" y="100" width="1020" height="180" fill="none" stroke="#e0a030" stroke-width="6"/>'],
                                          "The text tab's mark around the message-window sample."))
    write("config/wb_frame.svg", doc(1920, 850, ['<rect x="1090" y="100" width="780" height="180" fill="none" stroke="#e0a030" stroke-width="6"/>'],
                                      "The text tab's mark around the word-balloon sample."))
    write("config/voice.svg", doc(1920, 850, voice, "The voice tab: one row per voice group."))

    write("config/shortcut.svg", doc(1920, 850, [
        '<rect x="60" y="20" width="1800" height="800" fill="#202838"/>',
        label(100, 50, 1700, 60, "1: 設定 / 2: セーブ / 3: ロード / 4: バックログ", 40, align="left")],
        "The shortcut list."))
    write("config/backlog.svg", doc(1920, 850, [
        # the rows' quick-jump button as it stands and under the pointer, read by the list; the
        # name's and the message's x give the list its text margin
        '<defs><image id="qjump_n" x="0" y="0" width="48" height="24" xlink:href="qjump_n.png"/>'
        '<image id="qjump_o" x="0" y="0" width="48" height="24" xlink:href="qjump_o.png"/>'
        '<rect id="name" x="80" y="0" width="10" height="10"/><rect id="message" x="360" y="0" width="10" height="10"/></defs>',
        '<rect x="60" y="20" width="1700" height="800" fill="#101820"/>',
        '<g id="log" x="80" y="40" width="1660" height="760"/>',
        button("up_btn", 1780, 100, 100, 60, "▲", on=False),
        button("down_btn", 1780, 740, 100, 60, "▼", on=False),
        '<rect x="1810" y="180" width="40" height="540" fill="#303848"/>',
        '<rect id="sb_n" x="-20" y="-40" width="40" height="80" fill="#c8d8f0" opacity="0"/>',
        '<rect id="sb_o" x="-20" y="-40" width="40" height="80" fill="#ffffff" opacity="0"/>',
        '<ui:scrollbar id="slider_sb" x="1810" y="180" width="40" height="540" align="vertical" bar="80" min="0" max="0" '
        'slider-normal="#sb_n" slider-over="#sb_o" slider-focus="#sb_o"/>',
        button("bl_close_btn", 1780, 20, 100, 60, "×", on=False)],
        "The backlog tab: the list's area, its scroll bar and buttons, and its close button."))


def file_tab():
    # Six slots in two columns of three; the list's items are the slots' rectangles, relative to
    # the list at (100, 60). The screen lays each slot's picture over its whole item, relative to
    # the list; the texts' templates and the icons are moved by the item's own place only, so they
    # carry the list's offset themselves.
    items = [(i % 2 * 620, i // 2 * 220, 560, 200) for i in range(6)]
    body = ["<defs>",
            '<g id="icon_new"><rect x="570" y="220" width="80" height="30" fill="#e04060"/>'
            + label(570, 220, 80, 30, "NEW", 22) + "</g>",
            '<g id="icon_autosave"><rect x="110" y="220" width="96" height="30" fill="#40c080"/>'
            + label(110, 220, 96, 30, "オート", 22) + "</g>",
            '<g id="icon_quicksave"><rect x="110" y="220" width="96" height="30" fill="#40a0e0"/>'
            + label(110, 220, 96, 30, "クイック", 22) + "</g>",
            '<g id="save_frame"><rect x="40" y="0" width="1840" height="40" fill="#803040"/>'
            + label(60, 0, 600, 40, "セーブ", 30, align="left") + "</g>",
            '<g id="load_frame"><rect x="40" y="0" width="1840" height="40" fill="#306080"/>'
            + label(60, 0, 600, 40, "ロード", 30, align="left") + "</g>",
            '<rect id="date_template" x="110" y="70" width="540" height="36"/>',
            '<rect id="chapter_template" x="110" y="116" width="540" height="36"/>',
            '<rect id="comment_template" x="110" y="160" width="540" height="56"/>',
            '<rect id="cursor" x="-280" y="-100" width="560" height="200" fill="none" stroke="#f0d040" stroke-width="6" opacity="0"/>',
            '<rect id="focus" x="-280" y="-100" width="560" height="200" fill="none" stroke="#f0d040" stroke-width="3" opacity="0"/>',
            '<rect id="over" x="-280" y="-100" width="560" height="200" fill="none" stroke="#ffffff" stroke-width="3" opacity="0"/>']
    for n in range(1, 13):
        name = f"ページ {n}" if n <= 10 else ("クイックセーブ", "オートセーブ")[n - 11]
        body.append(f'<g id="page_{n:02d}_i">' + label(1320, 70, 560, 60, name, 36, align="left") + "</g>")
    body.append("</defs>")
    body.append('<use id="frame" xlink:href="#load_frame"/>')
    body.append('<use id="page_name" xlink:href="#page_01_i"/>')
    for (x, y, w, h) in items:
        body.append(f'<rect x="{100 + x}" y="{60 + y}" width="{w}" height="{h}" fill="#202838"/>')
    body.append('<g id="thumbnl_base"/>')
    body.append('<ui:listbox id="list" x="100" y="60" width="1180" height="640" row="3" tabstop="true" '
                'cursor="#cursor" focus="#focus" over="#over">')
    for (x, y, w, h) in items:
        body.append(f'  <ui:item x="{x}" y="{y}" width="{w}" height="{h}"/>')
    body.append("</ui:listbox>")
    for n in range(1, 13):
        body.append(button(f"page_{n:02d}_opt", 100 + (n - 1) * 100, 720, 90, 50, str(n) if n <= 10 else "QA"[n - 11]))
    # The line of the slot under the cursor, beside the list.
    body.append('<ui:richtext id="date" x="1320" y="200" width="560" height="50" fontsize="32" color="#ffffff" align="left" valign="top"> </ui:richtext>')
    body.append('<ui:richtext id="comment" x="1320" y="260" width="560" height="100" fontsize="32" color="#ffffff" align="left" valign="top"> </ui:richtext>')
    body.append('<ui:richtext id="chapter" x="1320" y="370" width="560" height="50" fontsize="32" color="#ffffff" align="left" valign="top"> </ui:richtext>')
    write("config/file.svg", doc(1920, 850, body, "The save and load tabs: six slots a page, twelve pages."))


# The wiki's sections as its page (wiki/wiki.txt) heads them, with what each holds.
WIKI_SECTIONS = [("人物", "庭に住む少女ミナと、旅の途中の青年ソラ"), ("場所", "庭と、ランプの下"), ("用語", "二列にまたがる用語"),
                 ("道具", "庭で使う道具"), ("季節", "庭の季節"), ("食べ物", "庭でとれる食べ物"), ("その他", "そのほかの言葉")]


def wiki_tab():
    # The wiki's tab: the screen loads no document of its own for it and opens the wiki itself
    # from the tab's button, so the holder shows this page of the sample's: what the wiki holds.
    body = ['<rect x="60" y="20" width="1800" height="800" fill="#202838"/>',
            label(100, 40, 1700, 70, "辞書", 48, align="left"),
            label(100, 120, 1700, 50, "物語に出てくる人や場所、言葉を調べる辞書です。物語が進むと、上の「辞書」から開けます。", 32,
                  align="left")]
    for i, (name, text) in enumerate(WIKI_SECTIONS):
        y = 220 + i * 80
        body += [label(100, y, 260, 64, name, 34, color="#e0a030", align="left"), label(400, y, 1400, 64, text, 32, align="left"),
                 f'<rect x="100" y="{y + 70}" width="1700" height="2" fill="#34486a"/>']
    write("config/wiki.svg", doc(1920, 850, body, "The wiki's tab: what the wiki holds, section by section."))


PALETTE = ["disable", "game", "text", "sound", "voice", "shortcut", "hide", "backlog", "save", "load", "qsave",
           "qload", "voicerepeat", "click", "auto", "skip", "minimize", "title", "end"]
TARGETS = [f"key_{n}" for n in (1, 2, 3, 4, 5, 6, 7, 8, 9, 0)] + ["rclick", "gesture_up", "gesture_left",
                                                                    "gesture_down", "gesture_right"]


def icon_colour(i):
    # Nineteen distinct flat colours around the hue circle.
    import colorsys
    r, g, b = colorsys.hsv_to_rgb(i / 19.0, 0.75, 0.95)
    return f"#{int(r * 255):02x}{int(g * 255):02x}{int(b * 255):02x}"


# The palette's labels: the actions as the key assignment names them.
ACTION_LABELS = {"disable": "無効", "game": "ゲーム設定", "text": "テキスト設定", "sound": "サウンド設定",
                 "voice": "ボイス設定", "shortcut": "ショートカット一覧", "hide": "ウィンドウ消去", "backlog": "バックログ",
                 "save": "セーブ", "load": "ロード", "qsave": "クイックセーブ", "qload": "クイックロード",
                 "voicerepeat": "音声再生", "click": "クリック", "auto": "オートモード", "skip": "スキップ",
                 "minimize": "最小化", "title": "タイトルに戻る", "end": "終了"}
TARGET_LABELS = {"rclick": "右クリック", "gesture_up": "ジェスチャー↑", "gesture_left": "ジェスチャー←",
                 "gesture_down": "ジェスチャー↓", "gesture_right": "ジェスチャー→"}


def key_tab():
    # The targets first: the icons placed on them are appended to "base", drawn over them. Each
    # icon is a group (its rectangle read from its own x, y, width and height) of a plate and the
    # action's name, so a placed or dragged copy carries the name too.
    body = [label(60, 250, 1100, 50, "アイコンをキーやマウス操作の枠へドラッグして割り当てます。", 30, align="left")]
    for i, target in enumerate(TARGETS):
        x, y = 60 + (i % 5) * 220, 320 + (i // 5) * 160
        name = TARGET_LABELS.get(target, "キー " + target.replace("key_", ""))
        body.append(f'<rect x="{x - 6}" y="{y - 6}" width="108" height="108" fill="#c8d8f0"/>')
        body.append(f'<rect id="{target}" x="{x}" y="{y}" width="96" height="96" fill="#2a3446"/>')
        body.append(label(x - 50, y + 104, 196, 40, name, 26))
    body.append('<g id="base">')
    for i, suffix in enumerate(PALETTE):
        x, y = 60 + (i % 10) * 110, 40 + (i // 10) * 110
        body.append(f'<g id="icon_{suffix}" x="{x}" y="{y}" width="96" height="96">'
                    f'<rect x="{x}" y="{y}" width="96" height="96" rx="12" fill="{icon_colour(i)}"/>'
                    + label(x + 4, y + 4, 88, 88, ACTION_LABELS[suffix], 20, color="#101820") + "</g>")
    body.append("</g>")
    write("config/key.svg", doc(1920, 850, body, "The key tab: the fifteen targets and the palette's icons."))


# The skill tab's trees (character keys) and categories, by the names the player reads.
TREE_NAMES = {"nan": "ナナ", "kei": "ケイ", "rin": "リン", "sou": "ソウ"}
CATEGORY_NAMES = {"ss": "必殺技", "ac": "攻撃", "sg": "支援", "bf": "強化", "br": "破壊"}


def skill_page(ident, tree, category, stage):
    # A page: the tree's and the category's names, and one plate per skill learnt by the stage
    # (the first tree grows with the story; the others show their whole category).
    title = f"{TREE_NAMES[tree]}の{CATEGORY_NAMES[category]}"
    count = stage if stage else 3
    parts = [f'<rect x="500" y="40" width="1300" height="760" fill="#283848"/>',
             label(540, 60, 1220, 80, title, 48, align="left")]
    if stage:
        parts.append(label(540, 140, 1220, 50, f"第{stage}章までに覚えた技", 30, align="left"))
    for k in range(count):
        x, y = 560 + (k % 4) * 300, 240 + (k // 4) * 200
        parts.append(f'<rect x="{x}" y="{y}" width="260" height="140" rx="16" fill="#3c5478" stroke="#c8d8f0" stroke-width="3"/>')
        parts.append(label(x, y, 260, 140, f"{CATEGORY_NAMES[category]} {k + 1}", 34))
    return f'<g id="{ident}">' + "".join(parts) + "</g>"


def skill_tab():
    trees = ["nan", "kei", "rin", "sou"]
    cats = ["ss", "ac", "sg", "bf", "br"]
    body = ["<defs>"]
    for t in trees:
        for c in cats:
            body.append(skill_page(f"{t}{c}", t, c, 0))
            if t == "nan":
                body += [skill_page(f"{t}{c}{n}", t, c, n) for n in range(1, 9)]
    body.append("</defs>")
    for i, t in enumerate(trees):
        body.append(button(f"{t}_btn", 60, 40 + i * 90, 380, 70, TREE_NAMES[t]))
    for i, c in enumerate(cats):
        body.append(button(f"{c}_btn", 60, 460 + i * 70, 380, 60, CATEGORY_NAMES[c]))
    body.append('<use id="page" xlink:href="#nanss1"/>')
    write("config/skill.svg", doc(1920, 850, body, "The skill tab: four trees, five categories and the page."))


# ---------------------------------------------------------------------------------------------
# The save and load screen (file/file.svg, laid out on the list's 1280 x 720 page)

def picture_button(ident, x, y, w, h, text, check=False, size=18):
    # A button of the screen's pictures (btn_off, btn_over and, for a check button, btn_on and
    # btn_onover); each state is a group of its picture and the label, so a hidden button hides
    # its label too.
    states = [("off", "btn_off", True), ("over", "btn_over", False)]
    if check:
        states += [("on", "btn_on", False), ("onover", "btn_onover", False)]
    parts = []
    for name, picture, shown in states:
        opacity = "" if shown else ' opacity="0"'
        parts.append(f'<g id="{ident}_{name}"{opacity}><image x="{x}" y="{y}" width="{w}" height="{h}" xlink:href="{picture}.png"/>'
                     + label(x, y, w, h, text, size, color="#ffffff") + "</g>")
    refs = f'off="#{ident}_off" off_over="#{ident}_over" off_focus="#{ident}_over" off_focusover="#{ident}_over"'
    if check:
        refs += f' on="#{ident}_on" on_over="#{ident}_onover" on_focus="#{ident}_on" on_focusover="#{ident}_onover"'
    parts.append(f'<ui:button id="{ident}" x="{x}" y="{y}" width="{w}" height="{h}" {refs}/>')
    return "\n  ".join(parts)


def file_screen():
    body = ["<defs>",
            # The item: its origin, and inside it the slot's number, picture, date and comment. A
            # text is laid below its box's top by the room a line keeps for ruby (half its size),
            # so the boxes of the one-line texts start a little above the item.
            '<rect id="item_base" x="0" y="0" width="510" height="153"/>',
            '<rect id="item_num" x="16" y="-2" width="140" height="28"/>',
            '<rect id="item_thumbnl" x="16" y="42" width="133" height="100"/>',
            '<rect id="item_date" x="170" y="-2" width="320" height="28"/>',
            '<rect id="item_comment" x="170" y="40" width="320" height="66"/>',
            '<image id="new" x="430" y="112" width="64" height="28" xlink:href="new.png"/>']
    body += [f'<image id="{mode}_{route}" x="0" y="0" width="510" height="153" xlink:href="frame_{mode}_{route}.png"/>'
             for mode in ("load", "save") for route in range(5)]
    body += ["</defs>",
             '<rect x="0" y="0" width="1280" height="720" fill="#182030"/>',
             '<image id="frame_text" x="60" y="40" width="300" height="48" xlink:href="load_text.png"/>',
             '<g id="list_base">',
             '  <g id="items_base"/>',
             '  <image id="hit" x="124" y="171" width="510" height="153" xlink:href="hit.png"/>',
             '  <image id="cursor" x="124" y="171" width="510" height="153" xlink:href="cursor.png"/>',
             "</g>",
             picture_button("load_chk", 880, 40, 80, 36, "ロード", check=True),
             picture_button("save_chk", 970, 40, 80, 36, "セーブ", check=True),
             picture_button("back_btn", 1140, 40, 80, 36, "戻る"),
             picture_button("pageprev_btn", 60, 660, 56, 36, "◀")]
    for n in range(1, 9):
        body.append(picture_button(f"page_{n:02d}_opt", 130 + 70 * n, 660, 56, 36, str(n), check=True))
    body += [picture_button("page_quick_opt", 760, 660, 56, 36, "Q", check=True),
             picture_button("page_auto_opt", 830, 660, 56, 36, "A", check=True),
             picture_button("pagenext_btn", 1164, 660, 56, 36, "▶")]
    text = ('<svg width="1280" height="720">\n'
            '  <!-- The save and load screen of the sample game, laid out on the list\'s 1280 x 720 page. The\n'
            '       template of a slot item ("item_base" and the rectangles inside it) and the frame\n'
            '       pictures of each mode and route ("load_0".."save_4") are read, not drawn. "list_base" is\n'
            '       the item container the list slides; it holds the items ("items_base"), the cursor frame\n'
            '       and the hover frame, drawn over the first item. "frame_text" is the banner of the mode\n'
            '       (the screen sets it to "load_text" or "save_text"). -->\n  ' + "\n  ".join(body) + "\n</svg>\n")
    write("file/file.svg", text)


# ---------------------------------------------------------------------------------------------
# The title screen (design space 1024 x 576)

# The title's entries in three columns: (element id, label). The ids are the title's entry names
# with "_btn"; the class acts on some of them itself, the document's script on the others.
TITLE_COLUMNS = [
    [("story_btn", "ストーリー"), ("prologue_btn", "プロローグ"), ("greeting_btn", "あいさつ"), ("story1_btn", "番外編 庭の朝"),
     ("as_btn", "アナザーストーリー")],
    [("start_btn", "はじめる"), ("load_btn", "ロード"), ("config_btn", "設定"), ("extra_btn", "おまけ"), ("end_btn", "終わる")],
    [("cg_btn", "CG"), ("music_btn", "音楽"), ("scene_btn", "シーン"), ("movie_btn", "ムービー")],
]


def title_screen():
    body = ['<rect x="0" y="0" width="1024" height="576" fill="#2a3c5a"/>',
            '<rect x="0" y="360" width="1024" height="216" fill="#3c5a3c"/>',
            '<rect x="780" y="80" width="80" height="80" rx="40" fill="#f0d060"/>',
            '<ui:richtext x="80" y="40" width="700" height="80" fontsize="64" color="#ffffff" align="left" valign="top">花子の庭</ui:richtext>',
            '<ui:richtext id="logo" x="84" y="150" width="600" height="40" fontsize="24" color="#f0e0a0" align="left" valign="top">a varne sample game</ui:richtext>',
            '<ui:include id="menu" xlink:href="title_menu.svg" transform="translate(84 254)"/>']
    for c, column in enumerate(TITLE_COLUMNS):
        x = 100 + c * 300
        for r, (ident, text) in enumerate(column):
            y = 270 + r * 50
            body += [f'<image id="{ident}_off" x="{x}" y="{y}" width="224" height="40" xlink:href="btn_off.png"/>',
                     f'<image id="{ident}_over" x="{x}" y="{y}" width="224" height="40" xlink:href="btn_over.png" opacity="0"/>',
                     f'<ui:button id="{ident}" x="{x}" y="{y}" width="224" height="40" off="#{ident}_off" off_over="#{ident}_over" '
                     f'off_focus="#{ident}_over" off_focusover="#{ident}_over"/>',
                     label(x, y, 224, 40, text, 22, color="#ffffff")]
    text = ('<svg width="1024" height="576">\n  <m:script xlink:href="title.nut"/>\n'
            '  <!-- The title screen of the sample game. The title binds its entries by the names "menu#NAME_btn",\n'
            '       which fall back to the buttons of this document: the class itself plays the prologue, the\n'
            '       greeting and the first extra story, opens the movie gallery and focuses the first story for\n'
            '       "story_btn"; the document\'s script answers the others (start, load, config, extra and the\n'
            '       galleries, the additional stories, end). The include "menu" holds the title\'s menus\n'
            '       ("main_menu" drawn behind the entries, "sub_menu" and "story_menu" hidden by the title);\n'
            '       "logo" is shown on the first opening of a run only. -->\n  ' + "\n  ".join(body) + "\n</svg>\n")
    write("title/title.svg", text)
    write("title/title_menu.svg", doc(856, 300, [
        '<rect id="main_menu" x="0" y="0" width="856" height="300" rx="12" fill="#102030" opacity="0.7"/>',
        '<rect id="sub_menu" x="0" y="0" width="856" height="300" fill="#301020"/>',
        '<rect id="story_menu" x="0" y="0" width="856" height="300" fill="#203010"/>'],
        "The title's menus, included as \"menu\": the main menu's frame behind the title's entries, and the sub and story menus, which the title hides."))


def battle_frame():
    src = os.path.join(SCREEN, "messageframe", "normal.svg")
    with open(src, encoding="utf-8") as f:
        text = f.read()
    status = """  <!-- The battle status: the gauges "status_hp" and "status_skill" (cropped to the values of
       "hp0" and "sp0"), under "status_base". -->
  <g id="status_base">
    <rect x="40" y="20" width="300" height="70" fill="#101820" opacity="0.8"/>
    <rect id="status_hp" x="50" y="30" width="290" height="20" fill="#d04040"/>
    <rect id="status_skill" x="50" y="60" width="290" height="20" fill="#4060d0"/>
  </g>
  <defs>
    <rect id="stun" x="350" y="20" width="30" height="30" fill="#ffd040"/>
    <rect id="broken" x="350" y="20" width="30" height="30" fill="#a0a0a0"/>
  </defs>
</svg>"""
    text = text.replace('<m:script xlink:href="normal.nut"/>', '<m:script xlink:href="normal.nut"/>')
    text = text.rstrip()
    assert text.endswith("</svg>")
    write("messageframe/battle.svg", text[: -len("</svg>")] + status + "\n")


if __name__ == "__main__":
    message_boxes()
    config_frame()
    config_tabs()
    key_tab()
    wiki_tab()
    file_tab()
    skill_tab()
    battle_frame()
    title_screen()
    file_screen()
