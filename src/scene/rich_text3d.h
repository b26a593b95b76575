// The layer class "RICHTEXT3D": a message string on screen. The layer lays its text out with
// rich-string layout (resource/rich_string.h), opens one glyph image per character (a TextTex
// of the character made at the size it has on screen, or an external-character picture), and
// draws the glyphs every frame as outlined text quads, fading characters in along a reveal
// range and a progress.
//
// The text is laid out again at once when the text, the face, the size or the text colour
// change, on relayout and after a device reset (event 102); the rectangle, alignment, style
// and font scale take effect at the next layout. A relayout keeps the old glyph images until
// the new ones are open, so unchanged characters reuse their cached images.
//
// Reveal: glyphs before `first` are shown, glyphs from `end` on hidden, and the n glyphs between
// fade in one after another as the progress runs from 0 to 1, each over a window of its own;
// consecutive windows overlap by the presentation's text overlap (SceneHooks::textOverlap,
// 0.5 by default). The caller animates the progress; each change asks for the next frame.
//
// One class lock guards every field of every RICHTEXT3D layer, so the setters may be called
// from any thread; layout takes the message-text lock after it.
#pragma once
#include <cstdint>

#include "base/rect.h"

struct FrameLayer;
struct Resource;
struct RichGlyph;

void RichText3D_register();  // once per process; RichText3D_create calls it
FrameLayer* RichText3D_create(int id, FrameLayer* parent);

// Stores a copy, reveals 0 .. its visible length, lays it out.
void RichText3D_setText(FrameLayer* layer, const char16_t* text);
const char16_t* RichText3D_getText(FrameLayer* layer);  // "" for a null layer or no text

// Lay out again when the value changes. The face compares without regard to case; an empty
// face is the system font. The text colour is given as 0xAARRGGBB (alpha dropped).
void RichText3D_setFontName(FrameLayer* layer, const char16_t* face);
void RichText3D_setFontSize(FrameLayer* layer, int size);
void RichText3D_setTextColor(FrameLayer* layer, uint32_t argb);
uint32_t RichText3D_getTextColor(FrameLayer* layer);  // 0xRRGGBB; 0 for a null layer

// Used by the next layout.
void RichText3D_setRect(FrameLayer* layer, const RECT* rect);
void RichText3D_setAlignment(FrameLayer* layer, int alignment);  // rich_string.h's bits
void RichText3D_setStyle(FrameLayer* layer, int style);           // layout flags (0x8000)
void RichText3D_setFlag1(FrameLayer* layer, int on);              // bit 0 of the style
void RichText3D_setFontScale(FrameLayer* layer, float scale);

// Used by the next frame.
void RichText3D_setOutlineColor(FrameLayer* layer, uint32_t argb);
uint32_t RichText3D_getOutlineColor(FrameLayer* layer);  // as set; 0 for a null layer
void RichText3D_setProgress(FrameLayer* layer, float progress);
void RichText3D_setOffsets(FrameLayer* layer, float x, float y, float z);  // before the layer's world
void RichText3D_setRange(FrameLayer* layer, int first, int end);

void RichText3D_relayout(FrameLayer* layer);
int RichText3D_glyphCount(FrameLayer* layer);  // 0 for null
// Unless the game is skipping, queues every glyph image on the loader threads, logging
// "addCache : '%s'\r\n" with the text of each one queued.
void RichText3D_addCache(FrameLayer* layer);

// One glyph's image into its ink rectangle with the current text colours; the styled form adds
// style to the glyph's own style bits.
void RichText3D_drawGlyph(const RichGlyph* glyph, Resource* image);
void RichText3D_drawGlyphStyled(const RichGlyph* glyph, Resource* image, uint32_t style);

// The outline sides of glyph i, for runs of U+2015 drawn as one line: 1 for a bar that starts
// a run, 2 inside one, 3 at its end, 0 for any other glyph and a lone bar.
int RichText3D_junction(const RichGlyph* glyphs, int count, int i);
// How far glyph i is faded in (0..1) at the progress, for the range first..end and the overlap.
// An overlap that leaves no positive span (above 1 with enough glyphs) fades the range together.
float RichText3D_fade(int i, int first, int end, float progress, float overlap);
