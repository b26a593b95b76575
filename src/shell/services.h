// The services of other subsystems that the application spine, the clocks, the process
// services and the windows call. Each is a virtual member whose default does nothing (or
// gives the failure, "none" or "off" answer), so the program runs before those subsystems
// exist; the subsystem that builds a service overrides it (or replaces its default), and
// tests install recording fakes with ShellServices_set.
//
// Names are those of the services themselves; an argument-less form acts on the current
// script context, the root layer or the game screen, as the comment says.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/win_msg.h"

struct FrameLayer;  // a layer of the layer tree

class ShellServices {
public:
  virtual ~ShellServices() = default;

  // Program start and end outside the run function.
  virtual void ValueParse_init() {}
  virtual void StreamIOMan_Setup() {}  // also registers the stream classes ENCO and DECI
  virtual void MsgText_InitLocks() {}
  virtual void Translation_init() {}
  virtual void CameraList_destroy() {}
  virtual void MessageWindow_freeTweens() {}
  virtual void SoundChannel_StopAll() {}
  virtual void StreamIOMan_Release() {}
  virtual void MsgText_FreeLocks() {}
  virtual void DataArchives_closeAll() {}
  virtual void VarneSystem_restartProgram() {}

  // Engine ini (".\data\system\varne.ini") and the local configuration file.
  // Copies the value, else the default, into out (outSize units with the terminator).
  virtual void Setup_getIniString(const char16_t* section, const char16_t* key,
                                  const char16_t* def, char16_t* out, int outSize);
  virtual int Setup_getIniInt(const char16_t* section, const char16_t* key, int def) {
    (void)section, (void)key;
    return def;
  }
  virtual void CfgIni_getString(const char16_t* section, const char16_t* key,
                                const char16_t* def, char16_t* out, int outSize);
  virtual bool CfgIni_getGDICursor() { return true; }
  virtual int CfgIni_getAspectMode() { return 0; }
  virtual void CfgIni_setAspectMode(int mode) { (void)mode; }
  virtual const char16_t* Setup_getTitle() { return u""; }

  // Start-up of the run function.
  virtual void CipherStream_setKey() {}
  virtual void VarneSystem_init() {}
  virtual void System_checkColorDepth() {}
  virtual void VarneSystem_startup();  // default: starts the game timer
  virtual void Blur_init() {}
  virtual void Display_adjustWindowRect() {}
  // Loads the scenario program; false when it is missing or unreadable. The default only
  // tells whether ".\data\system\exec.dat" exists in the game folder.
  virtual bool Scenario_load(const char16_t* path);
  virtual void SceneMode_endReplay() {}
  virtual void VarneSystem_runMain() {}
  virtual void ScenarioProcessor_CallLabel(const char16_t* label) { (void)label; }  // current context
  // The first bytes of the script variable of that name (null when the script has none).
  virtual uint8_t* Setup_findVar(const char16_t* name, uint32_t* size) {
    (void)name;
    *size = 0;
    return nullptr;
  }
  virtual void Gdip_startup() {}
  virtual void Spline_initTables() {}
  virtual void Bgv_Init() {}
  virtual void SoundMixer_Start() {}  // with SoundVolume_ForKind as the kind-volume function
  virtual void FontList_create() {}   // with SystemFont_init and FontList_setup
  virtual void VarneSystem_createObjects() {}
  virtual void CameraList_create() {}
  virtual void System_createScreens() {}  // the system screen tree under the root layer
  virtual void WaitCursor_show() {}
  virtual void AutoMode_loadIndicator() {}
  virtual void VarneSystem_resetForNewGame() {}
  virtual void Config_load() {}
  virtual void CursorScreen_loadImage(const char16_t* path) { (void)path; }
  virtual void VarneSystem_callSystemHook(int hook) { (void)hook; }
  virtual void VarneSystem_showCursor() {}
  virtual void VarneSystem_setArrowCursor() {}
  virtual void VarneSystem_loadAppend(const char16_t* path) { (void)path; }
  virtual void AnotherStory_enumerate() {}
  virtual int AnotherStory_findByName(const char16_t* name) {
    (void)name;
    return -1;
  }
  virtual int AnotherStory_launch(int index) {
    (void)index;
    return 0;
  }

