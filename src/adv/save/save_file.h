// Save files, the chunk framing inside them and the game-state record.
//
// A save file (little-endian):
//   0     "RGMH" (0x484d4752), u32 version 1, u32 header size 8232, u32 data size (8232 to the
//         end of the "QJI1" chunk), u32 0, u32 thumbnail size (the rest of the file)
//   24    16 bytes: the GUID of the game definition's GameID text, zeros when it does not parse
//   40    2048 bytes each: game title, slot name, chapter, save comment (UTF-16, terminated,
//         zero-filled; written cut at 1023 units, read up to 1024 units or the terminator)
//   8232  chunk "ROU1" (i32 value of the script variable "route"), the game-state record,
//         chunk "QJI1" (the quick-jump body, adv/save/quick_jump.h)
//   then  the thumbnail as a BMP file (24 bits, normally 213 x 160: 102,454 bytes)
// A chunk is a four-byte tag whose fourth byte is its version, a u32 body size, the body.
//
// The game-state record (GlobalSave, GlobalLoad): "VARNESYSTEM" and five zero bytes, the i32
// save value; then, when the saved context (the current context's parent, else the current
// one) has a program: its i32 kind, chunk "SPST" (its processor state), the another-story
// state, what the screen tree writes on event 4 (the system layer writes the game-wide
// state, VarneSystem_writeStreamIO), and the delayed-tag queue. Events 3 (load) and 4 (save)
// are broadcast to the whole layer tree with the stream as the event's data pointer (argument
// 0); event 15 goes to the scene root around a thumbnail capture (argument 1, then 0), and
// event 11 with argument 1 to the active screen after a load.
//
// Writing: a file is composed in memory (MEM_IO) and written once through FILE_O, whose
// temporary copy replaces the old file only when every byte and the close succeeded; a save
// that fails anywhere leaves the old file as it was and reports 0.
//
// Loading checks before it changes anything: the header (magic, version, header size, data
// and thumbnail sizes inside the file), the processor state of chunk "SPST" (its size inside
// the data, the state accepted by the processor) and the another-story state after it (whole,
// as the screens check it). A failure there gives 0 with the game untouched. A damaged or missing "QJI1" chunk loads the game with empty quick-jump lists.
//
// Main thread only, except the thumbnail readers (SaveFile_open, SaveFile_loadThumbnail,
// SaveFile_thumbnailSize), which the resource loaders call: they touch no state but the save
// extension set at start-up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/rect.h"

struct BitmapInfoHeader;
struct DibImage;
struct StreamIO;

// ---- chunks ----------------------------------------------------------------------------------

struct Chunk {
  char tag[4] = {};          // the expected (reading) or written tag
  int8_t version = 0;        // the fourth byte read
  int32_t position = 0;      // after the tag
  uint32_t size = 0;         // the body size
  uint32_t startTime = 0;    // Chunk_read's system time, for the read time
};
// Writes the tag and a zero size; Chunk_end writes the size of what followed and returns to
// the end. 1, or 0 when the stream refused a write or a seek.
int Chunk_begin(Chunk* chunk, StreamIO* stream, const char tag[4]);
int Chunk_end(Chunk* chunk, StreamIO* stream);
// Reads a tag and a size; 1 when the first three bytes match (the fourth is the version),
// else 0 with the stream back where it was ("! error %c%c%c%c\n").
int Chunk_read(Chunk* chunk, StreamIO* stream, const char tag[4]);
// Logs "! size error %d != %d\n" when the body was not read to its declared size, then the read
// time.
void Chunk_endRead(Chunk* chunk, StreamIO* stream);

// ---- the header --------------------------------------------------------------------------------

inline constexpr uint32_t kSaveMagic = 0x484d4752;  // "RGMH"
inline constexpr uint32_t kSaveVersion = 1;
inline constexpr uint32_t kSaveHeaderSize = 8232;
inline constexpr size_t kSaveTextUnits = 1024;  // each text field
inline constexpr size_t kSaveCommentMax = 27;   // characters of the save comment
inline constexpr int kSaveTitleOffset = 40, kSaveSlotNameOffset = 2088, kSaveChapterOffset = 4136,
                     kSaveCommentOffset = 6184;

struct SaveFileHeader {
  uint32_t magic = 0, version = 0, headerSize = 0, dataSize = 0, reserved = 0, thumbnailSize = 0;
  GUID gameId{};
  std::u16string title, slotName, chapter, comment;
};
// The fields of 8232 header bytes (nothing checked).
void SaveFile_parseHeader(const uint8_t* bytes, SaveFileHeader* header);
// The 8232 bytes of a header (texts cut at 1023 units).
void SaveFile_formatHeader(const SaveFileHeader& header, uint8_t* bytes);
// Reads the header at the stream's position and checks magic, version, header size, and that
// data and thumbnail fit a file of fileSize bytes (-1: not known, sizes unchecked). False with
// a debug line when one does not.
bool SaveFile_readHeader(StreamIO* stream, int64_t fileSize, SaveFileHeader* header);

// ---- writing and loading ----------------------------------------------------------------------

