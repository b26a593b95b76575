// varnetool sound-tags TAGS.txt [--out MIX.wav]
//
// Plays timed scenario sound lines through the mixer and the channels, with the game folder
// being the folder of TAGS.txt (data\bgm\NN.ogg, data\se\..., data\voice\...). Each line is
// "SECONDS TAG": a "sound", "soundwait", "soundstop" or "se" tag, "<bgv src='NAME'>" for the
// background voice, or "<voice src='NAME' volume='F'>" for the voice channel; "SECONDS end" ends
// the run there ("#" starts a comment). Every user volume is 100, the music is ducked under the
// voices as with the FadeBGM option off, and the background voice ducks under voices.
// Without --out the run goes on the output device in real time; with it, on the null device
// and a clock of our own, writing what was mixed as a 44100 Hz stereo WAV file. Without an
// "end" line the run ends one second after the last line once nothing plays any more (at most
// 30 s after it).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adv/tag/tag_parser.h"
#include "anim/tweener.h"
#include "base/wstr.h"
#include "commands.h"
#include "format/xml.h"
#include "mixer/background_voice.h"
#include "mixer/mixer_hooks.h"
#include "mixer/sound_channel.h"
#include "mixer/sound_mixer.h"
#include "mixer/sound_tag.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/time_events.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resource/res_man.h"
#include "resource/sound_res.h"
#include "sound/direct_sound.h"
#include "stream/stream_io.h"
#include "svg/value_parse.h"
#include "system/setup.h"

namespace {

struct Line {
  uint32_t at;  // milliseconds
  std::u16string tag;  // empty: the end
};

int usage() {
  std::fprintf(stderr, "usage: varnetool sound-tags TAGS.txt [--out MIX.wav]\n");
  return 2;
}

uint32_t clockSource(void* context) { return static_cast<std::atomic<uint32_t>*>(context)->load(); }

bool readLines(const std::filesystem::path& file, std::vector<Line>* lines) {
  std::ifstream in(file);
  if (!in) return false;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.erase(hash);
    std::istringstream row(text);
    double seconds = 0;
    if (!(row >> seconds)) {
      if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
      std::fprintf(stderr, "sound-tags: line %d: a time in seconds first\n", number);
      return false;
    }
    std::string rest;
    std::getline(row, rest);
    rest.erase(0, rest.find_first_not_of(" \t"));
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
    if (seconds < 0 || seconds > 3600 || rest.empty()) {
      std::fprintf(stderr, "sound-tags: line %d: \"SECONDS TAG\" with 0 <= SECONDS <= 3600\n", number);
      return false;
    }
    lines->push_back({uint32_t(seconds * 1000.0 + 0.5), rest == "end" ? std::u16string() : Text_FromUtf8(rest)});
  }
  std::stable_sort(lines->begin(), lines->end(), [](const Line& a, const Line& b) { return a.at < b.at; });
  return true;
}

// The tag as the presentation's handlers would run it.
void issue(const std::u16string& text) {
  XmlNode* node = TagParser_parse(text.c_str());
  if (!node) {
    std::fprintf(stderr, "sound-tags: not a tag: %s\n", Text_ToUtf8(text).c_str());
    return;
  }
  const std::u16string name = XmlNode_name(node);
  if (U16_IEquals(name, u"se")) {
    SoundChannel_StopSe(0);
    SoundMixer_FadeOutKind(1, 0);
    SoundTag_Se(node);
  } else if (U16_IEquals(name, u"bgv")) {
    Bgv_Set(XmlNode_getAttr(node, u"src"));
  } else if (U16_IEquals(name, u"voice")) {
    const char16_t* volume = XmlNode_getAttr(node, u"volume");
    SoundChannel_PlayVoiceVolume(XmlNode_getAttr(node, u"src"), *volume ? WStr_ToFloat(volume) : 1.0f);
  } else {
    SoundTag_Dispatch(node);
  }
  XmlNode_delete(node);
}

