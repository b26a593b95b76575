#include "script/compiler/conv_input.h"

#include "platform/debug_log.h"
#include "base/path.h"
#include "stream/stream_io.h"

StreamIO* ScenarioConv_OpenInput(const std::u16string& path, std::u16string* openedPath) {
  struct Try {
    const char16_t* extension;  // null: the path as given
    const char16_t* streamClass;
  };
  static const Try tries[] = {{u"vx", u"UTF8_I"}, {u"mls", u"MLS"}, {u"txt", u"MBC_I"}, {nullptr, u"MBC_I"}};
  if (openedPath) openedPath->clear();
  for (const Try& t : tries) {
    std::u16string candidate = path;
    if (t.extension) Path_SetExtension(&candidate, t.extension);
    StreamIO* stream = StreamIO_Open(candidate.c_str(), t.streamClass);
    if (stream && t.extension && std::u16string(t.extension) == u"mls") {
      // The container holds code page 932 text: decode it over the inflated bytes.
      StreamIO* text = StreamIO_OpenOver(stream, u"MBC_I:@");
      StreamIO_Close(stream);
      stream = text;
    }
    if (stream) {
      DebugLog(u"open in : '%s'\n", candidate.c_str());
      if (openedPath) *openedPath = candidate;
      return stream;
    }
  }
  DebugLog(u"open in error : '%s'\n", path.c_str());
  return nullptr;
}
