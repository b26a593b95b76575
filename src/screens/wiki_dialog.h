// The wiki dialog: the modal screen "WIKIDIALOG" around the frame document
// ".\data\screen\wiki\wiki.svg" (a scroll bar "slider_sb", "close_btn", the seven section
// buttons "arms_01_opt".."arms_07_opt" and the element "right" that places the page), and the
// text layer "vxWiki" that draws the page (wiki_layout.h) at its "vscroll" property and takes the
// scroll keys (Page Up/Down by a view, Up/Down by 168) and the wheel. Each opening parses the
// page on a thread of its own while frames go on, lays it out and shows its top; a section
// button glides the page to its paragraph's anchor ("#ac", "#sa", "#sg", "#br", "#ss", "#bf",
// "#aw") in 0.3 s. The parent is invisible while the dialog is open. Closing gives 1.
//
// Decision: a document without the element "right" (or no document) shows no page: the dialog
// still opens, closes and plays its sounds.
//
// Main thread, except the parse thread, which touches only the wiki document.
#pragma once
#include <cstdint>

#include "platform/win_msg.h"

struct FrameLayer;

int Wiki_open(FrameLayer* parent);
void Wiki_register();
void Wiki_scroll(FrameLayer* layer, int delta);
intptr_t Wiki_onCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam);
intptr_t Wiki_onKey(FrameLayer* layer, int kind, uint32_t key, LPARAM lparam);
intptr_t Wiki_onMouse(FrameLayer* layer, int kind, WPARAM wparam);

// The steps of an opening without the modal loop (tests and tools): the dialog shown, and its
// closing (which pops and deletes it).
FrameLayer* Wiki_show(FrameLayer* parent);
void Wiki_close(FrameLayer* dialog);
// The open dialog's parts: its document (id 10), the text layer, and the scroll value drawn.
FrameLayer* Wiki_document();
FrameLayer* Wiki_textLayer();
float Wiki_scrollValue();

void WikiDialog_resetForTests();
