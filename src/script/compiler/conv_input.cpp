/*
 * Opens a script source by trying one candidate name after another until a stream opens, with the
 * table kTries fixing both the order and the reader class for each extension.
 * ScenarioConv_InputNames builds its list from the same table, so the names it gives stay in step
 * with what is opened.
 */
#include "script/compiler/conv_input.h"

#include "base/path.h"
#include "platform/debug_log.h"
#include "stream/stream_io.h"

namespace {

struct Try {
  const char16_t* extension;  // null: the path as given
  const char16_t* streamClass;
};
const Try kTries[] = {{u"vx", u"UTF8_I"}, {u"mls", u"MLS"}, {u"txt", u"MBC_I"}, {nullptr, u"MBC_I"}};

std::u16string Candidate(const std::u16string& path, const Try& t) {
  std::u16string candidate = path;
  if (t.extension) Path_SetExtension(&candidate, t.extension);
  return candidate;
}

}  // namespace

std::vector<std::u16string> ScenarioConv_InputNames(const std::u16string& path) {
  std::vector<std::u16string> names;
  for (const Try& t : kTries) names.push_back(Candidate(path, t));
  return names;
}

StreamIO* ScenarioConv_OpenInput(const std::u16string& path, std::u16string* openedPath) {
  if (openedPath) openedPath->clear();
  for (const Try& t : kTries) {
    std::u16string candidate = Candidate(path, t);
    StreamIO* stream = StreamIO_Open(candidate.c_str(), t.streamClass);
    if (stream && t.extension && std::u16string(t.extension) == u"mls") {
      // The container holds code page 932 text: decode it over the inflated bytes.
      StreamIO* text = StreamIO_OpenOver(stream, u"MBC_I:@");
      StreamIO_Close(stream);
      stream = text;
    }
    // Null here also covers a container that opened but could not be decoded; the loop then goes
    // on to the next candidate.
    if (stream) {
      DebugLog(u"open in : '%s'\n", candidate.c_str());
      if (openedPath) *openedPath = candidate;
      return stream;
    }
  }
  DebugLog(u"open in error : '%s'\n", path.c_str());
  return nullptr;
}
