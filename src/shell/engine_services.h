// The program's services: the ShellServices of the subsystems that exist, calling the real
// modules (stream manager, engine ini, script machine, Direct3D device, layer tree, tweener,
// sound device). The composition root installs one with ShellServices_set before App_main.
//
// Services of subsystems that are not built yet keep the do-nothing defaults of
// shell/services.h: the system unit's natives and flows, set-up folders and the local
// configuration file, the user configuration, save data, fonts, screens, the ADV presentation,
// effects, SVG, cameras and the render list.
//
// The script contexts: VarneSystem_init makes the main context (a processor of kind 0), which
// is also the current context; Scenario_load reads the program into it and links the natives;
// the main loop steps the current context once per pass. Everything runs on the main thread.
#pragma once
#include <string>
#include <vector>

#include "script/natives.h"
#include "shell/services.h"

struct ScenarioProcessor;

class EngineServices : public ShellServices {
public:
  EngineServices() = default;
  ~EngineServices() override;
  EngineServices(const EngineServices&) = delete;
  EngineServices& operator=(const EngineServices&) = delete;

  // A native linked into every program this loads (call type 1), after the built-in ones.
  void addNative(const std::u16string& name, NativeFn function);
  ScenarioProcessor* mainContext() const { return main_; }
  ScenarioProcessor* currentContext() const { return current_; }

  // Program start and end.
  void StreamIOMan_Setup() override;
  void StreamIOMan_Release() override;
  void MsgText_InitLocks() override;
  void MsgText_FreeLocks() override;
  void Translation_init() override;
  void DataArchives_closeAll() override;

  // Engine ini.
  void Setup_getIniString(const char16_t* section, const char16_t* key, const char16_t* def,
                          char16_t* out, int outSize) override;
  int Setup_getIniInt(const char16_t* section, const char16_t* key, int def) override;
  const char16_t* Setup_getTitle() override;

  // Start-up and shut-down.
  void VarneSystem_init() override;
  void VarneSystem_startup() override;
  bool Scenario_load(const char16_t* path) override;
  void VarneSystem_runMain() override;
  void ScenarioProcessor_CallLabel(const char16_t* label) override;
  uint8_t* Setup_findVar(const char16_t* name, uint32_t* size) override;
  void VarneSystem_freeContexts() override;
  void VarneSystem_shutdown() override;
  void Direct3D_release() override;

  // Main loop and frame step.
  void FrameLayer_popAllModals() override;
  void VarneSystem_stepScript() override;
  void FrameLayer_tickTimers() override;
  void Tweener_tick() override;
  void FrameLayer_frameUpdate() override;
  void FrameLayer_renderFrame() override;
  void Direct3D_present() override;
  bool FrameLayer_hasTimer(FrameLayer* layer, int id) override;

  // Script contexts.
  void System_Await() override;
  void System_Signal() override;
  int VarneSystem_getContextKind() override;

  // Layer tree.
  FrameLayer* System_getRootLayer() override;
  FrameLayer* FrameLayer_GetItem(FrameLayer* parent, int id) override;
  void FrameLayer_SetVisible(FrameLayer* layer, bool visible) override;
  bool FrameLayer_isVisible(FrameLayer* layer) override;
  void FrameLayer_setActiveScreen(FrameLayer* screen) override;
  void FrameLayer_broadcast(int event, WPARAM wparam, LPARAM lparam) override;
  LRESULT FrameLayer_sendCommand(int layerId, int command, WPARAM wparam, LPARAM lparam) override;
  LRESULT FrameLayer_dispatchWindowMessage(HWND hwnd, uint32_t message, WPARAM wparam,
                                           LPARAM lparam) override;
  void FrameLayer_injectMouse(int kind, int x, int y, WPARAM keyFlags) override;
  void NamedLayer_postChangeResolution() override;

  // Sound device.
  void DirectSound_Init(HWND hwnd) override;
  void DirectSound_Release() override;

  // Device and sizes.
  int Screen_getLogicalWidth() override;
  void Display_screenToLogical(int* x, int* y) override;
  void Direct3D_handleDeviceReset() override;
  bool Direct3D_backBufferSize(int* width, int* height) override;
  void Direct3D_setBackBufferSize(int width, int height) override;

  // The close box and the end command.
  void VarneSystem_confirmEnd() override;

private:
  void linkNatives(ScenarioProcessor* processor);

  ScenarioProcessor* main_ = nullptr;
  ScenarioProcessor* current_ = nullptr;
  std::vector<std::pair<std::u16string, NativeFn>> natives_;
  std::u16string title_;
  bool titleRead_ = false;
};
