// The game-state record and the state stream. Sections: the game-wide state; the record;
// the state stream.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adv/stage/chara.h"
#include "adv/message/message_log.h"
#include "adv/message/message_state.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "adv/message/scene_root.h"
#include "adv/message/select.h"
#include "adv/tag/tag_queue.h"
#include "adv/message/text_state.h"
#include "adv/message/varne_message.h"
#include "base/hooks.h"
#include "platform/debug_log.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "script/processor.h"
#include "script/script_io.h"
#include "shell/clock.h"
#include "shell/process.h"
#include "mixer/sound_channel.h"
#include "mixer/system_sound.h"
#include "shell/screens_services.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"
#include "system/setup.h"
#include "system/game_state.h"
#include "system/varne_system.h"

namespace {

// Writes and reads the game-state record and the state stream built on it. Writer and reader are
// mirrored: outside the "SPST" chunk the fields carry no tags, so a field added or moved on one
// side must be added or moved at the same place on the other. GlobalSave writes the name, save
// value and processor state, then broadcasts the stream so that the layers append their own parts,
// the game-wide state among them. Loading goes through the same parts in the same order. The state
// stream puts the chapter text in front of the record.
constexpr uint8_t kRecordName[16] = {'V', 'A', 'R', 'N', 'E', 'S', 'Y', 'S', 'T', 'E', 'M', 0, 0, 0, 0, 0};
constexpr char kProcessorTag[4] = {'S', 'P', 'S', 'T'};
constexpr int kAppendKind = 3;
// Limits in UTF-16 units, applied only when the names are read back; the writer stores the texts
// whole.
constexpr size_t kCgUnits = 259, kCgFolderUnits = 31;

bool writeText(StreamIO* stream, const std::u16string& text) { return WStr_Write(text.c_str(), stream) > 0; }

// A length-prefixed text; empty (false) when the stream holds none.
bool readText(StreamIO* stream, std::u16string* out) {
  char16_t* text = WStr_Read(stream);
  *out = text ? text : u"";
  // The buffer belongs to the caller and is copied before this; free accepts the null of a failed
  // read.
  free(text);
  return text != nullptr;
}

bool writeFloat(StreamIO* stream, float value) {
  int32_t bits;
  // The bit pattern is stored, not a rounded number, so the value comes back exactly: 1.0f travels
  // as the integer 1065353216 (0x3f800000).
  std::memcpy(&bits, &value, 4);
  return VarneSystem_writeI32(stream, bits);
}

bool readFloat(StreamIO* stream, float* value) {
  int32_t bits;
  if (!VarneSystem_readI32(stream, &bits)) return false;
  std::memcpy(value, &bits, 4);
  return true;
}

// False when the part did not go into the stream whole.
bool writeAnotherStory(StreamIO* stream) {
  const ScreensServices& screens = ScreensServices_get();
  if (screens.VarneSystem_Another_writeStreamIO) return screens.VarneSystem_Another_writeStreamIO(screens.user, stream);
  // The zero keeps the stream aligned, because readAnotherStory takes one i32 here when no screens
  // module is attached.
  return VarneSystem_writeI32(stream, 0);  // no story runs
}

// Whether the another-story part (it follows the processor state) is whole; the position stays.
bool anotherStoryWhole(StreamIO* stream) {
  return Hook_callOr(ScreensServices_get(), true, &ScreensServices::VarneSystem_Another_checkStreamIO, stream);
}

// Whether "system_onLoad" must run.
bool readAnotherStory(StreamIO* stream) {
  const ScreensServices& screens = ScreensServices_get();
  if (screens.VarneSystem_Another_readStreamIO) return screens.VarneSystem_Another_readStreamIO(screens.user, stream) != 0;
  // Starts at 0 so that a failed read counts as no running story.
  int32_t running = 0;
  VarneSystem_readI32(stream, &running);
  if (running) DebugLog(u"! the record holds a running additional story, which cannot be read here\n");
  return false;
}

// The context is still one of the unit's (the load's broadcasts may change the stack).
bool isLiveContext(const ScenarioProcessor* context) {
  // Only addresses are compared and the argument is never dereferenced, so a pointer to a context
  // that has since been deleted may be passed.
  if (context == VarneSystem_getMainContext() || context == VarneSystem_getAppendContext()) return true;
  for (ScenarioProcessor* p = VarneSystem_currentContext(); p; p = p->parent)
    if (p == context) return true;
  return false;
}

// Whether a listener of the save event could not write its part of the record being written.
bool& layerPartFailed() {
  // Shared between GlobalSave, which clears it just before the broadcast and tests it just after,
  // and the listeners that run in between.
  static bool failed = false;  // main thread
  return failed;
}

// Returns -1 so that a check can log and leave in one statement. Use it only ahead of the
// `accepted` call; past that point the load has no failing exit.
int refuse(const char16_t* why) {
  DebugLog(u"! GlobalLoad: the record is refused (%s); nothing was changed\n", why);
  return -1;
}

}  // namespace

