// Save files. Sections: state and helpers; chunks; the header; writing; loading; thumbnails;
// texts and small readers.
#include "adv/save/save_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "adv/flow/adv_command.h"
#include "adv/save/quick_jump.h"
#include "adv/save/save_data.h"
#include "adv/message/scene_root.h"
#include "base/dib_image.h"
#include "base/hooks.h"
#include "base/path.h"
#include "base/wstr.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "resource/image_file.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "effects/effect_screen.h"
#include "shell/screens_services.h"
#include "stream/stream_io.h"
#include "system/setup.h"
#include "system/game_state.h"
#include "system/varne_system.h"

namespace {

// ---- state and helpers ----

constexpr char kRouteTag[4] = {'R', 'O', 'U', '1'};
constexpr char kQuickJumpTag[4] = {'Q', 'J', 'I', '1'};
// Upper bound of the buffer in copyToMemory, which takes larger data in pieces of this size.
constexpr int kCopyPiece = 65536;

// State shared by saving and loading. The thumbnail is a raw pointer owned here, so it must go
// through SaveFile_freeThumbnail before the struct is overwritten.
struct SaveFileState {
  DibImage* thumbnail = nullptr;  // pending until the save that uses it frees it
  std::u16string comment;         // at most kSaveCommentMax characters
  std::u16string gameId;
  int32_t route = 0;              // of the last file loaded
  // One buffer per reader function, so a returned pointer holds until the same function is called
  // again.
  std::u16string chapterText, slotChapterText, slotCommentText;  // the readers' buffers
};

SaveFileState& state() {
  static SaveFileState s;  // main thread only
  return s;
}

// Built byte by byte, so the file's little-endian order holds on any host and p needs no
// alignment.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void putLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// A text field: at most 1024 units up to the terminator (a field without one is cut there).
std::u16string readText(const uint8_t* field) {
  std::u16string text;
  for (size_t i = 0; i < kSaveTextUnits; ++i) {
    char16_t c = char16_t(field[2 * i] | field[2 * i + 1] << 8);
    if (!c) break;
    text += c;
  }
  return text;
}

// Cut at 1023 units (a surrogate pair kept whole), so the terminator always fits.
void putText(uint8_t* field, const std::u16string& text) {
  // Writes no terminator itself: the field must be zeroed beforehand, as SaveFile_formatHeader
  // does.
  std::u16string cut = VarneSystem_cutText(text.c_str(), kSaveTextUnits - 1);
  for (size_t i = 0; i < cut.size(); ++i) {
    field[2 * i] = uint8_t(cut[i] & 0xFF);
    field[2 * i + 1] = uint8_t(cut[i] >> 8);
  }
}

// The end position counted from the start of the stream, not from the current position, which is
// put back afterwards; -1 when the position or the end can't be had.
int64_t streamSize(StreamIO* stream) {
  int here = StreamIO_Tell(stream);
  if (here < 0 || StreamIO_Seek(stream, 0, SEEK_END) != 0) return -1;
  int end = StreamIO_Tell(stream);
  StreamIO_Seek(stream, here, SEEK_SET);
  return end;
}

// Copies count bytes of source at its position into a new MEM_IO (at 0); null when the
// source ends first.
StreamIO* copyToMemory(StreamIO* source, uint32_t count) {
  StreamIO* memory = SaveFile_memoryStream(nullptr, 0);
  if (!memory) return nullptr;
  // With a count of 100000 the buffer has 65536 bytes and the loop copies 65536, then 34464. With
  // a count of 0 the loop is skipped and an empty stream is returned.
  std::vector<uint8_t> piece(std::min<uint32_t>(count, kCopyPiece));
  for (uint32_t done = 0; done < count;) {
    int step = int(std::min<uint32_t>(count - done, kCopyPiece));
    if (StreamIO_ReadFull(source, piece.data(), step) != step || StreamIO_Write(memory, piece.data(), step) != step) {
      StreamIO_Close(memory);
      return nullptr;
    }
    done += uint32_t(step);
  }
  StreamIO_Seek(memory, 0, SEEK_SET);
  return memory;
}

}  // namespace

