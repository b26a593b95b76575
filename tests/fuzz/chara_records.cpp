// Fuzzes the characters' saved records and motion texts: any bytes are read as the registry's
// record (with its emotion icons), as one character record, as the balloon list, as a variables
// text and as a timeline document; each is refused or read without reading past its bytes, and a
// registry that loads saves again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "adv/stage/chara.h"
#include "adv/stage/chara_record.h"
#include "adv/stage/motion.h"
#include "adv/message/word_balloon.h"
#include "format/bin_io.h"
#include "format/json.h"
#include "platform/debug_log.h"
#include "stream/stream_io.h"
#include "adv/save/save_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  StreamIOMan_Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  if (StreamIO* stream = SaveFile_memoryStream(data, size)) {
    if (Chara_load(stream)) {
      StreamIO* out = StreamIO_Open(nullptr, u"MEM_IO");
      Chara_save(out);
      StreamIO_Close(out);
    }
    StreamIO_Close(stream);
  }
  MemBinSource source(data, size);
  CharaRecord_free(CharaRecord_read(&source));
  if (StreamIO* stream = SaveFile_memoryStream(data, size)) {
    WordBalloonList_load(stream);
    StreamIO_Close(stream);
  }
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Motion_release(VariablesText_parse(text));
  std::unique_ptr<Timeline> timeline(Timeline_fromDocument(json_parseUtf8(text)));
  Motion_release(Timeline_getVariables(timeline.get()));
  Chara_resetForTests();
  return 0;
}
