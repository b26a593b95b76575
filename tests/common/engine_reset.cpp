#include "engine_reset.h"

#include "adv/flow/varne_flows.h"
#include "widgets/text_edit3d.h"
#include "adv/flow/adv_fill.h"
#include "adv/message/message_log.h"
#include "adv/message/message_window.h"
#include "adv/message/scene_root.h"
#include "adv/flow/screen_openers.h"
#include "adv/message/text_state.h"
#include "adv/message/varne_message.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "base/debug_opt.h"
#include "effects/effects.h"
#include "format/xml.h"
#include "movie/movie_threads.h"
#include "platform/audio/audio_device.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/fonts/fonts.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/random.h"
#include "platform/registry_store.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "render/post_blur.h"
#include "render/yuv_shader.h"
#include "resource/deep_zoom.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_man.h"
#include "resource/rich_string.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "shell/app_menu.h"
#include "shell/clock.h"
#include "shell/display.h"
#include "shell/effects_services.h"
#include "shell/process.h"
#include "shell/screens_services.h"
#include "shell/shell_game.h"
#include "shell/version_dialog.h"
#include "shell/windows.h"
#include "screens/screens_fill.h"
#include "mixer/mixer_hooks.h"
#include "stream/cipher.h"
#include "svg/svg_gdip.h"
#include "svg/svg_gen.h"
#include "svg/svg_layer.h"
#include "svg/svg_preload.h"
#include "svg/widgets_services.h"
#include "adv/save/quick_jump.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "system/svg_services.h"
#include "system/varne_system.h"

int Engine_resetForTests() {
  int states = 0;
  auto reset = [&states](auto&& step) {
    step();
    ++states;
  };
  // Whatever a test left running goes first: the worker, the layers scripts hold, the layer
  // tree, the window system.
  reset([] { VarneSystem_stopThread(); });
  reset([] { VarneSystem_releaseLayerHandles(); });
  // The presentation's records, whose layers and tween maps go before the tree and the tweener.
  reset([] { MessageLog_resetForTests(); });
  reset([] { MessageWindow_resetForTests(); });
  reset([] { TextState_resetForTests(); });
  reset([] { Cutin2_resetForTests(); });
  reset([] { VarneMessage_resetForTests(); });
  reset([] { SVGLayer_resetForTests(); });
  reset([] { SVGPreload_stop(); });
  reset([] { Effects_shutdown(); });
  reset([] { Screens_resetForTests(); });
  reset([] {
    if (FrameLayer_getRoot()) FrameLayer_shutdown();
  });
  // The movie workers end with the layers that owned the movies, before the YUV planes go.
  reset([] { MovieThreads_Stop(); });
  reset([] {
    if (Window_BackendName()) Window_Shutdown();
  });
  // The menu bar the main window was given, and the headless desktop's displays, answers and
  // the message boxes it was shown.
  reset([] { AppMenu_resetForTests(); });
  reset([] { Headless_SetDisplays({}); });
  reset([] { Headless_SetBoxAnswer(0); });
  reset([] { Headless_ClearBoxes(); });
  reset([] { VersionDlg_setUrlOpenerForTests(nullptr); });
  // The resource loaders and every resource, before the device their textures came from; the
  // external-character pictures first, FreeType and the font files after the text images.
  reset([] { DZI_resetForTests(); });
  reset([] { RichString_resetForTests(); });
  reset([] { TextEdit3D_resetForTests(); });  // its fonts before FreeType and the font list
  reset([] { ResMan_resetForTests(); });
  reset([] { FreeType_done(); });
  reset([] { FontFile_resetForTests(); });
  reset([] { FontList_resetForTests(); });
  reset([] { Gdi_resetForTests(); });
  // The spine and its tables.
  reset([] { App_resetForTests(); });
  reset([] { App_setServices(nullptr, 0); });
  reset([] { ShellGame_set(nullptr); });
  reset([] { AdvServices_set(nullptr); });
  reset([] { EffectsServices_set(nullptr); });
  reset([] { ScreensServices_set(nullptr); });
  reset([] { ScreenOpeners_clear(); });
  reset([] { SvgServices_set(nullptr); });
  reset([] { AppWnd_resetForTests(); });
  reset([] { Display_resetForTests(); });
  reset([] { System_resetForTests(); });
  reset([] { Clock_reset(); });
  reset([] { GameTimer_reset(); });
  // The clocks' sources.
  reset([] { Timer_SetSource(nullptr, nullptr); });
  reset([] { Clock_setSource(nullptr, nullptr, nullptr); });
  reset([] { Window_SetSleepHook(nullptr, nullptr); });
  // The hooks of the lower groups.
  reset([] { Scene_setHooks(nullptr); });
  // The shaders' effects and frames, before the device they were made on.
  reset([] { PostBlur_resetForTests(); });
  reset([] { YUVShader_resetForTests(); });
  reset([] { Direct3D_resetForTests(); });
  reset([] { Tweener_setHooks(nullptr); });
  reset([] { ScriptFunction_setHooks(nullptr); });
  reset([] { DebugLog_setHooks(nullptr); });
  reset([] { AudioDevice_setHooks(nullptr); });
  reset([] { WidgetsServices_set(nullptr); });
  reset([] { SVGGdip_resetForTests(); });
  reset([] { XmlDocument_setUrlOpener(nullptr); });
  // Switches and process-wide records.
  reset([] { DebugLog_setEnabled(false); });
  reset([] { DebugOpt_reset(); });
  reset([] { VarneSystem_resetForTests(); });
  reset([] { SaveFile_resetForTests(); });
  reset([] { SaveData_resetForTests(); });
  reset([] { QuickJump_resetForTests(); });
  reset([] { Mixer_resetForTests(); });
  reset([] { Adv_resetForTests(); });
  reset([] { PathResolver_Reset(); });
  reset([] { RegStore_SetFile({}); });  // the store file follows the environment again
  reset([] { Profile_SetCrashPointForTest(0); });
  reset([] { CipherStream_setKey(CipherStream_defaultKey()); });
  reset([] { Random_Seed(1); });
  return states;
}
