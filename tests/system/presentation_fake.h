// A recording stand-in for what the system unit reaches above it: the presentation and the
// screens through their tables of services (the SVG group's table is left empty). Every call is
// noted as one line ("name" or "name(argument)"); the answers the unit asks for come from the
// fields.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "render/direct3d.h"
#include "shell/adv_services.h"
#include "shell/screens_services.h"
#include "system/svg_services.h"
#include "system/varne_system.h"

struct FakePresentation {
  std::vector<std::string> calls;
  bool sceneSkip = false;
  bool selectActive = false;
  std::u16string voice;       // empty: none

  static FakePresentation* self(void* user) { return static_cast<FakePresentation*>(user); }
  static std::string text(const char16_t* t) { return t ? Text_ToUtf8(t) : "null"; }
  void note(const std::string& line) { calls.push_back(line); }

  // Installs itself as those tables.
  void install() {
    AdvServices adv{};
    ScreensServices screens{};
    SvgServices svg{};  // the SVG group's table left empty
    adv.user = this;
    screens.user = this;
    adv.MessageLog_getCurrentVoice = [](void* u) {
      return self(u)->voice.empty() ? static_cast<const char16_t*>(nullptr) : self(u)->voice.c_str();
    };
    adv.MessageWindow_updateHidden = [](void* u) { self(u)->note("windowHidden"); };
    adv.Select_isActive = [](void* u) { return self(u)->selectActive; };
    adv.Chara_indexOfVoice = [](void* u, const char16_t* key) {
      self(u)->note("charaOf(" + text(key) + ")");
      return 4;
    };
    adv.Chara_applyTimeline = [](void* u, int chara, void* variables) {
      self(u)->note("applyTimeline(" + std::to_string(chara) + "," + static_cast<const char*>(variables) + ")");
    };
    adv.Timeline_load = [](void* u, const char16_t* path) -> void* {
      self(u)->note("timeline(" + text(path) + ")");
      return const_cast<char*>("timeline");
    };
    adv.Timeline_getVariables = [](void*, void*) -> void* { return const_cast<char*>("vars"); };
    adv.Object_release = [](void* u, void* object) { self(u)->note(std::string("release(") + static_cast<const char*>(object) + ")"); };
    screens.CGMode_markSeen = [](void* u, const char16_t* name) { self(u)->note("cgSeen(" + text(name) + ")"); };
    AdvServices_set(&adv);
    ScreensServices_set(&screens);
    SvgServices_set(&svg);
    // A scene skip as the fake says, for the groups that ask the device's table.
    Direct3DHooks device = Direct3D_getHooks();
    device.user = this;
    device.sceneSkipActive = [](void* u) { return self(u)->sceneSkip; };
    Direct3D_setHooks(&device);

  }

  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
};