// ---- the game-wide state ----

void SaveFile_layerPartFailed() { layerPartFailed() = true; }

int VarneSystem_writeStreamIO(StreamIO* stream) {
  DebugLog(u"VarneSystem_writeStreamIO:%d\n", StreamIO_Tell(stream));
  const SystemState& s = VarneSystem_state();
  const MessageFlowState& m = MessageFlow_state();
  // Results are gathered with &=, which does not short-circuit: after one failure the remaining
  // parts are still written and the answer stays 0.
  bool ok = Setup_writeProduct(stream) == 1;
  TextState_save(stream);
  ok &= VarneSystem_writeI32(stream, s.anotherStoryIndex);
  for (const std::u16string* text : {&s.currentCG, &s.currentCGFolder, &s.cgFilter, &s.charFilter, &m.frameName})
    ok &= writeText(stream, *text);
  // The first three values belong with frameName, the last text above: the reader takes those four
  // together through VarneSystem_readMessageFrame and reads the other five itself.
  for (int value : {m.frameType, m.verticalText, m.autoFrameType, s.autoSaved, s.activeScreenId, m.waitingClick,
                    s.gameInProgress, s.gameScreenId})
    ok &= VarneSystem_writeI32(stream, value);
  ok &= writeFloat(stream, m.windowAlphaOverride);
  Chara_save(stream);
  SoundChannel_WriteState(stream);
  MessageLog_saveCurrent(stream);
  Select_save(stream);
  ok &= VarneSystem_writeReadPosition(stream) == 1;
  VarneMessage_save(stream);
  Cutin2_saveState(stream);
  return ok ? 1 : 0;
}

int VarneSystem_Read_StreamIO(StreamIO* stream) {
  VarneSystem_setSavePoint(1);
  DebugLog(u"VarneSystem_Read_StreamIO:%d\n", StreamIO_Tell(stream));
  SystemState& s = VarneSystem_state();
  MessageFlowState& m = MessageFlow_state();
  bool ok = true;
  auto got = [&ok](bool read) {  // a field that did not arrive keeps its value
    // The read has already happened when its result arrives here as an argument, so one failure
    // does not stop the later reads.
    ok = ok && read;
    return read;
  };
  got(Setup_readProduct(stream) == 1);
  TextState_load(stream);
  int32_t value = 0;
  if (got(VarneSystem_readI32(stream, &value))) s.anotherStoryIndex = value;
  std::u16string text;
  if (got(readText(stream, &text))) s.currentCG = VarneSystem_cutText(text.c_str(), kCgUnits);
  if (got(readText(stream, &text))) s.currentCGFolder = VarneSystem_cutText(text.c_str(), kCgFolderUnits);
  if (got(readText(stream, &text))) s.cgFilter = text;
  if (got(readText(stream, &text))) s.charFilter = text;
  got(VarneSystem_readMessageFrame(stream) == 1);
  for (int* field : {&s.autoSaved, &s.activeScreenId, &m.waitingClick, &s.gameInProgress, &s.gameScreenId})
    if (got(VarneSystem_readI32(stream, &value))) *field = value;
  float alpha = 0;
  if (got(readFloat(stream, &alpha))) m.windowAlphaOverride = alpha;
  Chara_load(stream);
  SoundChannel_ReadState(stream);
  MessageLog_loadCurrent(stream);
  Select_load(stream);
  got(VarneSystem_readReadPosition(stream) == 1);
  VarneMessage_load(stream);
  // A copy, because the call below may assign m.frameName while it still reads its argument.
  std::u16string frame = m.frameName;
  VarneSystem_setMessageFrame(frame.c_str());
  Cutin2_loadState(stream);
  // Comes last, when the selection, the message layer and its frame have been restored.
  if (Select_isActive()) Select_openWindow();
  if (!ok) DebugLog(u"! VarneSystem_Read_StreamIO: the state ends early\n");
  return ok ? 1 : 0;
}

// ---- the record ----

