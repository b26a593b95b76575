// The game flows: the unit's objects, the new-game reset, the return to the title, the end of
// the program, their questions, and the dialog dispatcher. Sections: objects and cursors; the
// new-game reset; title and end; the dispatcher and screens.
#include <cstdint>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include "adv/flow/message_flow.h"
#include "adv/flow/varne_flows.h"
#include "adv/flow/adv_command.h"
#include "adv/stage/chara.h"
#include "adv/stage/emotion.h"
#include "adv/stage/layer_camera.h"
#include "adv/message/message_log.h"
#include "adv/message/message_window.h"
#include "adv/tag/scenario_tag.h"
#include "adv/flow/screen_openers.h"
#include "adv/message/select.h"
#include "adv/tag/tag_queue.h"
#include "adv/message/text_state.h"
#include "adv/message/varne_message.h"
#include "adv/flow/varne_system_layer.h"
#include "adv/message/word_balloon.h"
#include "base/hooks.h"
#include "base/rect.h"
#include "effects/effects.h"
#include "format/translation.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "resource/font_list.h"
#include "resource/image_file.h"
#include "scene/frame_layer.h"
#include "scene/layer_events.h"
#include "scene/screen_ids.h"
#include "scene/sprite3d.h"
#include "script/processor.h"
#include "script/script_io.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/display.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "shell/windows.h"
#include "mixer/background_voice.h"
#include "mixer/sound_channel.h"
#include "mixer/system_sound.h"
#include "stream/stream_io.h"
#include "system/config.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "system/setup.h"
#include "system/game_state.h"
#include "system/varne_system.h"