// Writes a whole save file into a seekable stream (the slot writer gives a MEM_IO): the
// placeholder header, "ROU1", the game-state record, "QJI1", the pending thumbnail (one is made
// when none is pending), then the header. 1, or 0 when a part could not be written.
int SaveFile_write(StreamIO* stream, const char16_t* slotName);
// "loadgame : %s\n"; opens the path with FILE and loads it (SaveFile_loadStream). 1 when the
// game was loaded.
int SaveFile_load(const char16_t* path);
// The save file named on the command line: opened as SaveFile_load opens it, and an absolute
// path that lies outside the game's folders straight from the disk (the user named that one
// file; no folder becomes reachable by it).
int SaveFile_loadStartFile(const char16_t* path);
// Loads a save file from a stream at its start. 0 (game untouched) for a header that does not
// match or fit, or a refused processor state; otherwise the route, the record, the quick-jump
// lists (empty for a damaged body or no chunk), the header's chapter, the game in progress, the
// previous-choice ring freed; 1.
int SaveFile_loadStream(StreamIO* stream);
// The route value of the last file loaded (0 before any).
int32_t SaveFile_getRoute();

// ---- thumbnails ---------------------------------------------------------------------------------

// The file, when its extension is the save extension (any case) and its header matches,
// positioned at the thumbnail; else null.
StreamIO* SaveFile_open(const char16_t* path);
// Checks the header at the stream's position and moves to the thumbnail; false when the header
// does not match.
bool SaveFile_seekThumbnail(StreamIO* stream);
DibImage* SaveFile_loadThumbnail(const char16_t* path);
int SaveFile_thumbnailSize(const char16_t* path, int* width, int* height);  // 0 and 0 x 0
// A new 24-bit image of ThumbnailWidth x ThumbnailHeight ([SYSTEM], 213 x 160): the active
// screen rendered off-screen (between events 15 to the scene root) and scaled by box
// averaging; black when nothing renders. Null for sizes the image record refuses.
DibImage* SaveFile_makeThumbnail();
// The thumbnail of a capture of the screen: the size the engine ini asks for, box averaged, 24
// bits; black without a capture. Null only when the size is refused.
DibImage* SaveFile_thumbnailOf(const DibImage* capture);
void SaveFile_makeThumbnailOnce();  // makes the pending thumbnail when there is none
int SaveFile_freeThumbnail();       // 1 when one was pending
const DibImage* SaveFile_pendingThumbnail();

// ---- texts and small readers -------------------------------------------------------------------

int SaveFile_slotPath(int slot, std::u16string* path);  // 1
// The chapter field of a file (its header unchecked); "" when it cannot be read. The text
// lives in a buffer of this module, replaced by the next call.
const char16_t* SaveFile_readChapter(const char16_t* path);
const char16_t* SaveFile_slotChapter(int slot);  // each in a buffer of its own
const char16_t* SaveFile_slotComment(int slot);
// The "ROU1" value after the header; 0 when the file or the chunk is missing.
int32_t SaveFile_readRoute(const char16_t* path);
void SaveFile_setComment(const char16_t* text);  // cut at 27 characters
void SaveFile_clearComment();
const std::u16string& SaveFile_getComment();
// The game definition's GameID text, whose GUID the header carries. This system has no game
// definition (set-up finds none): it stays empty, and the GUID zero, unless set.
void SaveFile_setGameId(const char16_t* text);

// ---- the game-state record and the state stream ------------------------------------------------

// 1 (0 when a part of it could not be written, the layers' part included).
int GlobalSave(StreamIO* stream);
// A layer answering the save event (4) whose part of the record could not be written says so;
// the record then fails (GlobalSave gives 0), and so does the save that writes it.
void SaveFile_layerPartFailed();
// 1 when read; 0 when the name does not match (nothing read past it); -1 when the record is
// refused before anything changed (it ends early, its kind names a context that does not exist,
// or chunk "SPST" does not hold a processor state the saved context accepts).
int GlobalLoad(StreamIO* stream);
// GlobalLoad, calling `accepted` (when given) once the record was checked, before it changes
// anything.
int SaveFile_loadRecord(StreamIO* stream, void (*accepted)());
// The game-wide state (the system layer calls these on events 4 and 3).
int VarneSystem_writeStreamIO(StreamIO* stream);
int VarneSystem_Read_StreamIO(StreamIO* stream);
// Reads the state stream (chapter, then the record) and seeks the stream to 0; GlobalLoad's
// result, 0 when the chapter cannot be read.
int loadStreamIO(StreamIO* stream);
// A new MEM_IO holding the state stream, at 0 (the previous-choice ring); null when none can be
// made.
StreamIO* savePrevSelect();

// ---- helpers of the save modules ----------------------------------------------------------------

// A new MEM_IO holding a copy of the bytes, positioned at 0; null when it cannot be made.
StreamIO* SaveFile_memoryStream(const uint8_t* bytes, size_t size);
// The bytes from the position to the end of a seekable stream; -1 when it cannot tell.
int64_t SaveFile_bytesLeft(StreamIO* stream);
// Tests: the pending thumbnail freed, texts, route and game id forgotten.
void SaveFile_resetForTests();