// The caller owns the stream and closes it. With size 0 the bytes are not looked at, so null is
// fine then and gives an empty stream to write into.
StreamIO* SaveFile_memoryStream(const uint8_t* bytes, size_t size) {
  // StreamIO_Write takes the length as an int, so a larger size would not survive the cast below.
  if (size > INT32_MAX) return nullptr;
  StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
  if (!stream) return nullptr;
  if (size && StreamIO_Write(stream, bytes, int(size)) != int(size)) {
    StreamIO_Close(stream);
    return nullptr;
  }
  StreamIO_Seek(stream, 0, SEEK_SET);
  return stream;
}

int64_t SaveFile_bytesLeft(StreamIO* stream) {
  int here = StreamIO_Tell(stream);
  int64_t size = here < 0 ? -1 : streamSize(stream);
  // A position past the end counts as 0 bytes left, which keeps -1 for failure alone.
  return size < 0 ? -1 : std::max<int64_t>(size - here, 0);
}

// ---- chunks ----

int Chunk_begin(Chunk* chunk, StreamIO* stream, const char tag[4]) {
  // Writes the tag and a size of 0 as a placeholder; Chunk_end fills in the real size. Everything
  // written between the two calls is the chunk's payload.
  std::memcpy(chunk->tag, tag, 4);
  if (StreamIO_Write(stream, tag, 4) != 4) return 0;
  // The position of the size field, not of the tag or the payload. Chunk_end and Chunk_endRead
  // both count from here.
  chunk->position = StreamIO_Tell(stream);
  return VarneSystem_writeI32(stream, 0) ? 1 : 0;
}

int Chunk_end(Chunk* chunk, StreamIO* stream) {
  int end = StreamIO_Tell(stream);
  // Also catches a failed Tell, whose negative result would otherwise turn into a huge unsigned
  // size.
  if (end < chunk->position + 4) return 0;
  // The 4 taken off is the size field itself. For a tag at 100, position is 104 and a 4-byte
  // payload fills 108 to 111; end is 112 and the size 112 - 104 - 4 = 4.
  chunk->size = uint32_t(end - chunk->position - 4);
  bool ok = StreamIO_Seek(stream, chunk->position, SEEK_SET) == 0 && VarneSystem_writeI32(stream, int32_t(chunk->size));
  // The stream goes back to the end even when patching failed, so whatever is written next does
  // not land on the payload.
  return StreamIO_Seek(stream, end, SEEK_SET) == 0 && ok ? 1 : 0;
}

int Chunk_read(Chunk* chunk, StreamIO* stream, const char tag[4]) {
  std::memcpy(chunk->tag, tag, 4);
  int start = StreamIO_Tell(stream);
  uint8_t head[8];
  // Only three characters of the tag must match. The fourth is the version, so a chunk with
  // another last character is still accepted and its version handed to the caller.
  if (StreamIO_ReadFull(stream, head, 8) != 8 || std::memcmp(head, tag, 3) != 0) {
    DebugLog(u"! error %c%c%c%c\n", tag[0], tag[1], tag[2], tag[3]);
    // Back to the start, so a missing chunk costs nothing: the next reader sees the same bytes.
    // SaveFile_loadStream relies on this when a file has no route chunk.
    StreamIO_Seek(stream, start, SEEK_SET);
    return 0;
  }
  // The character code, not the digit: a tag ending in '1' gives 49.
  chunk->version = int8_t(head[3]);
  chunk->position = start + 4;
  chunk->size = le32(head + 4);
  chunk->startTime = Timer_GetTime();
  DebugLog(u"o %c%c%c%c %d\n", tag[0], tag[1], tag[2], tag[3], int(chunk->size));
  return 1;
}