void installHooks() {
  MixerHooks h{};
  h.Config_getVolume = [](void*, uint32_t) { return 100; };
  h.Config_getVoiceChannel = [](void*, const char16_t*) { return uint32_t(9); };
  h.Setup_defaultFolder = [](void*, const char16_t* product, int kind, std::u16string* out) {
    return Setup_defaultFolder(product, kind, out) != 0;
  };
  h.ValueParse_time = [](void*, const char16_t* text, float* seconds) { return ValueParse_time(text, seconds); };
  h.tag = [](void*, const char16_t* text) { std::printf("  -> %s\n", Text_ToUtf8(text).c_str()); };
  Mixer_setHooks(&h);
  SoundMixer_SetKindVolumeFunc(SoundVolume_ForKind);
}

int Run(int argc, char** argv) {
  if (argc < 2) return usage();
  const char* outPath = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
      outPath = argv[++i];
    else
      return usage();
  }
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::canonical(argv[1], ec);
  std::vector<Line> lines;
  if (ec || !readLines(file, &lines)) {
    std::fprintf(stderr, "sound-tags: cannot read %s\n", argv[1]);
    return 1;
  }
  DebugLog_setEnabled(true);
  PathResolver_SetBase(file.parent_path());
  StreamIOMan_Setup();
  std::atomic<uint32_t> clock{1000};
  if (outPath) Timer_SetSource(clockSource, &clock);
  AudioDevice_SetDefaultBackend(outPath ? AudioBackend::Null : AudioBackend::Sdl);
  if (!DirectSound_Init(nullptr)) {
    std::fprintf(stderr, "sound-tags: no sound device\n");
    return 1;
  }
  ResMan_init();
  SoundStatic_registerType();
  SoundStream_registerType();
  Tweener_startup();
  installHooks();
  Bgv_Init();
  if (!outPath) SoundMixer_Start();

  const uint32_t last = lines.empty() ? 0 : lines.back().at;
  std::vector<int16_t> mixed, step(2 * kAudioMixStepFrames);
  const uint32_t start = Timer_GetTime();
  size_t next = 0;
  for (uint32_t t = 0;; t += 10) {
    bool ended = false;
    for (; next < lines.size() && lines[next].at <= t; ++next) {
      if (lines[next].tag.empty()) {
        ended = true;
        break;
      }
      std::printf("%7.3f %s\n", lines[next].at / 1000.0, Text_ToUtf8(lines[next].tag).c_str());
      issue(lines[next].tag);
    }
    if (ended || (t > last + 1000 && SoundMixer_Count() == 0) || t > last + 30000) break;
    Bgv_UpdateDucking();
    Tweener_tick();
    if (outPath) {
      AudioNull_Render(step.data(), kAudioMixStepFrames);
      mixed.insert(mixed.end(), step.begin(), step.end());
      clock.fetch_add(10);
      TimeEvent_Pump();
      SoundMixer_RunPass();
    } else {
      while (Timer_GetTime() - start < t + 10) Thread_Sleep(1);
    }
  }
  SoundMixer_Shutdown();
  SoundChannel_StopAll();
  Bgv_Stop();
  Tweener_cleanup();
  ResMan_shutdown();
  DirectSound_Release();
  TimeEvent_WaitThreadsEnded();
  Timer_SetSource(nullptr, nullptr);
  StreamIOMan_Release();
  if (!outPath) return 0;
  if (!AudioWav_Write(outPath, mixed.data(), mixed.size() / 2)) {
    std::fprintf(stderr, "sound-tags: cannot write %s\n", outPath);
    return 1;
  }
  std::printf("wrote %s (%.2f s)\n", outPath, double(mixed.size() / 2) / kAudioOutputRate);
  return 0;
}

const bool registered = ToolCommand_Register(
    {"sound-tags", "sound-tags TAGS.txt [--out MIX.wav]  timed sound, se, soundstop, bgv and voice lines, heard or mixed into a WAV", Run});

}  // namespace
