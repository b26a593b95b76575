#include "main/program.h"

#include "adv/flow/adv_command.h"
#include "adv/flow/varne_flows.h"
#include "adv/message/word_balloon.h"
#include "adv/stage/emotion.h"
#include "adv/message/adv_overlays.h"
#include "adv/stage/media_path.h"
#include "adv/flow/adv_fill.h"
#include "adv/stage/layer_camera.h"
#include "adv/stage/ol3d.h"
#include "adv/tag/splitter.h"
#include "adv/message/message_log.h"
#include "adv/message/message_window.h"
#include "adv/stage/motion.h"
#include "adv/tag/scenario_tag.h"
#include "adv/flow/screen_openers.h"
#include "adv/message/scene_root.h"
#include "adv/tag/tag_queue.h"
#include "adv/message/text_state.h"
#include "adv/flow/varne_system_layer.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "base/debug_opt.h"
#include "effects/effect_blur.h"
#include "effects/effect_screen.h"
#include "effects/effects.h"
#include "effects/effects_fill.h"
#include "format/msg_text.h"
#include "format/translation.h"
#include "mixer/background_voice.h"
#include "mixer/mixer_hooks.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "movie/movie_threads.h"
#include "platform/audio/audio_device.h"
#include "platform/debug_log.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "render/yuv_shader.h"
#include "resource/deep_zoom.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_cache.h"
#include "resource/res_man.h"
#include "resource/rich_string.h"
#include "scene/frame_layer.h"
#include "scene/notification.h"
#include "scene/scene_hooks.h"
#include "screens/another_story.h"
#include "screens/key_config.h"
#include "screens/screens_fill.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/display.h"
#include "shell/effects_services.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "shell/shell_game.h"
#include "shell/windows.h"
#include "sound/direct_sound.h"
#include "stream/archive.h"
#include "stream/cipher.h"
#include "stream/stream_io.h"
#include "svg/color_value.h"
#include "svg/gdip.h"
#include "svg/image_name.h"
#include "svg/spline.h"
#include "svg/svg_fill.h"
#include "svg/svg_layer.h"
#include "svg/svg_layer2.h"
#include "svg/svg_preload.h"
#include "svg/svg_template.h"
#include "svg/value_parse.h"
#include "svg/widgets_services.h"
#include "system/config.h"
#include "adv/save/save_file.h"
#include "system/setup.h"
#include "adv/save/quick_jump.h"
#include "system/svg_services.h"
#include "system/varne_system.h"
#include "widgets/sq_bind.h"
#include "widgets/text_edit_ime.h"
#include "widgets/widgets.h"