namespace {

constexpr const char16_t* kConfirmEnd = u"終了します。\nよろしいですか？";
constexpr const char16_t* kTitleQuestion = u"タイトルに戻ります。\nよろしいですか？";
constexpr const char16_t* kReplayQuestion = u"シーン鑑賞を中断します。\nよろしいですか？";
constexpr const char16_t* kStoryQuestion = u"アナザーストーリーを中断します。\nよろしいですか？";
constexpr int kAnswerYes = 6;
constexpr int kContextMain = 0, kContextAnotherStory = 2, kContextAppend = 3;

void Tag(const char16_t* text) { ScenarioTag_issue(text); }

bool SceneReplay() { return Hook_call(ScreensServices_get(), &ScreensServices::SceneMode_isReplaying); }

// A yes/no question on the current screen; 6 for yes, 7 for no. Until the game's own message
// box exists the system's box asks.
int AskYesNo(const char16_t* text) {
  const ScreensServices& screens = ScreensServices_get();
  if (screens.MessageBox_show) return screens.MessageBox_show(screens.user, FrameLayer_getActiveScreen(), u"mb_yesno", text);
  return AppWnd_messageBox(text, MB_YESNO) == IDYES ? 6 : 7;
}

// ---------------------------------------------------------------------------------------------
// Objects and cursors

// The arrow cursor: the file named by [CURSOR] ARROW of the engine ini, read as a cursor file;
// none (the system arrow) when the key is empty or the file is not a cursor.
WindowCursor* LoadArrowCursor() {
  char16_t path[260];
  Setup_getIniString(u"CURSOR", u"ARROW", u"", path, 260);
  if (!path[0]) return nullptr;
  StreamIO* stream = StreamIO_Open(path, u"FILE");
  if (!stream) {
    DebugLog(u"! cursor: cannot open %s\n", path);
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (int n; (n = StreamIO_Read(stream, chunk, sizeof chunk)) > 0 && bytes.size() < (1u << 20);)
    bytes.insert(bytes.end(), chunk, chunk + n);
  StreamIO_Close(stream);
  WindowCursor* cursor = VarneSystem_cursorFromBytes(bytes.data(), bytes.size());
  if (!cursor) DebugLog(u"! cursor: %s is not a cursor file\n", path);
  return cursor;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

WindowCursor* VarneSystem_cursorFromBytes(const uint8_t* bytes, size_t size) {
  // Header: reserved 0, type 2 (cursor), entry count; 16-byte entries with the hot spot at 4.
  if (!bytes || size < 6 || Le16(bytes) != 0 || Le16(bytes + 2) != 2) return nullptr;
  int count = Le16(bytes + 4);
  if (count == 0 || size < 6 + 16u * static_cast<size_t>(count)) return nullptr;
  // The deepest entry (the bit count of its info header), the first of equal depth.
  int best = -1, bestDepth = -1;
  for (int i = 0; i < count; ++i) {
    const uint8_t* entry = bytes + 6 + 16 * i;
    uint32_t offset = static_cast<uint32_t>(Le16(entry + 12) | (Le16(entry + 14) << 16));
    if (offset > size || size - offset < 16) continue;
    int depth = Le16(bytes + offset + 14);
    if (depth > bestDepth) {
      best = i;
      bestDepth = depth;
    }
  }
  if (best < 0) return nullptr;
  if (size > static_cast<size_t>(INT32_MAX)) return nullptr;
  DibImage* image = ImageFile_decodeMemory(IMAGE_KIND_CUR, bytes, static_cast<int>(size), best);
  if (!image) return nullptr;
  DibImage* argb = DibImage_to32(image);
  DibImage_free(image);
  if (!argb) return nullptr;
  int width = argb->header.biWidth, height = argb->header.biHeight;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) std::memcpy(&pixels[static_cast<size_t>(y) * width], DibImage_rowFromTop(argb, y), width * 4u);
  DibImage_free(argb);
  const uint8_t* entry = bytes + 6 + 16 * best;
  return Window_CreateCursor(pixels.data(), width, height, Le16(entry + 4), Le16(entry + 6));
}

void VarneSystem_createObjects() {
  VarneSystem_setChapter(u"");
  Config_loadSaveDataCode();
  TagQueue_create();
  MessageLog_create();
  // The cipher classes make their key schedules per stream: there is no second one to prepare.
  Setup_initProducts();
  Hook_call(ScreensServices_get(), &ScreensServices::AnotherStory_enumerate);
  Chara_init();
  Hook_call(ScreensServices_get(), &ScreensServices::SceneMode_load);
  Hook_call(ScreensServices_get(), &ScreensServices::MovieMode_load);
  Hook_call(ScreensServices_get(), &ScreensServices::CGMode_load);
  Hook_call(ScreensServices_get(), &ScreensServices::MusicMode_load);
  Config_init();
  Select_init();
  // The program carries no cursor pictures of its own ("ARROW", "NULL").
  SystemState& s = VarneSystem_state();
  s.arrowCursor = LoadArrowCursor();
  s.invisibleCursor = Window_SystemCursor(CURSOR_BLANK);
}

void VarneSystem_release() {
  MessageLog_free();
  Hook_call(ScreensServices_get(), &ScreensServices::AnotherStory_clear);
  Chara_free();
  Hook_call(ScreensServices_get(), &ScreensServices::CGMode_unload);
  Hook_call(ScreensServices_get(), &ScreensServices::SceneMode_unload);
  Hook_call(ScreensServices_get(), &ScreensServices::MusicMode_unload);
  Hook_call(ScreensServices_get(), &ScreensServices::MovieMode_unload);
  Config_freeSoundChannels();
  Select_destroy();
  Setup_freeProducts();  // the program icon: there is none here
  SystemState& s = VarneSystem_state();
  Window_DestroyCursor(s.arrowCursor);  // the system arrow takes its place when it is in use
  s.arrowCursor = nullptr;
  s.invisibleCursor = nullptr;  // the window layer's own
}

WindowCursor* VarneSystem_getInvisibleCursor() { return VarneSystem_state().invisibleCursor; }

// STAND-IN(system unit: program restart): nothing in this system asks for a restart yet.
void VarneSystem_restartProgram() {}

// ---------------------------------------------------------------------------------------------
// The new-game reset

void VarneSystem_resetForNewGame() {
  MessageFlowState& message = MessageFlow_state();
  TextState_reset();
  TagQueue_clear();
  Select_clear();
  VarneSystem_clearMessage();
  CameraList_reset();

  Tag(u"<layerclear parent='back'>");
  Tag(u"<layerclear parent='chara'>");
  Tag(u"<layerclear parent='chara'>");
  Tag(u"<layerclear parent='cutin'>");
  Tag(u"<layerclear parent='front'>");
  VarneMessage_clearFaceFlag();
  Emotion_hide(nullptr);

  Display_setExitEnabled(1);
  VarneSystem_setGameInProgress(0);
  VarneSystem_setChapter(u"");
  VarneSystem_setForceAutoMessage(0);
  message.waitingClick = 0;
  VarneSystem_setSavePoint(0);

  Setup(u"");
  VarneSystem_setAnotherStoryIndex(0);
  VarneSystem_setActiveScreenId(SCREEN_GAME);

  Select_clear();
  MessageLog_reset();
  Chara_clearAll();
  VarneSystem_setCGFilter(u"");
  VarneSystem_setCharFilter(u"");
  VarneSystem_resetReadTracking();

  Bgv_Stop();
  SoundChannel_SetLoop(0, 1);
  for (int channel = 1; channel <= 3; ++channel) SoundChannel_SetLoop(channel, 0);
  SaveFile_freeThumbnail();

  SkipMode_enter(0);
  MessageWindow_hide();
  WordBalloonList_reset();
  VarneSystem_setFrameType(FRAME_NORMAL);
  VarneSystem_setVerticalText(0);
  MessageWindow_setHideAmount(0.0f);
  // The frame's name only: its file is checked when the script selects a frame.
  if (!U16_IEquals(message.frameName, u"normal")) {
    message.frameName = u"normal";
    message.frameDirty = 1;
  }
  VarneSystem_setWindowAlphaOverride(-1.0f);
  VarneSystem_setQuake(u"stop");

  Tag(u"<layerclear parent='chara'>");
  VarneSystem_Menu_enable();
  GameTimer_resume();
  SystemFont_select(1);
}

// ---------------------------------------------------------------------------------------------
// Title and end

void VarneSystem_returnToTitle() {
  PrevSelect_clear();
  SystemSound_Suppress(true);
  SkipMode_enter(0);
  VarneSystem_leaveAutoMode();
  SystemSound_Suppress(false);
  Bgv_Stop();
  SoundChannel_StopBgm(500);
  SoundChannel_StopSe(500);

  Effect_start(u"<effect class='overlap' mask='center2' type='system' time='0.5'>");
  MessageWindow_setHideAmount(1.0f);
  Tag(u"<layerclear>");
  Tag(u"<layerclear parent='chara'>");
  Tag(u"<layerclear parent='cutin'>");
  Tag(u"<layerclear parent='back'>");
  Tag(u"<layer parent='back' id='bg' src='black'>");
  Effect_wait();

  VarneSystem_setShortcutListShown(0);
  VarneSystem_setAutoSaveAllowed(1);
  SaveData_saveRead();
  SaveData_saveGlobal();

  Effect_start(u"<effect class='overlap' type='system' time='0.5'>");
  FrameLayer_popAllModals();
  FrameLayer_broadcast(nullptr, LAYER_EVENT_RESET, 0, nullptr);
  Effect_wait();
  VarneSystem_waitVoiceEnd();

  if (VarneSystem_currentContextKind() == kContextAppend) {
    VarneSystem_setCurrentContext(VarneSystem_getMainContext());
    System_Await();
  }
  if (ScenarioProcessor* current = VarneSystem_currentContext(); current && ScenarioProcessor_HasMark(current, u"title")) {
    ScenarioProcessor_ReturnToMark(current, u"title");
    current->result = 1;
  }
  VarneSystem_resumeContext();
  App_restartLoop();
}

void VarneSystem_gotoTitle() {
  if (!SceneReplay()) {
    SoundChannel_StopVoice(500);
    SystemSound_PlayByName(u"title2");
  }
  VarneSystem_returnToTitle();
}

void VarneSystem_confirmTitle() {
  if (!VarneSystem_isGameInProgress()) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_ERROR);
    return;
  }
  int kind = VarneSystem_currentContextKind();
  ScenarioProcessor* current = VarneSystem_currentContext();
  if (kind == kContextMain) {
    uint32_t size = 0;
    uint8_t* pro = VarneSystem_findMainVar(u"g_pro", &size);
    bool noProgress = pro && size >= 4 && (pro[0] | pro[1] | pro[2] | pro[3]) == 0;
    if ((!VarneSystem_inAnotherStory() && noProgress) || !current || !ScenarioProcessor_HasMark(current, u"title")) {
      VarneSystem_confirmEnd();
      return;
    }
  }
  VarneSystem_setGameInProgress(0);
  bool replay = SceneReplay();
  if (replay) {
    VarneSystem_PlaySystemSE(SYSTEM_SE_OK);
  } else {
    SoundChannel_StopVoice(500);
    SystemSound_PlayByName(u"title1");
  }
  VarneSystem_Menu_disable();
  const char16_t* question = kTitleQuestion;
  if (kind == 1 || (kind == kContextMain && replay)) question = kReplayQuestion;
  else if (kind == kContextAnotherStory) question = kStoryQuestion;
  if (AskYesNo(Translation_get(question)) == kAnswerYes) VarneSystem_gotoTitle();
  VarneSystem_setGameInProgress(1);
  VarneSystem_Menu_enable();
}

