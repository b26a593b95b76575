// What the subcommands that show the game's own screens share: the game folder opened as the
// engine opens it, the fonts the engine ini chooses, the game screen shown, and the list of
// frame times they take their pictures at.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "adv/message/scene_root.h"
#include "adv/flow/varne_flows.h"
#include "commands.h"
#include "main/program.h"
#include "platform/paths.h"
#include "resource/font.h"
#include "resource/font_list.h"
#include "resource/res_cache.h"
#include "scene/frame_layer.h"
#include "shell/process.h"
#include "stream/stream_io.h"
#include "system/setup.h"
#include "system/varne_system.h"

void Tool_OpenGame(const char* game) {
  std::error_code ec;
  PathResolver_SetBase(game ? std::filesystem::path(game) : std::filesystem::current_path(ec));
  StreamIOMan_Setup();
  Program_setTables();
  FreeVarne_LoadSetup();
}

void Tool_StartFonts() {
  FreeType_init();
  FontList_create();
  SystemFont_init(Setup_getIniString);
  FontList_setup(Setup_getIniString);
  if (FontList_getSelection() < 0) FontList_select(0);
}

void Tool_WaitForLoaders() {
  auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (ResourceCache_isBusy() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Tool_StopGame() {
  VarneSystem_freeContexts();
  FontList_free();
  FontList_freeSelection();
  Tool_StopSvgScene();
  FreeType_done();
  Program_clearTables();
  StreamIOMan_Release();
}

void Tool_ShowGameScreen() {
  System_initScreenList();
  System_createScreens(FrameLayer_getRootLayer());
  System_ChangeScreen(300);  // the game screen shown, as at the end of start-up
  FrameLayer_setupCameras();
  Cutin2_applyCameraMode();
}

bool Tool_ParseTimes(const std::string& text, double maxSeconds, std::vector<std::string>* labels,
                     std::vector<uint32_t>* times) {
  size_t from = 0;
  while (from <= text.size()) {
    size_t comma = text.find(',', from);
    std::string label = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    char* end = nullptr;
    double seconds = std::strtod(label.c_str(), &end);
    if (label.empty() || *end || !(seconds >= 0) || seconds > maxSeconds) return false;
    labels->push_back(label);
    times->push_back(uint32_t(seconds * 1000 + 0.5));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return !times->empty();
}
