// Widgets on a headless layer tree: the SVG fixture (a 64 x 48 back buffer drawn through the
// back-buffer camera, a temporary game folder, one document state) with the widgets filling the
// SVG group's slots, a fake cursor (shown) that the widgets and the tree both read, a class
// "NOTEPAD" whose notify slot writes what its children report, and a document script whose
// handlers note the events that reach them (NoteScripts).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mixer/system_sound.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "shell/app.h"
#include "shell/process.h"
#include "svg/svg_fixture.h"
#include "svg/widgets_services.h"
#include "platform/debug_log.h"
#include "widgets/sq_bind.h"
#include "widgets/widgets.h"

namespace widgettest {

// What reached the notepads, the owner handlers and the scripts, in order; a notification or
// owner call made while system sounds are suppressed is marked so.
inline std::vector<std::string>& Heard() {
  static std::vector<std::string> lines;
  return lines;
}

inline intptr_t NotepadNotify(FrameLayer*, int childId, int code, intptr_t data) {
  std::string line = "notify " + std::to_string(childId) + " " + std::to_string(code);
  // Data that is a layer (Button3D sends itself) is noted as such.
  if (data > 0xFFFF) line += " layer";
  else line += " " + std::to_string(data);
  if (SystemSound_IsSuppressed()) line += " suppressed";
  Heard().push_back(line);
  return 0;
}

// A bound handler: "owner ID CODE DATA".
inline int32_t OwnerHandler(FrameLayer*, int32_t id, int32_t code, intptr_t data) {
  Heard().push_back("owner " + std::to_string(id) + " " + std::to_string(code) + " " + std::to_string(data) +
                    (SystemSound_IsSuppressed() ? " suppressed" : ""));
  return 0;
}

// A bound handler that notes like OwnerHandler and, on the code set, unloads the document of
// the state set (its nodes and their widget layers go).
struct Unloading {
  SVGLayerState* state = nullptr;
  int32_t code = -1;
};
inline Unloading& UnloadOn() {
  static Unloading u;
  return u;
}
inline int32_t UnloadingOwner(FrameLayer* screen, int32_t id, int32_t code, intptr_t data) {
  OwnerHandler(screen, id, code, data);
  if (code == UnloadOn().code && UnloadOn().state) XmlDocument_free(SVGLayerState_detach(UnloadOn().state));
  return 0;
}

class WidgetTest : public svgtest::SvgTest {
protected:
  void SetUp() override {
    SvgTest::SetUp();
    App_setMainThread();
    Heard().clear();
    WidgetsServices widgets;
    Widgets_fillServices(&widgets);
    WidgetsServices_set(&widgets);
    System_setCursorShown(true);
    SceneHooks scene = Scene_hooks();  // the tree polls the pointer only while the cursor shows, as the program's does
    scene.cursorShown = [](void*) { return System_isCursorShown(); };
    Scene_setHooks(&scene);
    FrameLayerClass notepad{};
    std::memcpy(notepad.name, u"NOTEPAD", sizeof(u"NOTEPAD"));
    notepad.onNotify = NotepadNotify;
    FrameLayer_registerClass(&notepad);
    // The scripts' print lines that begin with "script " are heard too (the log still gets them).
    static DebugLogHooks logged;
    logged = DebugLog_getHooks();
    DebugLogHooks hooks{};
    hooks.capture = [](void*, const char16_t* text) {
      if (logged.capture) logged.capture(logged.user, text);
      if (std::u16string_view(text).rfind(u"script ", 0) == 0) Heard().push_back(Text_ToUtf8(text));
    };
    DebugLog_setHooks(&hooks);
    Point(-100, -100);
  }

  void TearDown() override {
    SqBind_closeVM(state_);
    SvgTest::TearDown();
  }

  // A script on the loaded document whose tables b and s hold a handler for every widget event,
  // each printing "script ID EVENT".
  void NoteScripts() {
    std::ofstream(dir_ / "notes.nut") << R"(
function note(id, event) { return function() { print("script " + id + " " + event) } }
function notes(id) {
  local t = {}
  foreach (event in ["onClick", "onSetFocus", "onKillFocus", "onOver", "onOut", "onChange", "onDragEnd"])
    t[event] <- note(id, event)
  return t
}
b <- notes("b")
s <- notes("s")
)";
    SqBind_Setup(state_);
    ASSERT_TRUE(SqBind_LoadScript(state_, u"notes.nut"));
    SqBind_MakeDocument(state_);
  }

  // A shown, enabled layer of class NOTEPAD under the root, on the back-buffer camera.
  static FrameLayer* Notepad(int id) {
    FrameLayer* layer = FrameLayer_create(u"NOTEPAD", id, Root());
    FrameLayer_setCamera(layer, 4);
    FrameLayer_SetVisible(layer, 1);
    FrameLayer_SetEnable(layer, 1);
    return layer;
  }

  // The cursor (logical client coordinates) as the widgets and the tree see it.
  static void Point(int x, int y) {
    Window_SetCursorPos(x, y);
    scene_test::W().cursorX = x;
    scene_test::W().cursorY = y;
  }
  static void Press() { Send(WM_LBUTTONDOWN, 0, MakeLParam(scene_test::W().cursorX, scene_test::W().cursorY)); }
  static void Release() { Send(WM_LBUTTONUP, 0, MakeLParam(scene_test::W().cursorX, scene_test::W().cursorY)); }
  static void Key(uint32_t vk) { Send(WM_KEYDOWN, vk, 0); }

  // The primary value of an element (its opacity) as a state switch leaves it.
  float Opacity(const char16_t* id) { return SVGNode_getOpacity(Node(id)); }

  static std::vector<std::string> TakeHeard() {
    std::vector<std::string> lines;
    lines.swap(Heard());
    return lines;
  }
};

}  // namespace widgettest