void VarneSystem_confirmEnd() {
  if (!Display_isExitEnabled()) return;
  Display_setExitEnabled(0);
  // Text 3 of the original's string table; the program has no string table of its own.
  const char16_t* question = Translation_get(kConfirmEnd);
  SystemSound_PlayByName(u"end1");
  VarneSystem_Menu_disable();
  if (AskYesNo(question) == kAnswerYes) VarneSystem_endGame();
  VarneSystem_Menu_enable();
  Display_setExitEnabled(1);
}

void VarneSystem_endGame() {
  HWND main = AppWnd_getMain();
  Window_SetStyle(main, Window_GetStyle(main) | WS_DISABLED);
  // Ended now, the folder watches are reaped by the time the process ends.
  PathResolver_EndWatches();
  SoundChannel_StopMusic(500);
  SystemSound_PlayByName(u"end2");
  // The read counts and the global data go to disk while the screen fades (each write waits for
  // the disk); after the fade a file is written again when its bytes changed meanwhile or its
  // first write failed, so the files end as if written only then. A quit that leaves during the
  // fade still finds them written.
  std::vector<SaveDataFile> early = SaveData_composeDataFiles();
  std::vector<char> written(early.size(), 0);
  std::jthread writer([&early, &written] {
    for (size_t i = 0; i < early.size(); ++i) written[i] = ScriptFile_Write(early[i].path, early[i].bytes);
  });
  VarneSystem_fade(1, 500);
  // The voice's fade ran beside the screen's: a voice that has ended costs no frame's wait.
  if (SoundChannel_IsPlaying(VOICE_CHANNEL)) VarneSystem_waitVoiceEnd();
  saveConfig();
  writer.join();
  for (const SaveDataFile& file : SaveData_composeDataFiles()) {
    size_t i = 0;
    while (i < early.size() && early[i].path != file.path) ++i;
    if (i == early.size() || !written[i] || early[i].bytes != file.bytes) ScriptFile_Write(file.path, file.bytes);
  }
  Window_Show(main, SW_HIDE);
  Display_restoreMode();
  App_exit();
}