void Chunk_endRead(Chunk* chunk, StreamIO* stream) {
  // Counted from the size field, hence the 4 added to the size below: a 4-byte payload read in
  // full gives 8. A mismatch is only logged and the stream is not moved, so the next chunk is
  // looked for where the reader stopped.
  int64_t consumed = int64_t(StreamIO_Tell(stream)) - chunk->position;
  if (consumed != int64_t(chunk->size) + 4) DebugLog(u"! size error %d != %d\n", int(chunk->size), int(consumed - 4));
  DebugLog(u"o read time: %d", int(Timer_GetTime() - chunk->startTime));
}

// ---- the header ----

void SaveFile_parseHeader(const uint8_t* b, SaveFileHeader* h) {
  // Expects kSaveHeaderSize bytes and checks no value; SaveFile_readHeader does the checking.
  h->magic = le32(b);
  h->version = le32(b + 4);
  h->headerSize = le32(b + 8);
  h->dataSize = le32(b + 12);
  h->reserved = le32(b + 16);
  h->thumbnailSize = le32(b + 20);
  // The GUID takes bytes 24 to 39: its first three members are little-endian numbers, the last
  // eight bytes are copied as they stand.
  h->gameId.Data1 = le32(b + 24);
  h->gameId.Data2 = uint16_t(b[28] | b[29] << 8);
  h->gameId.Data3 = uint16_t(b[30] | b[31] << 8);
  std::memcpy(h->gameId.Data4, b + 32, 8);
  h->title = readText(b + kSaveTitleOffset);
  h->slotName = readText(b + kSaveSlotNameOffset);
  h->chapter = readText(b + kSaveChapterOffset);
  h->comment = readText(b + kSaveCommentOffset);
}

void SaveFile_formatHeader(const SaveFileHeader& h, uint8_t* b) {
  // The zeros also supply the terminators of the text fields, which putText leaves out.
  std::memset(b, 0, kSaveHeaderSize);
  putLe32(b, h.magic);
  putLe32(b + 4, h.version);
  putLe32(b + 8, h.headerSize);
  putLe32(b + 12, h.dataSize);
  putLe32(b + 16, h.reserved);
  putLe32(b + 20, h.thumbnailSize);
  putLe32(b + 24, h.gameId.Data1);
  b[28] = uint8_t(h.gameId.Data2);
  b[29] = uint8_t(h.gameId.Data2 >> 8);
  b[30] = uint8_t(h.gameId.Data3);
  b[31] = uint8_t(h.gameId.Data3 >> 8);
  std::memcpy(b + 32, h.gameId.Data4, 8);
  putText(b + kSaveTitleOffset, h.title);
  putText(b + kSaveSlotNameOffset, h.slotName);
  putText(b + kSaveChapterOffset, h.chapter);
  putText(b + kSaveCommentOffset, h.comment);
}

// fileSize is the number of bytes from the header's start to the end of the file; a negative value
// skips the size check. The header is filled in even when it is refused, so use it only after
// true.
bool SaveFile_readHeader(StreamIO* stream, int64_t fileSize, SaveFileHeader* header) {
  std::vector<uint8_t> bytes(kSaveHeaderSize);
  if (StreamIO_ReadFull(stream, bytes.data(), int(kSaveHeaderSize)) != int(kSaveHeaderSize)) {
    DebugLog(u"! save file: no header\n");
    return false;
  }
  SaveFile_parseHeader(bytes.data(), header);
  // Holds the first reason for refusal. The sum of the sizes below is made in 64 bits, because two
  // 32-bit sizes could wrap around to a small number and pass.
  const char16_t* why = nullptr;
  if (header->magic != kSaveMagic) why = u"magic";
  else if (header->version != kSaveVersion) why = u"version";
  else if (header->headerSize != kSaveHeaderSize) why = u"header size";
  else if (fileSize >= 0 && uint64_t(kSaveHeaderSize) + header->dataSize + header->thumbnailSize > uint64_t(fileSize))
    why = u"sizes past the end of the file";
  if (why) DebugLog(u"! save file refused: %s\n", why);
  return !why;
}