namespace {

constexpr uint32_t kClearColour = 0xFF000000;

void startStreams() {
  StreamIOMan_Setup();
  EncoStream_register();
  DeciStream_register();
}

void loadDisplaySettings() {
  Direct3DConfigSource config;
  CfgIni_fillDisplayConfig(&config);
  Direct3D_loadConfig(&config);
}

void startDevice() {
  GfxPresentTarget target;
  target.context = ImageWnd_get();
  target.present = Window_PresentTarget;
  target.presentRects = Window_PresentRectsTarget;
  Direct3D_setPresentTarget(&target);
  if (!Direct3D_init(ImageWnd_get())) DebugLog(u"! Direct3D: no device\n");
}

void releaseDevice() {
  Direct3D_release();
  Direct3D_setPresentTarget(nullptr);
}

void firstClear() {
  Render_setClearColor(kClearColour);
  Render_clear();
}

void startFontLists() {
  FontList_create();
  SystemFont_init(Setup_getIniString);
  FontList_setup(Setup_getIniString);
}

void freeFontLists() {
  FontList_free();
  FontList_freeSelection();
}

// The "SVG" class with its loader thread, and the page templates behind engine URLs.
void startSvgLayers() {
  SVGTemplate_install();
  SVGLayer_registerClass();
}

void stopSvgLayers() {
  SVGLayer_stopLoadThread();
  SVGPreload_stop();
}

void startEngineClock() {
  Clock_setTick(Clock_adjusted(Clock_realTime()));
  Clock_update();
}

// The slots of the layer tree's, the resource group's and the device's tables that the groups
// above the spine answer; the spine adds its own and sets each table once.
void installHooks() {
  SceneHooks scene{};
  // The layer tree's mouse dispatch restarts the game screen's cursor-idle timer.
  scene.armIdleTimer = [](void*) { GameScreen_armIdleTimer(); };
  // The revealed characters' fades overlap as the text state says.
  scene.textOverlap = [](void*) { return TextState_getOverlap(); };
  // The user's animation setting.
  scene.showAnimation = [](void*) { return Config_getShowAnimation(); };
  // Key-downs and wheel turns wait while a screen effect runs (a box opened above it gets them).
  scene.effectHoldsInput = [](void*) { return Effect_holdsInput(); };
  // A focus given back after a modal screen makes no focus sound.
  scene.restoreFocus = [](void*, FrameLayer* layer) { VarneSystem_restoreFocus(layer); };
  // The game screen's key assignment takes its inputs before the accelerators.
  scene.keyConfigDispatch = [](void*, uint32_t, WPARAM wparam, LPARAM) { return KeyConfig_dispatch(int(wparam)) != 0; };
  // The software cursor's document layer and the named screens' SVG layers.
  SVGLayer2_fillSceneHooks(&scene);
  // The text edits' input method hears the main window's IME messages.
  scene.textEditWndHook = [](void*, HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return TextEdit3D_wndHook(window, message, wparam, lparam);
  };
  // The flows' thumbnails, text direction and screen files; the pictures by name.
  ResourceHooks resource{};
  VarneSystem_fillResourceHooks(&resource);
  Picture_fillResourceHooks(&resource);
  // The loaders hold back while a save thumbnail or a screenshot is drawn.
  resource.isOffscreenRender = [](void*) { return Screen_isOffscreenRender(); };
  resource.thumbnailSize = [](void*, const char16_t* path, int* width, int* height) {
    return SaveFile_thumbnailSize(path, width, height) != 0;
  };
  // Whether a fast-forward of the scene runs, asked by every group from the device up.
  Direct3DHooks device{};
  device.sceneSkipActive = [](void*) { return SceneSkip_isActive(); };
  App_installHooks(&scene, &resource, &device);
  // The tweens' script callbacks run in the document scripts.
  ScriptFunctionHooks scripts;
  SqBind_fillScriptFunctionHooks(&scripts);
  ScriptFunction_setHooks(&scripts);
}

// Every table the row above set, emptied whole.
void removeHooks() {
  ScriptFunction_setHooks(nullptr);
  App_removeHooks();
}

void startMixer() {
  // A sound that stops by itself (played to its end, or its stream ran out) wakes the mixer's
  // thread, which drops its entry at once.
  AudioDeviceHooks audio{};
  audio.bufferStopped = [](void*) { SoundMixer_soundsStopped(); };
  AudioDevice_setHooks(&audio);
  SoundMixer_Start();
  SoundMixer_SetKindVolumeFunc(SoundVolume_ForKind);
}

void stopMixer() {
  SoundMixer_Shutdown();
  AudioDevice_setHooks(nullptr);
}

// The sounds' own references go before the resource manager frees its types.
void releaseSounds() {
  SoundChannel_StopAll();
  Bgv_Stop();
}

void createScreens() { System_createScreens(FrameLayer_getRootLayer()); }

// Start-up reads each phase top to bottom, shut-down bottom to top; rows with one column alone
// put a step where the reverse order would not. Every row names at least one function.
const AppService kServices[] = {
    // App_main: before the single-instance lock, and at its end.
    {APP_PHASE_PROCESS, "restart request", nullptr, VarneSystem_restartProgram},
    {APP_PHASE_PROCESS, "engine clock wake-ups", nullptr, Clock_freeWakeups},
    {APP_PHASE_PROCESS, "data archives", nullptr, DataArchives_closeAll},
    {APP_PHASE_PROCESS, "message text locks (free)", nullptr, MsgText_FreeLocks},
    {APP_PHASE_PROCESS, "value parser", ValueParse_init, nullptr},
    {APP_PHASE_PROCESS, "stream manager", startStreams, StreamIOMan_Release},
    {APP_PHASE_PROCESS, "message text locks", MsgText_InitLocks, nullptr},
    {APP_PHASE_PROCESS, "translation table", Translation_init, nullptr},
    {APP_PHASE_PROCESS, "message window tweens", nullptr, MessageWindow_freeTweens},
    {APP_PHASE_PROCESS, "layer cameras", nullptr, CameraList_destroy},

    // App_run: what runs after the services stop, then what starts before them.
    {APP_PHASE_ENGINE, "3D device (release)", nullptr, releaseDevice},
    {APP_PHASE_ENGINE, "vector drawing (stop)", nullptr, Gdip_shutdown},
    {APP_PHASE_ENGINE, "font lists (free)", nullptr, freeFontLists},
    {APP_PHASE_ENGINE, "system unit objects (release)", nullptr, VarneSystem_release},
    {APP_PHASE_ENGINE, "script contexts", VarneSystem_init, nullptr},
    {APP_PHASE_ENGINE, "colour depth", System_checkColorDepth, nullptr},

    // The services start, in this order.
    {APP_PHASE_ENGINE, "text-rectangle cache lock (resource: rich-string layout)", TextRectCache_Init, nullptr},
    {APP_PHASE_ENGINE, "resource manager and resource types", ResourceTypes_setup, nullptr},
    {APP_PHASE_ENGINE, "engine ini set-up", FreeVarne_LoadSetup, nullptr},
    {APP_PHASE_ENGINE, "folders", initAppDataFolder, nullptr},
    {APP_PHASE_ENGINE, "save-slot settings", loadSystemSettings, nullptr},
    {APP_PHASE_ENGINE, "display settings", loadDisplaySettings, nullptr},
    {APP_PHASE_ENGINE, "hooks of the lower groups", installHooks, nullptr},
    {APP_PHASE_ENGINE, "3D device", startDevice, nullptr},
    {APP_PHASE_ENGINE, "FreeType (resource: fonts)", FreeType_init, nullptr},
    {APP_PHASE_ENGINE, "first clear", firstClear, nullptr},
    {APP_PHASE_ENGINE, "external character images (resource: rich-string layout)", ExtChar_loadImages, nullptr},
    {APP_PHASE_ENGINE, "game timer", GameTimer_init, nullptr},
    {APP_PHASE_ENGINE, "screen shake", VarneSystem_createQuake, nullptr},
    {APP_PHASE_ENGINE, "name-conversion table (adv)", NameConv_Load, nullptr},
    {APP_PHASE_ENGINE, "worker thread", VarneSystem_startThread, nullptr},
    {APP_PHASE_ENGINE, "layer tree", FrameLayer_init, nullptr},
    {APP_PHASE_ENGINE, "SVG layer class and loader thread (svg)", startSvgLayers, nullptr},
    {APP_PHASE_ENGINE, "SVG picture preloader (svg)", SVGPreload_start, nullptr},
    {APP_PHASE_ENGINE, "tweener", Tweener_startup, nullptr},
    {APP_PHASE_ENGINE, "YUV shader", YUVShader_init, nullptr},

    // The services stop in their own order, which is not the reverse of the start (the tweener
    // stops after the resource manager): listed here from the last step up to the first.
    {APP_PHASE_ENGINE, "hooks of the lower groups (remove)", nullptr, removeHooks},
    {APP_PHASE_ENGINE, "tool-window positions", nullptr, DebugDlg_saveAllPositions},
    {APP_PHASE_ENGINE, "tweener (stop)", nullptr, Tweener_cleanup},
    {APP_PHASE_ENGINE, "motion-character objects (adv)", nullptr, Motion_releaseAll},
    {APP_PHASE_ENGINE, "FreeType (stop; resource: fonts)", nullptr, FreeType_done},
    // No load runs any more when the resource manager frees its types.
    {APP_PHASE_ENGINE, "resource manager and resource types (free)", nullptr, ResMan_shutdown},
    {APP_PHASE_ENGINE, "resource loader threads (stop)", nullptr, ResourceCache_shutdown},
    {APP_PHASE_ENGINE, "deep-zoom loader threads (stop; resource: deep zoom)", nullptr, DZI_shutdown},
    // The sound device goes once the mixer no longer plays into it.
    {APP_PHASE_ENGINE, "sound device (release)", nullptr, DirectSound_Release},
    {APP_PHASE_ENGINE, "sound mixer (stop)", nullptr, stopMixer},
    {APP_PHASE_ENGINE, "sound channels and background voice (release)", nullptr, releaseSounds},
    {APP_PHASE_ENGINE, "notification centre", nullptr, NotificationCenter_destroy},
    {APP_PHASE_ENGINE, "YUV shader (release)", nullptr, YUVShader_release},
    {APP_PHASE_ENGINE, "movie workers (stop)", nullptr, MovieThreads_Stop},
    {APP_PHASE_ENGINE, "layer tree (free)", nullptr, FrameLayer_shutdown},
    {APP_PHASE_ENGINE, "effect layers, captures and break mesh (end; effects)", nullptr, Effects_shutdown},
    {APP_PHASE_ENGINE, "external character images (free; resource: rich-string layout)", nullptr, ExtChar_releaseImages},
    {APP_PHASE_ENGINE, "worker thread (stop)", nullptr, VarneSystem_stopThread},
    {APP_PHASE_ENGINE, "SVG layer loader thread and picture preloader (stop; svg)", nullptr, stopSvgLayers},
    {APP_PHASE_ENGINE, "scenario-layer loader thread (stop; adv)", nullptr, OL3D_stopLoadThread},
    {APP_PHASE_ENGINE, "bloom effect (effects)", nullptr, Bloom_shutdown},
    {APP_PHASE_ENGINE, "delayed-tag queue (free; adv: tags)", nullptr, TagQueue_destroy},
    {APP_PHASE_ENGINE, "wait cursor and splitter (adv)", nullptr, [] { WaitCursor_free(); Splitter_destroy(); }},
    {APP_PHASE_ENGINE, "name-conversion table (free; adv)", nullptr, NameConv_free},
    {APP_PHASE_ENGINE, "emotion icons, word balloons and previous-choice snapshots (free; adv)", nullptr, [] {
       Emotion_hide(nullptr);
       WordBalloonList_destroy();
       PrevSelect_clear();
     }},
    {APP_PHASE_ENGINE, "screen shake (free)", nullptr, VarneSystem_freeQuake},

    // App_run: after the services start, and before they stop.
    {APP_PHASE_ENGINE, "motion blur", Blur_init, nullptr},
    {APP_PHASE_ENGINE, "window rectangle", Display_adjustWindowRect, nullptr},
    {APP_PHASE_ENGINE, "script contexts (free)", nullptr, VarneSystem_freeContexts},

    // App_run: after the script's set-up labels; stopped first at shut-down.
    {APP_PHASE_GAME, "vector drawing", Gdip_startup, nullptr},
    {APP_PHASE_GAME, "game pad", [] { GamePad_init(AppWnd_getMain()); }, nullptr},
    {APP_PHASE_GAME, "spline tables", Spline_initTables, nullptr},
    {APP_PHASE_GAME, "background voice", Bgv_Init, nullptr},
    {APP_PHASE_GAME, "sound mixer", startMixer, nullptr},
    {APP_PHASE_GAME, "font lists and system fonts", startFontLists, nullptr},
    {APP_PHASE_GAME, "screen list", System_initScreenList, System_freeScreenList},
    {APP_PHASE_GAME, "engine clock", startEngineClock, nullptr},
    {APP_PHASE_GAME, "system unit objects", VarneSystem_createObjects, nullptr},
    {APP_PHASE_GAME, "layer cameras", CameraList_create, nullptr},
    {APP_PHASE_GAME, "system screens", createScreens, nullptr},
    {APP_PHASE_GAME, "wait cursor", WaitCursor_show, nullptr},
    {APP_PHASE_GAME, "auto-mode indicator", AutoMode_loadIndicator, nullptr},
    {APP_PHASE_GAME, "new game", VarneSystem_resetForNewGame, nullptr},
    {APP_PHASE_GAME, "sound", [] { System_setSoundEnabled(1); }, nullptr},
    {APP_PHASE_GAME, "message log", nullptr, MessageLog_reset},
};

}  // namespace