// ---------------------------------------------------------------------------------------------
// The dispatcher and screens

namespace {

// The screens the dispatcher opens by name; the screens register their openers under them.
constexpr const char16_t* kDialogNames[] = {
    u"save",      u"load",  u"backlog", u"config", u"textconfig", u"soundconfig", u"shortcut",
    u"keyconfig", u"voiceconfig", u"title", u"skill", u"wiki", u"award", u"extra", u"extra2",
    u"cg",        u"movie", u"scene",   u"scenerestore", u"music", u"route", u"as", u"story", u"menu"};

}  // namespace

std::span<const char16_t* const> VarneSystem_dialogNames() { return kDialogNames; }

int32_t VarneSystem_openDialogByName(const char16_t* name, FrameLayer* parent) {
  DebugLog(u"openDialog: %s\r\n", name ? name : u"");
  std::u16string n = name ? name : u"";
  if (U16_IEquals(n, u"end")) {
    Window_Post(AppWnd_getMain(), WM_CLOSE, 0, 0);
    return 0;
  }
  bool known = false;
  for (const char16_t* row : kDialogNames) known = known || U16_IEquals(n, row);
  if (!known) return -1;
  ScreenOpener opener;
  if (!ScreenOpeners_find(n.c_str(), &opener)) return 2;  // a screen that is not there closes at once, without a choice
  return opener.open(opener.user, parent);
}