// ---- writing ----

int SaveFile_write(StreamIO* stream, const char16_t* slotName) {
  SaveFileState& s = state();
  // A thumbnail already pending is used as it is. It is not freed here, so further writes store
  // the same picture until SaveFile_freeThumbnail is called.
  if (!s.thumbnail) SaveFile_makeThumbnailOnce();
  int base = StreamIO_Tell(stream);
  // Zeros hold the header's place, since its sizes are known only once data and thumbnail are
  // written. The order after it is route chunk, game-state record, quick-jump chunk, bitmap;
  // SaveFile_loadStream reads the data in that order.
  std::vector<uint8_t> header(kSaveHeaderSize, 0);
  if (base < 0 || StreamIO_Write(stream, header.data(), int(header.size())) != int(header.size())) return 0;
  Chunk chunk;
  bool ok = Chunk_begin(&chunk, stream, kRouteTag) && VarneSystem_writeI32(stream, VarneSystem_getVar(u"route")) &&
            Chunk_end(&chunk, stream);
  ok = ok && GlobalSave(stream);
  ok = ok && Chunk_begin(&chunk, stream, kQuickJumpTag);
  // QuickJump_writeState reports failure by throwing. Caught here, it becomes a result of 0 like
  // the other failures.
  try {
    if (ok) QuickJump_writeState(stream);
  } catch (vx::Error e) {
    DebugLog(u"! save file: quick-jump data not written (%d)\n", int(e));
    ok = false;
  }
  ok = ok && Chunk_end(&chunk, stream);
  int dataEnd = StreamIO_Tell(stream);
  ok = ok && dataEnd >= base + int(kSaveHeaderSize);
  // Without a thumbnail the save still succeeds, with a thumbnail size of 0.
  if (ok && s.thumbnail) ok = DibImage_writeBmp(s.thumbnail, stream) == 1;
  int end = StreamIO_Tell(stream);
  if (!ok || end < dataEnd) {
    DebugLog(u"! save file: writing %s failed\n", slotName ? slotName : u"");
    return 0;
  }
  SaveFileHeader h;
  h.magic = kSaveMagic;
  h.version = kSaveVersion;
  h.headerSize = kSaveHeaderSize;
  // Sizes are relative to base, so the file may start anywhere in the stream. With 5000 bytes of
  // data and a bitmap of 100000, dataEnd - base is the header size + 5000, which gives 5000 here
  // and 100000 for the thumbnail.
  h.dataSize = uint32_t(dataEnd - base) - kSaveHeaderSize;
  h.thumbnailSize = uint32_t(end - dataEnd);
  GuidText_parse(s.gameId.c_str(), &h.gameId);
  h.title = Setup_getTitle();
  h.slotName = slotName ? slotName : u"";
  h.chapter = VarneSystem_getChapter();
  h.comment = s.comment;
  SaveFile_formatHeader(h, header.data());
  ok = StreamIO_Seek(stream, base, SEEK_SET) == 0 && StreamIO_Write(stream, header.data(), int(header.size())) == int(header.size());
  // Leaves the stream behind the thumbnail, not behind the header just rewritten.
  return StreamIO_Seek(stream, end, SEEK_SET) == 0 && ok ? 1 : 0;
}

// ---- loading ----

int SaveFile_load(const char16_t* path) {
  DebugLog(u"loadgame : %s\n", path ? path : u"");
  StreamIO* file = path ? StreamIO_Open(path, u"FILE") : nullptr;
  if (!file) return 0;
  int result = SaveFile_loadStream(file);
  StreamIO_Close(file);
  return result;
}

int SaveFile_loadStartFile(const char16_t* path) {
  // Only a path starting with '/' gets the second try below, as a host path in UTF-8; others load
  // the usual way.
  if (!path || path[0] != u'/') return SaveFile_load(path);
  DebugLog(u"loadgame : %s\n", path);
  StreamIO* file = StreamIO_Open(path, u"FILE");
  if (!file) file = LFile_openHost(Text_ToUtf8(path).c_str());
  if (!file) return 0;
  int result = SaveFile_loadStream(file);
  StreamIO_Close(file);
  return result;
}

