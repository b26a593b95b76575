// Fuzzes the generated pages of cursor files: the input written as an animated cursor and as a
// cursor, each opened as a page (sizes and counts read from the file checked against it), every
// icon of the animated cursor looked up, and the pages freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/xml.h"
#include "fuzz_folder.h"
#include "platform/debug_log.h"
#include "stream/stream_io.h"
#include "svg/svg_gen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  FuzzFolder_create("varne_fuzz_svgpages");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  FuzzFolder_put("c/f.ani", bytes);
  FuzzFolder_put("c/f.cur", bytes);
  XmlDocument_free(SVGGen_openAniPage(u"c\\f.ani"));
  XmlDocument_free(SVGGen_openCursorPage(u"c\\f.cur"));
  if (StreamIO* file = StreamIO_Open(u"c\\f.ani", u"FILE")) {
    CursorEntry entry;
    for (uint32_t frame = 0; frame < 4; ++frame) AniCursor_frameInfo(file, frame, &entry);
    StreamIO_Close(file);
  }
  return 0;
}
