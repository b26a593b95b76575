// The CG viewer (layer class "CG_VIEW"): the seen pictures of one CG group, full screen, one
// page at a time. A page is a document loaded into the viewer's document layer (a picture, an
// SVG document, or one with a "movie" element that moves on by itself when its movie ends). A
// click (a press and release less than 4 units apart in the 800 x 600 pointer space) goes to the
// next page, a drag scrolls a page larger than 800 x 600, cancel closes; the viewer closes after
// the last page. Picture names resolve through the presentation's media paths.
//
// Main thread only; one viewer at a time.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win_msg.h"

struct FrameLayer;

// Runs the viewer modally over the gallery layer (hidden meanwhile); returns when it closes.
void CgView_begin(int group, int startVariation, FrameLayer* gallery);
void CgView_register();
FrameLayer* CgView_create(int id, FrameLayer* parent);
int CgView_onCreate(FrameLayer* layer);
// Shows the current page; the page count when the index is past the pages (nothing shown).
int CgView_loadImage(FrameLayer* viewer, int index);
intptr_t CgView_onCommand(FrameLayer* viewer, int command, WPARAM wparam, LPARAM lparam);
// The mouse handling at a point of the 800 x 600 pointer space.
intptr_t CgView_mouseAt(FrameLayer* viewer, int kind, int x, int y);

// State, for tests and tools: the open viewer (null when none), its pages, the current page, the
// scroll position and the page size.
FrameLayer* CgView_current();
int CgView_pageCount();
int CgView_currentPage();
const std::u16string& CgView_pageName(int index);  // "" outside the pages
void CgView_scroll(int* x, int* y);
void CgView_pageSize(float* width, float* height);
// The steps of a run without its modal loop: the viewer shown over the gallery, and closed.
FrameLayer* CgView_show(int group, int startVariation, FrameLayer* gallery);
void CgView_close(FrameLayer* viewer, FrameLayer* gallery);

void CgView_resetForTests();
