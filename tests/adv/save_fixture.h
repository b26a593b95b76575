// Save files and quick jump under test: a game folder with the engine ini (PRODUCT "HANAKO", so
// slot files end in ".HANAKOSave"), the folders under a temporary XDG home, a program in the
// main context, the layer tree with the game screen, the real scene root under it (a probe layer
// in the scene notes the events the scene receives) and a stand-in for the system layer (it
// answers events 4 and 3 with the system unit's state, as the presentation's system layer does).
// The presentation's own parts of the record (text state, characters, the current message, the
// choices, the message window, the scene and the delayed tags) are the real modules; the screens
// and effects above, and the loading calls quick jump makes, are recording stand-ins.
#pragma once
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adv/flow/varne_flows.h"
#include "base/dib_image.h"
#include "platform/text.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "scene/screen_ids.h"
#include "script/processor.h"
#include "shell/adv_services.h"
#include "shell/screens_services.h"
#include "stream/stream_forms.h"
#include "stream/stream_io.h"
#include "adv/flow/adv_command.h"
#include "adv/save/quick_jump.h"
#include "adv/save/save_data.h"
#include "adv/save/save_file.h"
#include "adv/message/scene_root.h"
#include "system/setup.h"
#include "system/system_fixture.h"
#include "system/system_internal.h"
#include "system/varne_system.h"

struct SaveFake {
  std::vector<std::string> calls;
  int serial = 0;
  bool sceneReplay = false;
  bool menuOffAtRender = false, menuOffAtNotice = false;  // the ADV menu's state when the screen
                                                          // was pictured and the timed notice shown
  int anotherReads = 0;  // what the another-story reader answers
  bool systemPartFails = false;  // the system layer's part of the record cannot be written
  bool anotherPartFails = false;  // nor the another-story part
  std::function<void()> onSystemPart;  // runs as the system layer writes its part

  static SaveFake*& current() {
    static SaveFake* fake = nullptr;
    return fake;
  }
  static SaveFake* self(void* user) { return static_cast<SaveFake*>(user); }
  void note(const std::string& line) { calls.push_back(line); }

  void write(const char* part, StreamIO* stream) {
    std::string marker = std::string(part) + "#" + std::to_string(++serial);
    WStr_Write(Text_FromUtf8(marker).c_str(), stream);
    note(std::string(part) + " save");
  }
  void read(const char* part, StreamIO* stream) {
    char16_t* text = WStr_Read(stream);
    note(std::string(part) + " load " + (text ? Text_ToUtf8(text) : "nothing"));
    free(text);
  }

  // The calls from the first one whose text begins with `from` (none when no call does).
  std::vector<std::string> since(const std::string& from) const {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(from, 0) == 0) return std::vector<std::string>(calls.begin() + long(i), calls.end());
    return {};
  }
  bool called(const std::string& line) const {
    for (const std::string& c : calls)
      if (c == line) return true;
    return false;
  }

  void install() {
    current() = this;
    ScreensServices screens{};
    screens.user = this;
    screens.VarneSystem_Another_writeStreamIO = [](void* u, StreamIO* s) {
      self(u)->write("Another", s);
      return !self(u)->anotherPartFails;
    };
    screens.VarneSystem_Another_readStreamIO = [](void* u, StreamIO* s) {
      self(u)->read("Another", s);
      return self(u)->anotherReads;
    };
    screens.AnotherStory_enumerate = [](void* u) { self(u)->note("AnotherStory_enumerate"); };
    screens.SceneMode_isReplaying = [](void* u) { return self(u)->sceneReplay; };
    screens.SceneMode_endReplay = [](void* u) { self(u)->note("SceneMode_endReplay"); };
    screens.MusicPage_stop = [](void* u) { self(u)->note("MusicPage_stop"); };
    screens.ConfigScreen_refresh = [](void* u) { self(u)->note("ConfigScreen_refresh"); };
    screens.MessageBox_show = [](void* u, FrameLayer*, const char16_t* type, const char16_t* text) {
      self(u)->note("box " + Text_ToUtf8(type) + " " + Text_ToUtf8(text));
      return 6;
    };
    screens.MessageBox_show2 = [](void* u, FrameLayer*, const char16_t* type, const char16_t* text) {
      self(u)->note("timed box " + Text_ToUtf8(type) + " " + Text_ToUtf8(text));
      self(u)->menuOffAtNotice = VarneSystem_Menu_isDisabled();
      return 6;
    };
    AdvServices_set(nullptr);  // the save modules call the presentation directly
    ScreensServices_set(&screens);

  }
};

