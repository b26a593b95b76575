// The message presentation's tests: the system unit's temporary game folder and user folders,
// the presentation's table of services filled as the program fills it, and a main context
// running a program whose messages the tests name.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "adv/flow/adv_fill.h"
#include "common/fake_time.h"
#include "format/msg_text.h"
#include "platform/fonts/fonts.h"
#include "resource/font_list.h"
#include "script/processor.h"
#include "shell/adv_services.h"
#include "stream/stream_io.h"
#include "system/system_fixture.h"
#include "system/varne_system.h"

class MessageTest : public SystemTest {
protected:
  void SetUp() override {
    SystemTest::SetUp();
    AdvServices adv;
    Adv_fillServices(&adv);
    AdvServices_set(&adv);
    VarneSystem_init();
  }
  void TearDown() override {
    VarneSystem_freeContexts();
    AdvServices_set(nullptr);
    SystemTest::TearDown();
  }

  // Loads a program whose messages 0, 1, ... are the texts (in the compiler's escapes: "\a\x06"
  // is a click stop) and starts it, so that it can await and be resumed.
  void loadMessages(const std::vector<std::u16string>& texts) {
    std::u16string source = u"int __stdcall _vx_message(int n) { return 0; }\nmain:\n";
    for (const std::u16string& text : texts) source += u"\t$\"" + text + u"\" $$\n";
    std::vector<uint8_t> image = CompileImage(source);
    ASSERT_TRUE(ScenarioProcessor_LoadImage(VarneSystem_getMainContext(), image.data(), image.size()));
    VarneSystem_runMain();
  }

  // The GDI stand-in's default face (an installed Japanese face) as the system and message font.
  static void useDefaultFont() {
    std::u16string face = Gdi_defaultFaceName();
    FontList_add(face.c_str(), 1);
    FontList_add((u"@" + face).c_str(), 1);
    FontList_setup(nullptr);
    FontList_select(0);
  }

  static uint32_t status() { return VarneSystem_getMainContext()->status; }

public:
  // A memory stream holding the bytes, at 0.
  static StreamIO* memoryStream(const std::string& bytes = {}) {
    StreamIO* stream = StreamIO_Open(nullptr, u"MEM_IO");
    if (!bytes.empty()) StreamIO_Write(stream, bytes.data(), int(bytes.size()));
    StreamIO_Seek(stream, 0, 0);
    return stream;
  }
  static std::string streamBytes(StreamIO* stream) {
    std::string bytes(MemStream_Size(stream), '\0');
    MemStream_CopyOut(stream, bytes.data(), bytes.size());
    return bytes;
  }
  // What a save function writes into a memory stream.
  static std::string savedBy(void (*save)(StreamIO*)) {
    StreamIO* stream = memoryStream();
    save(stream);
    std::string bytes = streamBytes(stream);
    StreamIO_Close(stream);
    return bytes;
  }
};

// The scene as the program builds it: the layer tree on the headless window system with the
// system screen tree (the game screen makes the scene root through the presentation's slot),
// the tweener and the game timer, all on a fake clock.
class MessageSceneTest : public MessageTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // Skipping as the spine's skip test sees it: from the fake time given on (0: never).
  static void skipFrom(uint32_t time);
  // Steps frames of the spine (timers, tweens and, with a device, drawing) for that long.
  void runFor(uint32_t milliseconds);
  // The software device with a screen and back buffer of that size; false when it does not
  // start. The test releases it (Direct3D_release).
  static bool startDevice(int width, int height);

  std::unique_ptr<FakeTime> clock;
};