void VarneSystem_OpenDialog(int screenId) {
  if (screenId == SCREEN_TITLE) {
    int32_t result = VarneSystem_openDialogByName(u"title", nullptr);
    VarneSystem_setGameInProgress(1);
    VarneSystem_setResult(result);
    VarneSystem_resumeContext();
    return;
  }
  // An id that names no screen would broadcast to and disable nothing: the script asked for a
  // screen that is not there.
  FrameLayer* screen = System_GetScreen(screenId);
  if (!screen) {
    DebugLog(u"! VarneSystem_OpenDialog: no screen %d\n", screenId);
    return;
  }
  FrameLayer_broadcast(screen, LAYER_EVENT_DIALOG_OPEN, 0, nullptr);
  VarneSystem_showScreenWithEffect(screenId);
}

int VarneSystem_showScreenWithEffect(int screenId) {
  FrameLayer* screen = System_GetScreen(screenId);
  if (!screen) {
    DebugLog(u"! VarneSystem_showScreenWithEffect: no screen %d\n", screenId);
    return 0;
  }
  LayerRef hold(screen);
  Clock_pause(1);
  Effect_start(u"<effect class='overlap' type='system' time='300ms'>");
  System_ChangeScreen(screenId);
  bool wasEnabled = (screen->flags & FL_ENABLED) != 0;
  FrameLayer* focus = FrameLayer_getFocus();
  LayerRef holdFocus(focus);
  FrameLayer_SetFocus(nullptr);
  FrameLayer_SetEnable(screen, 0);
  Clock_pause(0);
  Effect_wait();
  if (wasEnabled) FrameLayer_SetEnable(screen, 1);
  if (focus) VarneSystem_restoreFocus(focus);
  return 1;
}

void VarneSystem_toggleShortcutList() {
  if (!VarneSystem_shortcutsEnabled()) return;
  if (VarneSystem_isShortcutListShown()) {
    App_EndModal(1);
    return;
  }
  VarneSystem_PlaySystemSE(SYSTEM_SE_OK);
  VarneSystem_openDialogByName(u"shortcut", nullptr);
}

FrameLayer* VarneSystem_dialogLayer() { return System_GetScreen(SCREEN_MESSAGE_BOX_HOST); }

FrameLayer* VarneSystem_addBackdrop(FrameLayer* layer) {
  FrameLayer* backdrop = Sprite3D_create(99, layer);
  if (!backdrop) return nullptr;
  Sprite3D_setColor(backdrop, 0xFF000000);
  RectF rect{0, -96, 1024, 672};
  Sprite3D_setDestRect(backdrop, &rect);
  FrameLayer_SetVisible(backdrop, 1);
  return backdrop;
}

void VarneSystem_resetForTests() {
  VarneSystem_resetUnitForTests();
  MessageFlow_resetForTests();
  GameScreen_resetForTests();
}
