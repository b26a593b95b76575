// The save-file reader over any bytes, with stand-ins for the presentation's parts of the record
// (each reads one length-prefixed string) and for the system layer (it reads the system unit's
// state on event 3): a file is refused or loaded, never read outside its bytes. The same bytes
// are then read as the system unit's state alone and as a state stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/debug_log.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "script/compiler/compiler.h"
#include "script/processor.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"
#include "adv/save/quick_jump.h"
#include "adv/save/save_file.h"
#include "system/varne_system.h"

namespace {

constexpr const char16_t* kProgram =
    u"int route;\n"
    u"static int g_seen;\n"
    u"int plain;\n"
    u"int counts[4];\n"
    u"main:\n"
    u"\tplain = 1;\n"
    u"title:\n";

void SetUp() {
  DebugLog_setEnabled(false);
  StreamIOMan_Setup();
  Window_Init("headless");
  FrameLayer_init();
  FrameLayerClass system{};
  std::memcpy(system.name, u"FUZZSYSTEM", sizeof(u"FUZZSYSTEM"));
  system.onCreate = [](FrameLayer*) { return 1; };
  system.onEvent = [](FrameLayer*, int code, intptr_t, void* data) {
    if (code == 3) VarneSystem_Read_StreamIO(static_cast<StreamIO*>(data));
  };
  FrameLayer_registerClass(&system);
  FrameLayer_create(u"FUZZSYSTEM", 1000, FrameLayer_getRoot());
  VarneSystem_init();
  CompileOptions options;
  options.globalScope = Compiler_NewGlobalScope();
  options.functions = FunctionTable_New();
  Program* program = Compiler_CompileText(u"fuzz.vx", kProgram, &options);
  if (!program) abort();
  ScenarioProcessor_Install(VarneSystem_getMainContext(), program, options.globalScope, options.functions);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (SetUp(), true);
  (void)ready;
  if (size > (1u << 24)) return 0;
  StreamIO* stream = SaveFile_memoryStream(data, size);
  if (!stream) return 0;
  SaveFile_loadStream(stream);
  StreamIO_Seek(stream, 0, SEEK_SET);
  VarneSystem_Read_StreamIO(stream);
  StreamIO_Seek(stream, 0, SEEK_SET);
  loadStreamIO(stream);
  StreamIO_Close(stream);
  QuickJump_clear();
  Headless_ClearBoxes();
  return 0;
}