  // Shut-down of the run function.
  virtual void AppMenu_build() {}
  virtual void AppMenu_hide() {}
  virtual void AppMenu_show() {}
  virtual void AppMenu_refresh() {}
  virtual void VarneSystem_Menu_disable() {}
  virtual void MessageLog_reset() {}
  virtual void VarneSystem_freeContexts() {}
  virtual void VarneSystem_shutdown() {}
  virtual void VarneSystem_release() {}
  virtual void FontList_free() {}
  virtual void Gdip_shutdown() {}
  virtual void Direct3D_release() {}

  // Main loop, restart sequence and start file.
  virtual void Effect_start(const char16_t* tag) { (void)tag; }
  virtual void Effect_wait() {}
  virtual void FrameLayer_popAllModals() {}
  virtual void VarneSystem_updateFrameUI() {}
  virtual void VarneSystem_stepScript() {}
  virtual void VarneSystem_fade(int direction, int milliseconds) { (void)direction, (void)milliseconds; }
  virtual bool SaveFile_load(const char16_t* path) {
    (void)path;
    return false;
  }

  // Frame step.
  virtual void Bgv_UpdateDucking() {}
  virtual void FrameLayer_tickTimers() {}
  virtual void Tweener_tick() {}
  virtual void Display_update() {}
  virtual bool Config_getSkipSpeedHigh() { return false; }
  virtual bool SceneSkip_isActive() { return false; }
  virtual void FrameLayer_frameUpdate();  // the layer tree's input step; default: the game pad
  virtual void FrameLayer_renderFrame() {}  // cameras set up, the root layer drawn
  // Presents the frame; the default presents an empty (black) frame to the render window.
  virtual void Direct3D_present();
  virtual void Texture_purgeUnused() {}
  virtual bool VarneSystem_isAutoMode() { return false; }
  virtual bool FrameLayer_hasTimer(FrameLayer* layer, int id) {
    (void)layer, (void)id;
    return false;
  }

  // Game timer and skip test.
  virtual bool VarneSystem_isEffectSkip() { return false; }
  virtual void VarneSystem_nextText() {}
  virtual bool VarneSystem_canSkipText() { return false; }
  virtual bool VarneSystem_isSkipModeActive() { return false; }
  virtual void System_Await() {}   // suspends the current script context
  virtual void System_Signal() {}  // resumes it

  // Screens and the layer tree.
  virtual FrameLayer* System_getRootLayer() { return nullptr; }
  virtual FrameLayer* FrameLayer_GetItem(FrameLayer* parent, int id) {
    (void)parent, (void)id;
    return nullptr;
  }
  virtual void FrameLayer_SetVisible(FrameLayer* layer, bool visible) { (void)layer, (void)visible; }
  virtual bool FrameLayer_isVisible(FrameLayer* layer) {
    (void)layer;
    return false;
  }
  virtual void FrameLayer_setActiveScreen(FrameLayer* screen) { (void)screen; }
  virtual void FrameLayer_broadcast(int event, WPARAM wparam, LPARAM lparam) {
    (void)event, (void)wparam, (void)lparam;
  }
  // Sends a layer command to the layer with that id under the root (the screens).
  virtual LRESULT FrameLayer_sendCommand(int layerId, int command, WPARAM wparam, LPARAM lparam) {
    (void)layerId, (void)command, (void)wparam, (void)lparam;
    return 0;
  }
  virtual LRESULT FrameLayer_dispatchWindowMessage(HWND hwnd, uint32_t message, WPARAM wparam,
                                                   LPARAM lparam) {
    (void)hwnd, (void)message, (void)wparam, (void)lparam;
    return 0;
  }
  virtual void FrameLayer_injectMouse(int kind, int x, int y, WPARAM keyFlags) {
    (void)kind, (void)x, (void)y, (void)keyFlags;
  }
  virtual void SystemSound_Suppress(bool on) { (void)on; }
  virtual void VarneSystem_PlaySystemSE(int index) { (void)index; }
  virtual void DirectSound_Init(HWND hwnd) { (void)hwnd; }
  virtual void DirectSound_Release() {}
  virtual void ResMan_purgeType(const char16_t* type) { (void)type; }
  virtual void EffectScreen_capture(int flag) { (void)flag; }  // the current screen into 12346
  virtual int VarneSystem_getContextKind() { return -1; }
  virtual int Screen_getLogicalWidth() { return 1024; }
  // Client point of the render window to back-buffer coordinates.
  virtual void Display_screenToLogical(int* x, int* y) { (void)x, (void)y; }

