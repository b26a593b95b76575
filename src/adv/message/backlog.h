// The backlog layer (class "VarneSystem_Backlog"): the scrolling list of the message log inside
// the backlog screen. Each log entry is a row (a separator above every row but the first, the
// speaker's converted name, the text and a quick-jump button); each text segment with characters
// is a link the keys and the pointer select. Only the rows that meet the view exist as layers,
// built and dropped as the list scrolls; a row's text layer belongs to its log entry and outlives
// the row, so scrolling back reuses it.
//
// Positions are content units from the top of the list; the content layer (id 1) moves by the
// scroll offset. Arrow keys step from link to link and scroll to the selection at 500 units per
// second of the system timer (twice that with Shift held), pumping frames while they scroll (the
// system timer runs on where the engine clock stands still, a hidden window, so a scroll always
// ends); the wheel steps too.
// The screen hears of changes through its notification callback (only while the layer is
// enabled): 1 the offset changed or a selection came into view, 100 activation (Return, Space,
// Z, a click on a link), 101 the hover link changed, 111 a click on a quick-jump button (data:
// the entry), 400 Down past the last link.
//
// One backlog exists at a time: its state is the module's. Main thread only.
#pragma once
#include <cstdint>

#include "widgets/widget_attrs.h"

struct FrameLayer;
struct RECT;
struct XmlNode;

struct BacklogPair {
  int entry = -1;
  int segment = -1;  // -1: the whole entry
  bool operator==(const BacklogPair&) const = default;
};

enum : int {
  BACKLOG_SCROLLED = 1, BACKLOG_ACTIVATE = 100, BACKLOG_HOVER = 101, BACKLOG_VOICE = 110,
  BACKLOG_QUICK_JUMP = 111, BACKLOG_PAST_END = 400,
};

FrameLayer* VarneSystem_Backlog_create(int id, FrameLayer* parent);
void Backlog_setView(FrameLayer* layer, int width, int height);  // the hit area becomes the view
void Backlog_setMargin(FrameLayer* layer, int margin);
void Backlog_setNotify(FrameLayer* layer, XmlNode* target, SVGWidgetCallback callback);
// The quick-jump pictures from the elements "qjump_n" and "qjump_o" of the included document
// "backlog" of the screen's document layer, and the separator ".\data\screen\config\line.png";
// once per run.
void Backlog_initButtons(FrameLayer* layer, FrameLayer* screen);

void BacklogLayer_UpdateLog(FrameLayer* layer);   // spans laid out again, rows dropped
void Backlog_updateVisibleRows(FrameLayer* layer);  // rows built and dropped for the offset
void Backlog_scrollTo(FrameLayer* layer, int offset);
void Backlog_scrollBy(FrameLayer* layer, int target, bool animate);
int Backlog_getScroll(FrameLayer* layer);
int Backlog_getTotalHeight(FrameLayer* layer);
void Backlog_getViewSize(FrameLayer* layer, int* width, int* height);
// The rows' layers dropped (their text layers stay with the log); the next updateVisibleRows
// builds them again.
void Backlog_clearRows(FrameLayer* layer);
void Backlog_stopTimers(FrameLayer* layer);  // the hover and quick-jump button timers
int Backlog_rowAt(int offset);  // the span at or before the one holding the offset

void Backlog_getSelection(FrameLayer* layer, BacklogPair* out);
void Backlog_scrollToSelection(FrameLayer* layer, BacklogPair pair);  // without animation
void Backlog_ensureVisible(FrameLayer* layer, BacklogPair pair, bool animate);
bool Backlog_findLink(BacklogPair from, BacklogPair* out, bool backwards);
bool Backlog_stepSelection(FrameLayer* layer, BacklogPair from, BacklogPair* out, bool backwards);
bool Backlog_getSelectionRect(FrameLayer* layer, BacklogPair pair, RECT* out);
bool Backlog_hitTest(FrameLayer* layer, int x, int y, BacklogPair* out);
void Backlog_toLayerPoint(FrameLayer* layer, int* x, int* y);

// Queries of the rows that exist (tests and tools).
int Backlog_visibleRowCount();
int Backlog_visibleRowEntry(int index);   // -1 outside
bool Backlog_spanOf(int entry, int* top, int* height);
FrameLayer* Backlog_rowSeparator(int index);
FrameLayer* Backlog_rowName(int index);
FrameLayer* Backlog_rowJumpHover(int index);  // the hover picture of the row's quick-jump button
BacklogPair Backlog_getHover();

void Backlog_resetForTests();
