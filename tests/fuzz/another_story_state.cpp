// The additional story's saved state (flag, folder, the story context's state with its byte
// count) read from any bytes while a story runs in a small stand-in context on a main one: the
// reader takes the state, or drops the story, or stops, without reading past the bytes; whatever
// it leaves is written again. The check of the same bytes reads within them and moves nothing. The story is made current as a launch makes it (its compile, which
// stops at the story's file outside its folder before converting anything).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_folder.h"
#include "fuzz_program.h"
#include "platform/debug_log.h"
#include "screens/another_story.h"
#include "script/processor.h"
#include "stream/stream_io.h"
#include "system/varne_system.h"

namespace {

bool Setup() {
  DebugLog_setEnabled(false);
  FuzzFolder_create("fuzz_another_story");
  FuzzFolder_put("アナザーストーリー/walk/config.cfg",
                 "[Info]\r\nTitle=walk\r\nCharacter=1\r\n[Scenario]\r\nInitialFile=..\\outside.txt\r\n");
  AnotherStory_enumerate();
  return AnotherStory_count() == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  if (!ready) __builtin_trap();
  if (size > (1u << 16)) return 0;
  ScenarioProcessor* main = VarneSystem_createMainContext(nullptr, nullptr);
  FuzzProgram_furnish(main);
  ScenarioProcessor* story = ScenarioProcessor_New(2);
  FuzzProgram_furnish(story);
  story->parent = main;
  VarneSystem_setCurrentContext(story);
  if (AnotherStory_compile(0) != 0) __builtin_trap();
  AnotherStory_setActive();

  StreamIO* in = StreamIO_Open(nullptr, u"MEM_IO");
  if (size) StreamIO_Write(in, data, int(size));
  StreamIO_Seek(in, 0, 0);
  // The check reads within the bytes and leaves the position where it was.
  VarneSystem_Another_checkStreamIO(in);
  if (StreamIO_Tell(in) != 0) __builtin_trap();
  VarneSystem_Another_readStreamIO(in);
  if (StreamIO_Tell(in) > int(size)) __builtin_trap();
  StreamIO_Close(in);
  // The current context is the story or the main one, and what is left writes out.
  ScenarioProcessor* current = VarneSystem_currentContext();
  if (current != story && current != main) __builtin_trap();
  StreamIO* out = StreamIO_Open(nullptr, u"MEM_IO");
  VarneSystem_Another_writeStreamIO(out);
  StreamIO_Close(out);
  VarneSystem_freeContexts();
  return 0;
}
