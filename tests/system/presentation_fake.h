// A recording stand-in for what the system unit reaches above it: the presentation, the screens
// and the SVG group through their tables of services. Every call is noted as one line ("name" or
// "name(argument)"); the answers the unit asks for come from the fields.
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
  int textMode = 0;
  bool sceneSkip = false;
  bool selectActive = false;
  bool revealDone = false;
  int voiceLength = 0;        // the auto wait of the current segment
  std::u16string speaker;     // empty: none
  std::u16string voice;       // empty: none
  int balloonChara = -1;      // the character found for the speaker
  int balloonMode = 0;

  static FakePresentation* self(void* user) { return static_cast<FakePresentation*>(user); }
  static std::string text(const char16_t* t) { return t ? Text_ToUtf8(t) : "null"; }
  void note(const std::string& line) { calls.push_back(line); }

  // Installs itself as those tables.
  void install() {
    AdvServices adv{};
    ScreensServices screens{};
    SvgServices svg{};
    adv.user = this;
    screens.user = this;
    svg.user = this;
    adv.TextState_getTextMode = [](void* u) { return self(u)->textMode; };
    adv.TextState_clearFullTextRequest = [](void* u) { self(u)->note("clearFullText"); };
    adv.TextState_setFrameVisible = [](void* u, bool on) { self(u)->note(on ? "frameVisible(1)" : "frameVisible(0)"); };
    adv.TextState_onClick = [](void* u) { self(u)->note("onClick"); };
    adv.TagQueue_poll = [](void* u) { self(u)->note("tagPoll"); };
    adv.AutoMode_syncIndicator = [](void* u) { self(u)->note("autoIndicator"); };
    adv.ScenarioTag_faceclear = [](void* u) { self(u)->note("faceclear"); };
    adv.MessageLog_begin = [](void* u, int32_t m) { self(u)->note("logBegin(" + std::to_string(m) + ")"); };
    adv.MessageLog_nextSegment = [](void* u) { self(u)->note("logSegment"); };
    adv.MessageLog_clearNameFlag = [](void* u) { self(u)->note("logClearName"); };
    adv.MessageLog_commit = [](void* u) { self(u)->note("logCommit"); };
    adv.MessageLog_getCurrentVoice = [](void* u) {
      return self(u)->voice.empty() ? static_cast<const char16_t*>(nullptr) : self(u)->voice.c_str();
    };
    adv.MessageLog_getCurrentName = [](void* u) {
      return self(u)->speaker.empty() ? static_cast<const char16_t*>(nullptr) : self(u)->speaker.c_str();
    };
    adv.MessageLog_currentVoiceLength = [](void* u) { return self(u)->voiceLength; };
    adv.VarneMessage_loadFrame = [](void* u, FrameLayer*, const char16_t* name) { self(u)->note("loadFrame(" + text(name) + ")"); };
    adv.VarneMessage_frameFileName = [](void*, const char16_t* name, std::u16string* path) {
      *path = u"messageframe\\" + std::u16string(name) + u".svg";
    };
    adv.VarneMessage_playFromScript = [](void* u, int p) { self(u)->note("play(" + std::to_string(p) + ")"); };
    adv.VarneMessage_isRevealDone = [](void* u) { return self(u)->revealDone; };
    adv.VarneMessage_clearText = [](void* u) { self(u)->note("clearText"); };
    adv.VarneMessage_setTextFromState = [](void* u) { self(u)->note("textFromState"); };
    adv.VarneMessage_applyStyle = [](void* u) { self(u)->note("applyStyle"); };
    adv.MessageWindow_hide = [](void* u) { self(u)->note("windowHide"); };
    adv.MessageWindow_updateHidden = [](void* u) { self(u)->note("windowHidden"); };
    adv.WordBalloon_removeTemporary = [](void* u) { self(u)->note("removeBalloons"); };
    adv.WordBalloonList_playLast = [](void* u, int p) { self(u)->note("balloonPlay(" + std::to_string(p) + ")"); };
    adv.WordBalloonList_setText = [](void* u) { self(u)->note("balloonText"); };
    adv.BBS_addPost = [](void* u) { self(u)->note("boardPost"); };
    adv.BBS_reset = [](void* u) { self(u)->note("boardReset"); };
    adv.SceneSkip_isActive = [](void* u) { return self(u)->sceneSkip; };
    adv.SceneSkip_checkStop = [](void* u) { self(u)->note("skipCheckStop"); };
    adv.Select_isActive = [](void* u) { return self(u)->selectActive; };
    adv.Chara_findBalloonChara = [](void* u, const char16_t*) { return self(u)->balloonChara; };
    adv.Chara_getBalloonMode = [](void* u, int) { return self(u)->balloonMode; };
    adv.Chara_setWordBalloonChara = [](void* u, const char16_t* name) { self(u)->note("balloonSpeaker(" + text(name) + ")"); };
    adv.Chara_skipVoice = [](void* u, const char16_t* voice) { self(u)->note("skipVoice(" + text(voice) + ")"); };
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
    adv.Cutin2_getMessage2 = [](void*) { return static_cast<FrameLayer*>(nullptr); };
    svg.SVGLayer2_loadWithSuffix = [](void* u, FrameLayer*, const char16_t* path, const char16_t*) {
      self(u)->note("svgLoad(" + text(path) + ")");
    };
    svg.SVGLayer2_play = [](void* u, FrameLayer*) { self(u)->note("svgPlay"); };
    svg.SVGLayer2_pause = [](void* u, FrameLayer*) { self(u)->note("svgPause"); };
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