int SaveFile_loadStream(StreamIO* file) {
  SaveFileHeader header;
  int start = StreamIO_Tell(file);
  int64_t size = streamSize(file);
  // The checks come before any game state changes, so a refused file leaves the running game as it
  // was.
  if (start < 0 || size < 0 || !SaveFile_readHeader(file, size - start, &header)) return 0;
  // The data alone, in memory: no reader can run past its end into the thumbnail.
  StreamIO* data = copyToMemory(file, header.dataSize);
  if (!data) return 0;
  // Stays 0 when the file has no route chunk; loading goes on with the record at the same
  // position.
  int32_t route = 0;
  Chunk chunk;
  if (Chunk_read(&chunk, data, kRouteTag)) {
    VarneSystem_readI32(data, &route);
    Chunk_endRead(&chunk, data);
  }
  // A running scene replay ends, but only once the record is known to load.
  auto endSceneReplay = [] {
    if (Hook_call(ScreensServices_get(), &ScreensServices::SceneMode_isReplaying)) Hook_call(ScreensServices_get(), &ScreensServices::SceneMode_endReplay);
  };
  // Negative gives up the load before route, quick-jump lists and chapter are touched. 0 means no
  // record was found, and the rest is still read.
  int loaded = SaveFile_loadRecord(data, endSceneReplay);
  if (loaded < 0) {
    StreamIO_Close(data);
    return 0;
  }
  if (loaded == 0) endSceneReplay();  // not a record: the rest of the file still loads
  // Set only now, so a failed load keeps the route of the file loaded before.
  state().route = route;
  if (Chunk_read(&chunk, data, kQuickJumpTag)) {
    try {
      QuickJump_readState(data);
    } catch (vx::Error e) {
      DebugLog(u"! save file: quick-jump data damaged (%d); the lists are emptied\n", int(e));
      // The error may come after part of the lists was read; emptying them leaves no half-read
      // state.
      QuickJump_clear();
    }
    Chunk_endRead(&chunk, data);
  } else {
    // The lists held now belong to the game left behind: none of its snapshots fits this one.
    DebugLog(u"! save file: no quick-jump data; the lists are emptied\n");
    QuickJump_clear();
  }
  StreamIO_Close(data);
  // The chapter comes from the header, not from the data chunks.
  VarneSystem_setChapter(header.chapter.c_str());
  VarneSystem_setGameInProgress(1);
  PrevSelect_clear();
  return 1;
}

int32_t SaveFile_getRoute() { return state().route; }

// ---- thumbnails ----

bool SaveFile_seekThumbnail(StreamIO* stream) {
  SaveFileHeader header;
  int start = StreamIO_Tell(stream);
  // The -1 skips the size check, as the file's size is not determined here.
  if (start < 0 || !SaveFile_readHeader(stream, -1, &header)) return false;
  // Summed in 64 bits and compared with INT32_MAX before the cast, since the seek takes an int.
  int64_t at = int64_t(start) + kSaveHeaderSize + header.dataSize;
  return at <= INT32_MAX && StreamIO_Seek(stream, int(at), SEEK_SET) == 0;
}

// Gives a stream placed at the thumbnail, which the caller closes. Null for a path without the
// save extension (any case), a missing file or a refused header.
StreamIO* SaveFile_open(const char16_t* path) {
  const char16_t* ext = path ? Path_GetExtension(path) : nullptr;
  if (!ext || !U16_IEquals(ext, Setup_saveExtension())) return nullptr;
  StreamIO* stream = StreamIO_Open(path, u"FILE");
  if (stream && !SaveFile_seekThumbnail(stream)) {
    StreamIO_Close(stream);
    return nullptr;
  }
  return stream;
}