const AppService* Program_services(size_t* count) {
  *count = sizeof(kServices) / sizeof(kServices[0]);
  return kServices;
}

void Program_fillMixerHooks(MixerHooks* h) {
  h->Config_getVolume = [](void*, uint32_t key) { return Config_getVolume(key); };
  h->Config_isMuted = [](void*, uint32_t key) { return Config_isMuted(key); };
  h->Config_getFadeBGM = [](void*) { return Config_getFadeBGM(); };
  h->VarneSystem_getDuckFactor = [](void*) { return VarneSystem_getDuckFactor(); };
  h->Config_getVoiceChannel = [](void*, const char16_t* character) { return Config_getVoiceChannel(character); };
  h->Config_getSystemVoice = [](void*) { return Config_getSystemVoice(); };
  h->Setup_getIniString = [](void*, const char16_t* section, const char16_t* key, const char16_t* def, char16_t* out,
                             int outSize) { Setup_getIniString(section, key, def, out, outSize); };
  h->Setup_getIniInt = [](void*, const char16_t* section, const char16_t* key, int def) {
    return Setup_getIniInt(section, key, def);
  };
  h->Setup_productFolder = [](void*, const char16_t* product, int kind, std::u16string* out) {
    return Setup_productFolder(product, kind, out) != 0;
  };
  h->Setup_defaultFolder = [](void*, const char16_t* product, int kind, std::u16string* out) {
    return Setup_defaultFolder(product, kind, out) != 0;
  };
  h->Setup_currentFolder = [](void*) { return Setup_currentFolder(); };
  h->VarneSystem_inAnotherStory = [](void*) { return VarneSystem_inAnotherStory(); };
  h->QuickJump_isReplaying = [](void*) { return QuickJump_isReplaying(); };
  h->tag = [](void*, const char16_t* text) { tag(u"%s", text); };
  h->VarneSystem_stopVoice = [](void*) { VarneSystem_stopVoice(); };
  h->Cutin2_processDefault = [](void*) { Cutin2_processDefault(); };
  h->ValueParse_time = [](void*, const char16_t* text, float* seconds) { return ValueParse_time(text, seconds); };
  h->AnotherStory_getFolder = [](void*, std::u16string* out) {
    *out = AnotherStory_getFolder();
    return !out->empty();
  };
}

