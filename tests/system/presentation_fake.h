// A recording stand-in for what the system unit reaches above and below it: the presentation,
// effects and screens through SystemHooks, and the not-yet-built sound channels through their
// test stand-in. Every call is noted as one line ("name" or "name(argument)"); the answers the
// unit asks for come from the fields.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "mixer/sound_channel.h"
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

  // Installs itself as SystemHooks and as the sound channels' stand-in.
  void install() {
    SystemHooks h{};
    h.user = this;
    h.TextState_getTextMode = [](void* u) { return self(u)->textMode; };
    h.TextState_clearFullTextRequest = [](void* u) { self(u)->note("clearFullText"); };
    h.TextState_setFrameVisible = [](void* u, bool on) { self(u)->note(on ? "frameVisible(1)" : "frameVisible(0)"); };
    h.TextState_onClick = [](void* u) { self(u)->note("onClick"); };
    h.TagQueue_poll = [](void* u) { self(u)->note("tagPoll"); };
    h.AutoMode_syncIndicator = [](void* u) { self(u)->note("autoIndicator"); };
    h.ScenarioTag_faceclear = [](void* u) { self(u)->note("faceclear"); };
    h.MessageLog_begin = [](void* u, int32_t m) { self(u)->note("logBegin(" + std::to_string(m) + ")"); };
    h.MessageLog_nextSegment = [](void* u) { self(u)->note("logSegment"); };
    h.MessageLog_clearNameFlag = [](void* u) { self(u)->note("logClearName"); };
    h.MessageLog_commit = [](void* u) { self(u)->note("logCommit"); };
    h.MessageLog_getCurrentVoice = [](void* u) {
      return self(u)->voice.empty() ? static_cast<const char16_t*>(nullptr) : self(u)->voice.c_str();
    };
    h.MessageLog_getCurrentName = [](void* u) {
      return self(u)->speaker.empty() ? static_cast<const char16_t*>(nullptr) : self(u)->speaker.c_str();
    };
    h.MessageLog_currentVoiceLength = [](void* u) { return self(u)->voiceLength; };
    h.VarneMessage_loadFrame = [](void* u, FrameLayer*, const char16_t* name) { self(u)->note("loadFrame(" + text(name) + ")"); };
    h.VarneMessage_frameFileName = [](void*, const char16_t* name, std::u16string* path) {
      *path = u"messageframe\\" + std::u16string(name) + u".svg";
    };
    h.VarneMessage_playFromScript = [](void* u, int p) { self(u)->note("play(" + std::to_string(p) + ")"); };
    h.VarneMessage_isRevealDone = [](void* u) { return self(u)->revealDone; };
    h.VarneMessage_clearText = [](void* u) { self(u)->note("clearText"); };
    h.VarneMessage_setTextFromState = [](void* u) { self(u)->note("textFromState"); };
    h.VarneMessage_applyStyle = [](void* u) { self(u)->note("applyStyle"); };
    h.MessageWindow_show = [](void* u) { self(u)->note("windowShow"); };
    h.MessageWindow_updateHidden = [](void* u) { self(u)->note("windowHidden"); };
    h.WordBalloon_removeTemporary = [](void* u) { self(u)->note("removeBalloons"); };
    h.WordBalloonList_playLast = [](void* u, int p) { self(u)->note("balloonPlay(" + std::to_string(p) + ")"); };
    h.WordBalloonList_setText = [](void* u) { self(u)->note("balloonText"); };
    h.BBS_addPost = [](void* u) { self(u)->note("boardPost"); };
    h.BBS_reset = [](void* u) { self(u)->note("boardReset"); };
    h.SceneSkip_isActive = [](void* u) { return self(u)->sceneSkip; };
    h.SceneSkip_checkStop = [](void* u) { self(u)->note("skipCheckStop"); };
    h.Select_isActive = [](void* u) { return self(u)->selectActive; };
    h.Chara_findBalloonChara = [](void* u, const char16_t*) { return self(u)->balloonChara; };
    h.Chara_getBalloonMode = [](void* u, int) { return self(u)->balloonMode; };
    h.Chara_setWordBalloonChara = [](void* u, const char16_t* name) { self(u)->note("balloonSpeaker(" + text(name) + ")"); };
    h.Chara_skipVoice = [](void* u, const char16_t* voice) { self(u)->note("skipVoice(" + text(voice) + ")"); };
    h.Chara_indexOfVoice = [](void* u, const char16_t* key) {
      self(u)->note("charaOf(" + text(key) + ")");
      return 4;
    };
    h.Chara_applyTimeline = [](void* u, int chara, void* variables) {
      self(u)->note("applyTimeline(" + std::to_string(chara) + "," + static_cast<const char*>(variables) + ")");
    };
    h.Timeline_load = [](void* u, const char16_t* path) -> void* {
      self(u)->note("timeline(" + text(path) + ")");
      return const_cast<char*>("timeline");
    };
    h.Timeline_getVariables = [](void*, void*) -> void* { return const_cast<char*>("vars"); };
    h.Object_release = [](void* u, void* object) { self(u)->note(std::string("release(") + static_cast<const char*>(object) + ")"); };
    h.Cutin2_getMessage2 = [](void*) { return static_cast<FrameLayer*>(nullptr); };
    h.SVGLayer2_loadWithSuffix = [](void* u, FrameLayer*, const char16_t* path, const char16_t*) {
      self(u)->note("svgLoad(" + text(path) + ")");
    };
    h.SVGLayer2_play = [](void* u, FrameLayer*) { self(u)->note("svgPlay"); };
    h.SVGLayer2_pause = [](void* u, FrameLayer*) { self(u)->note("svgPause"); };
    h.CGMode_markSeen = [](void* u, const char16_t* name) { self(u)->note("cgSeen(" + text(name) + ")"); };
    System_setHooks(&h);
  }

  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
};
