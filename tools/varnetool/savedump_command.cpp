// varnetool savedump FILE [--thumb OUT.png]: what a save file holds, as the engine reads it:
// the header fields, the chunks ("ROU1" with the route, the game-state record with its kind and
// the size of its processor state, "QJI1" with the position, the snapshots and the recorded
// values; snapshots are inflated for their sizes up to a total, see kInflatedInAll), and the
// thumbnail, written as a PNG with --thumb. A header the engine would refuse
// is reported and gives exit status 1; the rest is shown as far as it can be read.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/dib_image.h"
#include "commands.h"
#include "platform/format.h"
#include "platform/text.h"
#include "resource/image_file.h"
#include "stream/stream_io.h"
#include "adv/save/quick_jump.h"
#include "adv/save/save_file.h"

namespace {

void Line(const std::u16string& text) { Tool_Print(text + u"\n"); }

std::u16string Number(int64_t value) { return Text_FromUtf8(std::to_string(value)); }

uint32_t U32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
  return v;
}

std::u16string GuidText(const GUID& g) {
  return Fmt_String(u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                    g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// The "QJI1" chunk is the one that ends the data: its tag lies where its size reaches the end.
size_t FindQuickJump(const std::string& bytes, size_t from, size_t end) {
  size_t found = 0;
  for (size_t at = bytes.find("QJI1", from); at != std::string::npos && at + 8 <= end; at = bytes.find("QJI1", at + 1))
    if (at + 8 + U32(bytes, at + 4) == end) found = at;
  return found;
}

void DumpRecord(const std::string& bytes, size_t at, size_t end) {
  if (at + 20 > end || bytes.compare(at, 16, std::string("VARNESYSTEM\0\0\0\0\0", 16)) != 0) {
    Line(u"record at " + Number(int64_t(at)) + u": not a game-state record");
    return;
  }
  Line(u"record at " + Number(int64_t(at)) + u": VARNESYSTEM, save value " + Number(int32_t(U32(bytes, at + 16))));
  size_t kindAt = at + 20;
  if (kindAt + 12 <= end && bytes.compare(kindAt + 4, 3, "SPS") == 0) {
    Line(u"  kind " + Number(int32_t(U32(bytes, kindAt))));
    Line(u"  chunk SPST at " + Number(int64_t(kindAt + 4)) + u": " + Number(U32(bytes, kindAt + 8)) + u" bytes");
  } else {
    Line(u"  no processor state (the saved context had no program)");
  }
}

// Each snapshot is inflated only to show its size, and each may be up to kQuickJumpMaxState:
// the dump inflates snapshots until their sizes add up to that much (as much as one snapshot
// may hold, far more than a play-through's snapshots together) and only counts the rest, so
// that a file of many large snapshots is dumped in about a second.
constexpr uint64_t kInflatedInAll = kQuickJumpMaxState;

void DumpQuickJump(StreamIO* data) {
  try {
    QuickJump_readState(data);
  } catch (vx::Error e) {
    Line(u"  damaged (error " + Number(int(e)) + u")");
    return;
  }
  Line(u"  position " + Number(QuickJump_getPosition()));
  Line(u"  snapshots: " + Number(int64_t(QuickJump_snapshots().size())));
  uint64_t inflated = 0;
  for (const QuickJumpSnapshot& s : QuickJump_snapshots()) {
    std::u16string size = u"not inflated (the dump inflates " + Number(int64_t(kInflatedInAll)) + u" bytes in all)";
    if (inflated < kInflatedInAll) {
      StreamIO* packed = SaveFile_memoryStream(s.state.data(), s.state.size());
      StreamIO* state = QuickJump_decompress(packed);
      size = state ? Number(int64_t(MemStream_Size(state))) + u" bytes of state" : u"not readable";
      if (state) inflated += MemStream_Size(state);
      StreamIO_Close(state);
      StreamIO_Close(packed);
    }
    Line(u"    at " + Number(s.position) + u": value index " + Number(s.valueIndex) + u", " +
         Number(int64_t(s.state.size())) + u" bytes compressed, " + size);
  }
  std::u16string values = u"  values: " + Number(int64_t(QuickJump_values().size()));
  for (int32_t v : QuickJump_values()) values += u" " + Number(v);
  Line(values);
}

int DumpThumbnail(const std::string& bytes, size_t at, const char* out) {
  DibImage* image = at < bytes.size() ? ImageFile_decodeMemory(IMAGE_KIND_BMP, bytes.data() + at, int(bytes.size() - at), 0)
                                      : nullptr;
  if (!image) {
    Line(u"thumbnail: none");
    return out ? 1 : 0;
  }
  int w = image->header.biWidth, h = image->header.biHeight, bits = image->header.biBitCount;
  Line(u"thumbnail: " + Number(w) + u" x " + Number(h) + u", " + Number(bits) + u" bits");
  int status = 0;
  if (out) {
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    int step = bits / 8;
    for (int y = 0; y < h && step >= 3; ++y) {
      const uint8_t* row = DibImage_rowFromTop(image, y);
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = row + x * step;
        pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
    }
    if (Tool_WriteFramePng(out, pixels, uint32_t(w), uint32_t(h))) {
      std::printf("thumbnail written to %s\n", out);
    } else {
      std::fprintf(stderr, "varnetool savedump: cannot write %s\n", out);
      status = 1;
    }
  }
  DibImage_free(image);
  return status;
}

int Run(int argc, char** argv) {
  const char* path = nullptr;
  const char* thumb = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--thumb") == 0 && i + 1 < argc) thumb = argv[++i];
    else if (!path) path = argv[i];
  }
  if (!path) {
    std::fprintf(stderr, "usage: varnetool savedump FILE [--thumb OUT.png]\n");
    return 2;
  }
  std::string bytes;
  if (!Tool_ReadFile(path, &bytes)) {
    std::fprintf(stderr, "varnetool savedump: cannot read %s\n", path);
    return 1;
  }
  StreamIOMan_Setup();
  Line(u"file: " + Text_FromUtf8(path) + u" (" + Number(int64_t(bytes.size())) + u" bytes)");
  if (bytes.size() < kSaveHeaderSize) {
    Line(u"refused: shorter than the 8232-byte header");
    return 1;
  }
  SaveFileHeader h;
  SaveFile_parseHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &h);
  Line(u"magic: " + Text_FromUtf8(bytes.substr(0, 4)) + (h.magic == kSaveMagic ? u"" : u" (not RGMH)"));
  Line(u"version: " + Number(h.version));
  Line(u"header size: " + Number(h.headerSize));
  Line(u"data size: " + Number(h.dataSize));
  Line(u"reserved: " + Number(h.reserved));
  Line(u"thumbnail size: " + Number(h.thumbnailSize));
  Line(u"game id: " + GuidText(h.gameId));
  Line(u"title: " + h.title);
  Line(u"slot name: " + h.slotName);
  Line(u"chapter: " + h.chapter);
  Line(u"comment: " + h.comment);
  uint64_t dataEnd = uint64_t(kSaveHeaderSize) + h.dataSize;
  if (h.magic != kSaveMagic || h.version != kSaveVersion || h.headerSize != kSaveHeaderSize ||
      dataEnd + h.thumbnailSize > bytes.size()) {
    Line(u"refused: the header does not match the file");
    return 1;
  }

  StreamIO* data = SaveFile_memoryStream(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(dataEnd));
  Chunk chunk;
  size_t recordAt = kSaveHeaderSize;
  StreamIO_Seek(data, int(kSaveHeaderSize), SEEK_SET);
  if (Chunk_read(&chunk, data, "ROU1")) {
    // The route is read only where the data holds its four bytes.
    std::u16string route = kSaveHeaderSize + 12 <= dataEnd ? u"route " + Number(int32_t(U32(bytes, 8240)))
                                                             : u"no route (the data ends first)";
    Line(u"chunk ROU1 at 8232: " + Number(chunk.size) + u" bytes, " + route);
    recordAt = kSaveHeaderSize + 8 + chunk.size;
  } else {
    Line(u"chunk ROU1: none");
  }
  DumpRecord(bytes, recordAt, size_t(dataEnd));
  size_t quickJumpAt = FindQuickJump(bytes, recordAt, size_t(dataEnd));
  if (quickJumpAt) {
    Line(u"chunk QJI1 at " + Number(int64_t(quickJumpAt)) + u": " + Number(U32(bytes, quickJumpAt + 4)) + u" bytes");
    StreamIO_Seek(data, int(quickJumpAt + 8), SEEK_SET);
    DumpQuickJump(data);
  } else {
    Line(u"chunk QJI1: none");
  }
  StreamIO_Close(data);
  int status = DumpThumbnail(bytes, size_t(dataEnd), thumb);
  StreamIOMan_Release();
  return status;
}

}  // namespace

VARNETOOL_COMMAND(savedump, "savedump FILE [--thumb OUT.png]  print a save file's header, chunks and quick-jump data; write its thumbnail",
                  Run);