ScenarioProcessor* SaveData_savedContext() {
  ScenarioProcessor* current = VarneSystem_currentContext();
  // Goes up one level only: with contexts A, B (parent A) and C (parent B), C being current, B is
  // saved.
  return current && current->parent ? current->parent : current;
}

int GlobalSave(StreamIO* stream) {
  bool ok = StreamIO_Write(stream, kRecordName, 16) == 16;
  ok &= VarneSystem_writeI32(stream, VarneSystem_getSaveValue());
  ScenarioProcessor* saved = SaveData_savedContext();
  // Without a program the record ends here after 20 bytes (16 of name, 4 of save value), and that
  // counts as success; no layer is asked for its part.
  if (!saved || !saved->program) return ok ? 1 : 0;
  ok &= VarneSystem_writeI32(stream, saved->id);
  Chunk chunk;
  ok &= Chunk_begin(&chunk, stream, kProcessorTag) == 1;
  StreamOut out(stream);
  ok &= ScenarioProcessor_WriteState(saved, out) == 1;
  ok &= Chunk_end(&chunk, stream) == 1;
  DebugLog(u"write '%c%c%c%c' %d, %d\n", 'S', 'P', 'S', 'T', chunk.position, int(chunk.size));
  // chunk.position lies just after the tag, so the body starts 4 bytes later, past the size. For a
  // record at offset 0 the position is 28 (16 + 4 + 4 + 4) and the body starts at 32.
  DebugLog(u"ScenarioProcessor_WriteState_StreamIO pos=%d size=%d\n", chunk.position + 4, int(chunk.size));
  ok &= writeAnotherStory(stream);
  // Cleared here so that a failure reported during an earlier save does not fail this one.
  layerPartFailed() = false;
  FrameLayer_broadcast(nullptr, LAYER_EVENT_SAVE_STATE, 0, stream);
  ok &= !layerPartFailed();
  TagQueue_save(stream);
  DebugLog(u"GlobalSave(2):%d\n", StreamIO_Tell(stream));
  return ok ? 1 : 0;
}

int GlobalLoad(StreamIO* stream) { return SaveFile_loadRecord(stream, nullptr); }

