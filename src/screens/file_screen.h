// The save and load screen (layer class "korFile"): the save slots as pages of six framed items
// (number, thumbnail, date, comment, the "new" badge on the newest save) in a "FILELIST" paged
// list. Load mode shows ten pages (eight of ordinary slots, the quick saves, the automatic
// saves), save mode the eight ordinary pages. Loading restarts the game from the slot; saving
// asks before overwriting, takes the slot's comment, writes the slot (the save file's writer
// replaces the old file only once the new one is whole) and rebuilds its item in place.
//
// The screen's document ".\data\screen\file\file.svg" is laid out on the list's 1280 x 720 page
// and drawn through the back-buffer camera (one unit per back-buffer pixel). Its elements:
// "list_base" (the item container, moved by the list, holding "items_base", "cursor" and
// "hit"), "item_base" with "item_num", "item_date", "item_comment", "item_thumbnl" and "new"
// (the item template), the frames "load_0".."load_4" and "save_0".."save_4", and the buttons
// of the binding table. A save's route outside 0..4 shows route 0's frame.
//
// State that outlives the screen: the template, the mode, the last cursor (shared by both
// modes), the newest slot and the pool of released items (kept, hidden, under the message-box
// host so that the tree owns them). Main thread only; thumbnails load on the resource loader
// threads and are polled once per frame, at most one inserted per frame.
#pragma once
#include <cstdint>
#include <string>

#include "base/rect.h"
#include "platform/win_msg.h"

struct FrameLayer;
struct Resource;
struct ScrollList;

int FileScreen_openLoad(FrameLayer* parent);
int FileScreen_openSave(FrameLayer* parent);
intptr_t FileScreen_onCommand(FrameLayer* screen, int command, WPARAM wparam, LPARAM lparam);

// The steps of an opening, for tests and tools that drive the screen without a modal loop:
// the screen made, built and shown in the mode (0 load, 1 save), and taken down again.
FrameLayer* FileScreen_show(FrameLayer* parent, int mode);
// The first of those steps: the screen made under the dialog layer as the modal level over
// parent and built (document, bindings, template, the page's items), not yet shown.
FrameLayer* FileScreen_newInstance(FrameLayer* parent, int mode);
void FileScreen_close(FrameLayer* screen, FrameLayer* parent);

// What a slot shows stays inside the slot: the head of text whose characters, laid out as a
// text layer (RICHTEXT3D) of the font size lays them out in box (alignment as rich_string.h's
// bits; an empty face is the system font), all lie inside limit (both in the same coordinates).
// A text cut short ends with an ellipsis; a text that fits comes back whole.
std::u16string FileList_fitText(const char16_t* text, const RECT& box, const RECT& limit, int size, int alignment,
                                const char16_t* face);
// The image resource of a slot's save file (its thumbnail), loaded; null when missing.
Resource* FileList_loadSlotImage(int slot);
// The slot count of a mode: six per page, eight pages to save, ten to load.
int FileList_slotCount(int mode);
// The list of the open screen, null when none is open.
ScrollList* FileList_current();
FrameLayer* FileList_itemsContainer();
int FileList_newestSlot();
int FileList_pooledItems();
void FileList_pollThumbnails();

void FileScreen_resetForTests();