// The stand-in of the system layer and a plain layer for screens and the scene root.
inline void SaveFake_registerLayers() {
  FrameLayerClass system{};
  std::memcpy(system.name, u"SAVESYSTEM", sizeof(u"SAVESYSTEM"));
  system.onCreate = [](FrameLayer*) { return 1; };
  system.onEvent = [](FrameLayer*, int code, intptr_t, void* data) {
    auto* stream = static_cast<StreamIO*>(data);
    if (code == 4) {
      SaveFake::current()->note("event 4");
      if (SaveFake::current()->onSystemPart) SaveFake::current()->onSystemPart();
      // As the presentation's system layer answers: a part it could not write fails the record.
      if (!VarneSystem_writeStreamIO(stream) || SaveFake::current()->systemPartFails) SaveFile_layerPartFailed();
    } else if (code == 3) {
      SaveFake::current()->note("event 3");
      VarneSystem_resetForNewGame();
      VarneSystem_Read_StreamIO(stream);
    }
  };
  FrameLayer_registerClass(&system);
  FrameLayerClass probe{};
  std::memcpy(probe.name, u"SAVEPROBE", sizeof(u"SAVEPROBE"));
  probe.onCreate = [](FrameLayer*) { return 1; };
  probe.onEvent = [](FrameLayer* layer, int code, intptr_t argument, void*) {
    if (code == 15 && argument == 1) SaveFake::current()->menuOffAtRender = VarneSystem_Menu_isDisabled();
    if (code == 11 || code == 15)
      SaveFake::current()->note("event " + std::to_string(code) + "(" + std::to_string(argument) + ") to " +
                                std::to_string(layer->id));
  };
  FrameLayer_registerClass(&probe);
}

// A program with a route, a static and two plain variables; its "system_onLoad" sets the static.
inline constexpr const char16_t* kSaveProgram =
    u"int route;\n"
    u"static int g_seen;\n"
    u"int plain;\n"
    u"int counts[4];\n"
    u"void __stdcall system_onLoad() { g_seen = 55; }\n"
    u"main:\n"
    u"\tplain = 1;\n"
    u"\tgoto done;\n"
    u"title:\n"
    u"\tplain = 2;\n"
    u"done:\n";

class SaveTest : public SystemTest {
protected:
  void SetUp() override {
    SystemTest::SetUp();
    writeEngineIni(iniText());
    writeFile("data/screen/messageframe/normal.svg", "<svg/>");
    writeFile("data/screen/messageframe/board.svg", "<svg/>");
    ASSERT_TRUE(Window_Init("headless"));
    FreeVarne_LoadSetup();
    initAppDataFolder();
    loadSystemSettings();
    FrameLayer_init();
    SaveFake_registerLayers();
    systemLayer = FrameLayer_create(u"SAVESYSTEM", 1000, FrameLayer_getRoot());
    gameScreen = FrameLayer_create(u"SAVEPROBE", 300, FrameLayer_getRoot());
    sceneRoot = Cutin2_create(201, gameScreen);
    ASSERT_EQ(Cutin2_get(), sceneRoot);
    sceneProbe = FrameLayer_create(u"SAVEPROBE", kSceneProbe, sceneRoot);
    fake.install();
    VarneSystem_init();
    std::vector<uint8_t> image = CompileImage(kSaveProgram);
    ASSERT_TRUE(ScenarioProcessor_LoadImage(VarneSystem_getMainContext(), image.data(), image.size()));
    VarneSystem_setActiveScreenId(SCREEN_GAME);
  }
  void TearDown() override {
    VarneSystem_freeContexts();
    FrameLayer_shutdown();
    Headless_ClearBoxes();
    Window_Shutdown();
    SaveFake::current() = nullptr;
    SystemTest::TearDown();
  }
  virtual std::u16string iniText() const { return u"[SYSTEM]\r\nBRAND=ヴァルネ\r\nTITLE=花子の庭\r\nPRODUCT=HANAKO\r\n"; }

  std::string saveFolder() const { return Text_ToUtf8(Setup_getSaveFolder()); }
  std::string systemSaveFolder() const { return Text_ToUtf8(Setup_getSystemSaveFolder()); }
  std::string slotFile(int slot) const {
    std::u16string path;
    SaveFile_slotPath(slot, &path);
    return Text_ToUtf8(path);
  }
  static std::string readHost(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, got);
    std::fclose(f);
    return bytes;
  }
  static void writeHost(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // An additional-scenario context running the same program.
  static ScenarioProcessor* addAppendContext() {
    ScenarioProcessor* append = ScenarioProcessor_New(3);
    std::vector<uint8_t> image = CompileImage(kSaveProgram);
    EXPECT_TRUE(ScenarioProcessor_LoadImage(append, image.data(), image.size()));
    VarneSystem_setAppendContext(append);
    return append;
  }

  static constexpr int kSceneProbe = 77;
  SaveFake fake;
  FrameLayer* systemLayer = nullptr;
  FrameLayer* gameScreen = nullptr;
  FrameLayer* sceneRoot = nullptr;
  FrameLayer* sceneProbe = nullptr;  // a layer of the scene: notes what the scene receives
};

// Little-endian reads of file bytes.
inline uint32_t SaveU32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
  return v;
}
inline void SavePutU32(std::string* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + size_t(i)] = char(v >> (8 * i));
}
// A UTF-16 field of the header, up to its terminator.
inline std::u16string SaveText(const std::string& bytes, size_t at) {
  std::u16string text;
  for (size_t i = at; i + 1 < bytes.size(); i += 2) {
    char16_t c = char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    if (!c) break;
    text += c;
  }
  return text;
}

// One zlib stream of the bytes at the default level, as zlib itself makes it.
inline std::string SaveZlib(const std::string& plain) {
  uLongf size = compressBound(uLong(plain.size()));
  std::string packed(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
               uLong(plain.size())) != Z_OK)
    return {};
  packed.resize(size);
  return packed;
}