  // Display, menu bar and full screen.
  virtual void Display_setWindow(HWND hwnd) { (void)hwnd; }
  virtual void Display_placeRenderWindow() {}
  virtual void Display_applyPlacement(int flag) { (void)flag; }
  virtual bool Display_renderRect(int* left, int* top, int* right, int* bottom) {
    (void)left, (void)top, (void)right, (void)bottom;
    return false;
  }
  virtual void System_configChanged(int broadcast) { (void)broadcast; }
  virtual void System_setConfigDirty() {}
  virtual bool System_isFullScreen() { return false; }
  virtual void System_SetFullScreen(int on) { (void)on; }
  virtual void System_MinimizeScreen() {}
  virtual void FullScreen_trackMenuBarOnTimer() {}
  virtual void FullScreen_trackMenuBarOnMove() {}
  virtual void VersionDlg_show(HWND owner) { (void)owner; }

  // Commands executed by the render window.
  virtual void AdvCommand_quickLoad(int slot) { (void)slot; }
  virtual void AdvCommand_resetQuickSave() {}
  virtual void AdvCommand_resetAutoSave() {}
  virtual int SaveData_slotsPerPage() { return 0; }
  virtual int SaveData_firstQuickSlot() { return 0; }
  virtual int SaveData_firstAutoSlot() { return 0; }
  virtual bool SaveData_slotExists(int slot) {
    (void)slot;
    return false;
  }
  virtual void SaveData_loadSlotFromMenu(int slot) { (void)slot; }
  virtual bool VarneSystem_isAutoSaveAllowed() { return false; }
  virtual void Direct3D_handleDeviceReset() {}
  virtual bool Direct3D_backBufferSize(int* width, int* height) {
    (void)width, (void)height;
    return false;
  }
  virtual void Direct3D_setBackBufferSize(int width, int height) { (void)width, (void)height; }
  virtual void WordBalloon_redrawAll() {}
  virtual void VarneMessage_refreshText() {}
  virtual void NamedLayer_postChangeResolution() {}
  virtual bool VarneSystem_isWaitingClick() { return false; }
  virtual bool Select_isActive() { return false; }
  virtual void VarneSystem_enterAutoMode() {}
  virtual void VarneSystem_leaveAutoMode() {}
  virtual void Config_setSkipReadOnly(int on) { (void)on; }
  virtual void Config_setAutoSave(int on) { (void)on; }
  virtual bool Config_getAutoMSG() { return false; }
  virtual void Config_setAutoMSG(int on) { (void)on; }
  virtual void saveConfig() {}
  virtual void VarneSystem_toggleShortcutList() {}
  virtual void VarneSystem_confirmEnd() {}
  virtual void VarneSystem_confirmTitle() {}

private:
  std::vector<uint32_t> blackFrame_;  // the default present's empty frame
};

// The services in use (never null: the do-nothing defaults until one is set).
ShellServices* Svc();
// Installs services (null: back to the defaults); the caller keeps ownership.
void ShellServices_set(ShellServices* services);