// The processor state is read and checked before anything changes: a record that ends early,
// whose "SPST" the saved context refuses or whose another-story state is not whole leaves the
// game as it was.
int SaveFile_loadRecord(StreamIO* stream, void (*accepted)()) {
  uint8_t name[16];
  if (StreamIO_ReadFull(stream, name, 16) != 16 || std::memcmp(name, kRecordName, 16) != 0) {
    DebugLog(u"! GlobalLoad: not a game-state record\n");
    return 0;
  }
  int32_t saveValue = 0;
  if (!VarneSystem_readI32(stream, &saveValue)) return refuse(u"no save value");
  ScenarioProcessor* saved = SaveData_savedContext();
  // The test is on the running game, not on the record: with no program to restore into, only the
  // save value is taken and the rest stays unread.
  if (!saved || !saved->program) {
    if (accepted) accepted();
    VarneSystem_setSaveValue(saveValue);
    Hook_call(ScreensServices_get(), &ScreensServices::AnotherStory_enumerate);
    return 1;
  }
  int32_t kind = 0;
  if (!VarneSystem_readI32(stream, &kind)) return refuse(u"no kind");
  // Kind 3 belongs to the additional scenario's context; a record of another kind read while the
  // additional scenario runs belongs to the main context, not to the additional program.
  ScenarioProcessor* append = VarneSystem_getAppendContext();
  // Kind 3 without an additional context gives null here, which the next line refuses.
  ScenarioProcessor* target = kind == kAppendKind ? append : saved == append ? VarneSystem_getMainContext() : saved;
  if (!target || !target->program) return refuse(u"no context of that kind");
  Chunk chunk;
  if (!Chunk_read(&chunk, stream, kProcessorTag)) return refuse(u"no processor state");
  int64_t left = SaveFile_bytesLeft(stream);
  // Tested before the allocation, so a damaged size cannot ask for up to 4 GB. The negative case
  // must come first: -1 cast to uint64_t is the largest value, and every size would pass.
  if (left < 0 || chunk.size > uint64_t(left)) return refuse(u"processor state past the end");
  std::vector<uint8_t> body(chunk.size);
  if (StreamIO_ReadFull(stream, body.data(), int(body.size())) != int(body.size())) return refuse(u"short processor state");
  // The state is parsed from its own copy, so the reader cannot run into the parts behind the
  // chunk, and the stream stands at the chunk's end however much was consumed. That is why a
  // differing length is only logged.
  MemoryIn in(body);
  if (!ScenarioProcessor_ReadState(target, in)) return refuse(u"processor state");
  if (in.Tell() != int64_t(chunk.size)) DebugLog(u"! size error %d != %d\n", int(chunk.size), int(in.Tell()));
  Chunk_endRead(&chunk, stream);
  DebugLog(u"read '%c%c%c%c' %d, %d\n", 'S', 'P', 'S', 'T', chunk.position, int(chunk.size));
  if (!anotherStoryWhole(stream)) return refuse(u"another-story state");

  // The last check is behind us: from here on the function always returns 1.
  if (accepted) accepted();
  VarneSystem_setSaveValue(saveValue);
  Hook_call(ScreensServices_get(), &ScreensServices::AnotherStory_enumerate);
  SystemSound_Suppress(true);
  // The target's variables were replaced whole by the state; the current context's others go.
  if (VarneSystem_currentContext() != target) VarneSystem_resetContextVars();
  if (target != saved || kind == kAppendKind) VarneSystem_setCurrentContext(target);
  DebugLog(u"GlobalLoad(1):%d\n", StreamIO_Tell(stream));
  // Read at its place in the stream, but the answer is kept until the end, because the script
  // label may run only when everything is restored.
  bool onLoad = readAnotherStory(stream);
  // Holds PROC_RUN or 0. The target is stopped while the layers are rebuilt, and a context that
  // was not running is not started afterwards.
  uint32_t run = target->status & PROC_RUN;
  target->status &= ~uint32_t(PROC_RUN);
  Hook_call(ScreensServices_get(), &ScreensServices::MusicPage_stop);
  GameTimer_finishWait();
  VarneSystem_setEffectSkip(1);
  FrameLayer_broadcast(nullptr, LAYER_EVENT_LOAD_STATE, 0, stream);
  // Must follow the broadcast, since GlobalSave writes the queue behind the layers' parts.
  TagQueue_load(stream);
  Hook_call(ScreensServices_get(), &ScreensServices::ConfigScreen_refresh);
  VarneSystem_setEffectSkip(0);
  // Asked only now, because the game-wide state read during the broadcast carries the active
  // screen's id.
  int active = VarneSystem_getActiveScreenId();
  System_ChangeScreen(active);
  // The broadcast or the screen change may have removed the target, so it is looked up before its
  // status is touched.
  if (isLiveContext(target)) target->status |= run;
  SystemSound_Suppress(false);
  if (FrameLayer* screen = System_GetScreen(active)) FrameLayer_broadcast(screen, LAYER_EVENT_ACTIVATE, 1, nullptr);
  // The current context is fetched anew instead of using `target`, which may be gone by now.
  if (onLoad)
    if (ScenarioProcessor* current = VarneSystem_currentContext()) ScenarioProcessor_CallLabel(current, u"system_onLoad");
  SystemSound_ResetSuppress();
  DebugLog(u"GlobalLoad(2):%d\n", StreamIO_Tell(stream));
  return 1;
}

// ---- the state stream ----

void SaveData_writeState(StreamIO* stream) {
  WStr_Write(VarneSystem_getChapter().c_str(), stream);
  GlobalSave(stream);
}

int loadStreamIO(StreamIO* stream) {
  DebugLog(u"loadStreamIO : %d", StreamIO_Tell(stream));
  std::u16string chapter;
  int result = 0;
  if (readText(stream, &chapter)) {
    result = GlobalLoad(stream);
    // A refused record (-1) keeps the old chapter, which is why the text waits in a local until
    // the result is known.
    if (result >= 0) VarneSystem_setChapter(chapter.c_str());
  } else {
    DebugLog(u"! loadStreamIO: no chapter\n");
  }
  // Done on every path, so the same stream can be loaded again.
  StreamIO_Seek(stream, 0, SEEK_SET);
  return result;
}

StreamIO* savePrevSelect() {
  DebugLog(u"[savePrevSelect]\n");
  StreamIO* stream = SaveFile_memoryStream(nullptr, 0);
  if (!stream) return nullptr;
  SaveData_writeState(stream);
  DebugLog(u"savePrevSelect : %d", StreamIO_Tell(stream));
  // Writing left the position at the end; loadStreamIO reads from wherever the stream stands.
  StreamIO_Seek(stream, 0, SEEK_SET);
  return stream;
}