void Program_setTables() {
  ShellGame game;
  VarneSystem_fillShellGame(&game);
  ShellGame_set(&game);
  AdvServices adv;
  Adv_fillServices(&adv);
  AdvServices_set(&adv);
  EffectsServices effects;
  Effects_fillServices(&effects);
  EffectsServices_set(&effects);
  ScreensServices screens;
  Screens_fillServices(&screens);
  ScreensServices_set(&screens);
  Screens_registerOpeners();
  SvgServices svg;
  Svg_fillServices(&svg);
  SvgServices_set(&svg);
  WidgetsServices widgets;
  Widgets_fillServices(&widgets);
  WidgetsServices_set(&widgets);
}

void Program_clearTables() {
  WidgetsServices_set(nullptr);
  SvgServices_set(nullptr);
  ScreenOpeners_clear();
  ScreensServices_set(nullptr);
  EffectsServices_set(nullptr);
  AdvServices_set(nullptr);
  ShellGame_set(nullptr);
}

void Program_install() {
  size_t count = 0;
  const AppService* rows = Program_services(&count);
  App_setServices(rows, count);
  Program_setTables();
  MixerHooks mixer{};
  Program_fillMixerHooks(&mixer);
  Mixer_setHooks(&mixer);
}

void Program_uninstall() {
  Mixer_setHooks(nullptr);
  Program_clearTables();
  App_setServices(nullptr, 0);
}

int Program_main(int argc, char** argv) {
  Program_install();
  int code = App_main(argc, argv);
  Program_uninstall();
  return code;
}