// The caller frees the image.
DibImage* SaveFile_loadThumbnail(const char16_t* path) {
  StreamIO* stream = SaveFile_open(path);
  if (!stream) return nullptr;
  DibImage* image = Bmp_read(stream);
  StreamIO_Close(stream);
  return image;
}

int SaveFile_thumbnailSize(const char16_t* path, int* width, int* height) {
  *width = *height = 0;
  // Width and height are 0 already, so each failure below leaves them defined. Only the bitmap's
  // header is read, not its pixels.
  StreamIO* stream = SaveFile_open(path);
  if (!stream) return 0;
  BitmapInfoHeader info{};
  int ok = DibImage_readBmpHeader(stream, &info);
  StreamIO_Close(stream);
  if (!ok) return 0;
  *width = info.biWidth;
  *height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
  return 1;
}

namespace {

// The 32-bit image as 24 bits (alpha dropped).
void packTo24(DibImage* dst, const DibImage* src) {
  // The size is taken from dst, so src must be at least as large; scaleCapture creates both with
  // the same size.
  int w = dst->header.biWidth, rows = dst->header.biHeight;
  for (int y = 0; y < rows; ++y) {
    const uint8_t* in = DibImage_rowFromTop(src, y);
    uint8_t* out = DibImage_rowFromTop(dst, y);
    // Pixel 2, for example, goes from bytes 8 to 10 of the source row to bytes 6 to 8 of the
    // target row.
    for (int x = 0; x < w; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
  }
}

// Shrinks (or enlarges) the capture into the 24-bit thumbnail by box averaging.
void scaleCapture(DibImage* thumbnail, const DibImage* capture) {
  int bits = capture->header.biBitCount;
  if (bits == 24) {
    DibImage_scaleInto(thumbnail, capture);
    return;
  }
  // Null when the capture has 32 bits already and can be scaled directly. Any other depth but 24
  // is converted first, then scaled at 32 bits and packed.
  DibImage* wide = bits == 32 ? nullptr : DibImage_to32(capture);
  DibImage* scaled = DibImage_create(32, thumbnail->header.biWidth, thumbnail->header.biHeight);
  if (scaled) {
    DibImage_scaleInto(scaled, wide ? wide : capture);
    packTo24(thumbnail, scaled);
  }
  DibImage_free(scaled);
  DibImage_free(wide);
}

}  // namespace

// The caller owns the result, and the capture stays the caller's. A null capture still gives a
// thumbnail, so a save does not fail for want of a picture.
DibImage* SaveFile_thumbnailOf(const DibImage* capture) {
  int width = Setup_getIniInt(u"SYSTEM", u"ThumbnailWidth", 213);
  int height = Setup_getIniInt(u"SYSTEM", u"ThumbnailHeight", 160);
  DibImage* thumbnail = DibImage_create(24, width, height);
  if (!thumbnail) {
    DebugLog(u"! thumbnail of %d x %d refused\n", width, height);
    return nullptr;
  }
  if (capture) scaleCapture(thumbnail, capture);
  else DebugLog(u"! thumbnail: the screen was not rendered; the thumbnail is black\n");
  return thumbnail;
}

DibImage* SaveFile_makeThumbnail() {
  FrameLayer* sceneRoot = Cutin2_get();
  // The layers are told 1 before the screen is rendered and 0 after it. The two must stay paired
  // around the rendering, and both go to the root fetched above.
  if (sceneRoot) FrameLayer_broadcast(sceneRoot, LAYER_EVENT_THUMBNAIL, 1, nullptr);
  DibImage* capture = Screen_renderToDib(VarneSystem_getActiveScreenId());
  if (sceneRoot) FrameLayer_broadcast(sceneRoot, LAYER_EVENT_THUMBNAIL, 0, nullptr);
  DibImage* thumbnail = SaveFile_thumbnailOf(capture);
  DibImage_free(capture);
  return thumbnail;
}

void SaveFile_makeThumbnailOnce() {
  SaveFileState& s = state();
  // Does nothing while one is pending, so a picture taken earlier is the one SaveFile_write
  // stores.
  if (!s.thumbnail) s.thumbnail = SaveFile_makeThumbnail();
}

int SaveFile_freeThumbnail() {
  SaveFileState& s = state();
  if (!s.thumbnail) return 0;
  DibImage_free(s.thumbnail);
  // Must be null after freeing: SaveFile_makeThumbnailOnce and SaveFile_write take any other value
  // for a usable picture.
  s.thumbnail = nullptr;
  return 1;
}

// Still owned by the state: don't free it, and don't keep it past SaveFile_freeThumbnail.
const DibImage* SaveFile_pendingThumbnail() { return state().thumbnail; }

// ---- texts and small readers ----

int SaveFile_slotPath(int slot, std::u16string* path) {
  std::u16string name;
  // With the number format "%d", slot 0 outside both rings gives "Save 1", to which the extension
  // is added. The result of 1 says nothing about whether the file exists.
  SaveData_formatSlotName(slot, &name);
  *path = Setup_saveFilePath((name + u"." + Setup_saveExtension()).c_str());
  return 1;
}

namespace {

// A text field of a file's header, read without checking the header.
std::u16string headerText(const char16_t* path, int offset) {
  StreamIO* stream = path ? StreamIO_Open(path, u"FILE") : nullptr;
  if (!stream) return u"";
  // Zeroed, so a field cut short by the end of the file still ends in a terminator.
  std::vector<uint8_t> field(kSaveTextUnits * 2, 0);
  bool ok = StreamIO_Seek(stream, offset, SEEK_SET) == 0;
  if (ok) StreamIO_ReadFull(stream, field.data(), int(field.size()));  // a short file reads as zeros
  StreamIO_Close(stream);
  return ok ? readText(field.data()) : u"";
}

std::u16string slotFile(int slot) {
  std::u16string path;
  SaveFile_slotPath(slot, &path);
  return path;
}

}  // namespace

const char16_t* SaveFile_readChapter(const char16_t* path) {
  std::u16string& text = state().chapterText;
  text = headerText(path, kSaveChapterOffset);
  return text.c_str();
}

// Uses another buffer than SaveFile_slotComment, so both texts of a slot can be held together; a
// call for a second slot overwrites the first chapter.
const char16_t* SaveFile_slotChapter(int slot) {
  std::u16string& text = state().slotChapterText;
  text = headerText(slotFile(slot).c_str(), kSaveChapterOffset);
  return text.c_str();
}

const char16_t* SaveFile_slotComment(int slot) {
  std::u16string& text = state().slotCommentText;
  text = headerText(slotFile(slot).c_str(), kSaveCommentOffset);
  return text.c_str();
}

int32_t SaveFile_readRoute(const char16_t* path) {
  StreamIO* stream = path ? StreamIO_Open(path, u"FILE") : nullptr;
  if (!stream) return 0;
  int32_t route = 0;
  Chunk chunk;
  // Works because SaveFile_write puts the route chunk directly behind the header, so the record
  // need not be read. The header itself is not checked.
  if (StreamIO_Seek(stream, int(kSaveHeaderSize), SEEK_SET) == 0 && Chunk_read(&chunk, stream, kRouteTag) &&
      !VarneSystem_readI32(stream, &route))
    route = 0;
  StreamIO_Close(stream);
  return route;
}

void SaveFile_setComment(const char16_t* text) { state().comment = VarneSystem_cutText(text, kSaveCommentMax); }
void SaveFile_clearComment() { state().comment.clear(); }
const std::u16string& SaveFile_getComment() { return state().comment; }
void SaveFile_setGameId(const char16_t* text) { state().gameId = text ? text : u""; }

void SaveFile_resetForTests() {
  // Has to come first: the assignment below would drop the only pointer to the thumbnail.
  SaveFile_freeThumbnail();
  state() = SaveFileState{};
}
