// Fuzz target: a document of widget elements made from the input (buttons, scroll bars, rich
// texts, lists with their items, includes of documents that include each other or themselves,
// movies), built into layers, then driven by pointer, key, wheel, focus, frame and command
// events decoded from the rest of the input; then freed. No layer may stay behind.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_folder.h"
#include "format/xml.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "scene/scene_hooks.h"
#include "shell/app.h"
#include "shell/process.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_layer_state.h"
#include "svg/svg_node.h"
#include "svg/widgets_services.h"
#include "widgets/scrollbar3d.h"
#include "widgets/widgets.h"

namespace {

// Spends the first bytes on markup for one to ten widgets and the rest on events against the
// layers built from it. Both halves draw on the same Reader, so a change in an early byte shifts
// the meaning of what follows. The scene hooks report the cursor and clock kept here, and only
// Frame moves that clock. The document hangs below owner, which lives across inputs, so its child
// count has to return to zero after each one.
FrameLayer* owner = nullptr;
int cursorX = 0, cursorY = 0;
uint32_t engineTime = 1000;

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool more() const { return at < size; }
  int byte() { return at < size ? data[at++] : 0; }
  int number(int range) { return byte() % range; }
  // The offset is subtracted to reach negative values: range 40 with offset 20 gives "-20" to
  // "19".
  std::string num(int range, int offset = 0) { return std::to_string(number(range) - offset); }
};

// The ids s0 to s2 are in the body of each document, and "#missing" is in none. The table lengths
// 5, 7 and 5 are repeated as ranges in Ref and Element.
const char* const kRefs[] = {"", "#s0", "#s1", "url(#s2)", "#missing"};
const char* const kAligns[] = {"", "vertical", "horizontal", "VERTICAL", "left", "center", "bottom"};
const char* const kHrefs[] = {"a.svg", "self.svg", "missing.svg", "", "b.svg"};

std::string Ref(Reader& r) { return kRefs[r.number(5)]; }

// Positions stay inside the 64 x 48 document, but the far edges need not: x 60 with width 63 ends
// at 123. Zero widths and heights occur too.
std::string Box(Reader& r) {
  return " x='" + r.num(64) + "' y='" + r.num(48) + "' width='" + r.num(64) + "' height='" + r.num(48) + "'";
}

// The index becomes the id, "w0" upwards, by which Drive finds the element again. Values are put
// between single quotes unescaped, so new table entries must not contain one.
std::string Element(Reader& r, int index) {
  std::string id = " id='w" + std::to_string(index) + "'";
  switch (r.number(6)) {
    case 0:
      return "<ui:button" + id + Box(r) + (r.number(2) ? " tabstop='true'" : "") + " off='" + Ref(r) + "' on='" + Ref(r) +
             "' off_over='" + Ref(r) + "' on_focusover='" + Ref(r) + "' off_out='" + Ref(r) + "'/>";
    case 1:
      // The minimum runs from -20 to 19 and the maximum from -20 to 179, so the range can be empty
      // or reversed. The page size can be negative as well.
      return "<ui:scrollbar" + id + Box(r) + " align='" + kAligns[r.number(7)] + "' min='" + r.num(40, 20) + "' max='" +
             r.num(200, 20) + "' page='" + r.num(60, 5) + "' bar='" + r.num(30) + "'" +
             (r.number(2) ? " inverse='true'" : "") + (r.number(2) ? " tabstop='true'" : "") + " slider-normal='" +
             Ref(r) + "' on='" + Ref(r) + "'/>";
    case 2: {
      std::string text;
      // Picks up to 23 characters one by one, so percent signs end up before digits, letters,
      // other percent signs or the end of the text.
      for (int n = r.number(24); n > 0; --n) text += "ab%1 9%x"[r.number(8)];
      return "<ui:richtext" + id + Box(r) + " align='" + kAligns[r.number(7)] + "' color='#" + r.num(9) + "0" +
             "'>" + text + "</ui:richtext>";
    }
    case 3: {
      // Row and column counts run from -2 to 5, so lists without a usable grid are tried.
      std::string list = "<ui:listbox" + id + Box(r) + " row='" + r.num(8, 2) + "' column='" + r.num(8, 2) + "' align='" +
                         kAligns[r.number(7)] + "' cursor='" + Ref(r) + "' over='" + Ref(r) + "' focus='" + Ref(r) +
                         "' cursor-width='" + r.num(20) + "'" + (r.number(2) ? " tabstop='true'" : "") + ">";
      // About one item in four is followed by a bare "t", which puts text nodes between the items.
      for (int n = r.number(24); n > 0; --n) list += "<ui:item" + Box(r) + "/>" + (r.number(4) ? "" : "t");
      return list + "</ui:listbox>";
    }
    case 4: return "<ui:include" + id + " xlink:href='" + kHrefs[r.number(5)] + "'/>";
    default: return "<m:movie" + id + Box(r) + " xlink:href='m.webm'/>";
  }
}

// The clock moves first, so that timers and the frame update both see the new time.
void Frame() {
  engineTime += 16;
  FrameLayer_tickTimers();
  FrameLayer_frameUpdate();
}

// Packs the current cursor position into each message, key messages included, so a move has to
// update the cursor before it sends.
void Send(uint32_t message, WPARAM wparam) {
  FrameLayer_dispatchWindowMessage(FrameLayer_mainWindow(), message, wparam, MakeLParam(cursorX, cursorY));
}

const uint32_t kKeys[] = {VK_RETURN, VK_SPACE, 'Z',     VK_TAB,  VK_ESCAPE, VK_LEFT, VK_UP,
                          VK_RIGHT,  VK_DOWN,  VK_HOME, VK_END, VK_PRIOR,  VK_NEXT, 'A'};

// One id more than exists can be drawn: with 3 elements the choice is w0 to w3, and w3 is not
// found. The result of that lookup goes into the node calls as it is. The target is drawn even for
// events that don't use it, so an event takes at least two bytes while input lasts.
void Drive(Reader& r, XmlDocument* doc, int elements) {
  std::u16string id = Text_FromUtf8("w" + std::to_string(r.number(elements + 1)));
  XmlNode* target = XmlDocument_findByUrl(doc, id.c_str());
  SVGNode* node = SVGNode_fromElement(target);
  switch (r.number(9)) {
    case 0:
      cursorX = r.number(72) - 4, cursorY = r.number(56) - 4;
      Window_SetCursorPos(cursorX, cursorY);
      Send(WM_MOUSEMOVE, 0);
      break;
    case 1: Send(WM_LBUTTONDOWN, 0); break;
    case 2: Send(WM_LBUTTONUP, 0); break;
    case 3: Send(WM_KEYDOWN, kKeys[r.number(14)]); break;
    // For -1 the cast gives 65535, and times 120 that is 0x77FF88. After the shift, bits 16 to 31
    // hold 0xFF88, which is -120 as a signed 16-bit delta.
    case 4: Send(WM_MOUSEWHEEL, WPARAM(uint16_t(r.number(5) - 2) * 120) << 16); break;
    case 5: SVGNode_setFocus(node); break;
    // These calls go to whichever element was drawn, so a button also gets scroll and list
    // requests. Position runs from -100 to 199, often outside the limits sent with it.
    case 6: {
      ScrollMessage m;
      m.size = r.number(2) ? 28 : 24;
      m.mask = uint32_t(r.number(8));
      m.min = r.number(50) - 25, m.max = r.number(200) - 50, m.page = r.number(40), m.position = r.number(300) - 100;
      SVGNode_scrollMessage(node, &m);
      SVGNode_setChecked(node, r.number(2));
      SVGNode_setListCursor(node, r.number(30) - 3);
      SVGNode_setText(node, u"%5 and %%");
      break;
    }
    case 7: SVGNode_setShown(node, r.number(2)); break;
    default:
      // Up to 39 frames, or 624 clock units, pass at once.
      for (int n = r.number(40); n > 0; --n) Frame();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  FuzzFolder_create("varne_fuzz_widgets");
  auto write = [](const char* name, const char* body) {
    std::ofstream(FuzzFolder() / name) << "<svg width='64' height='48'>" << body << "</svg>";
  };
  // The includes form loops: a.svg and b.svg name each other, b.svg also leads to self.svg, and
  // self.svg names itself. Loading ends only if the include code stops such a chain.
  write("a.svg", "<ui:button id='in' width='9' height='9'/><ui:include xlink:href='b.svg'/>");
  write("b.svg", "<ui:include xlink:href='a.svg'/><ui:include xlink:href='self.svg'/>");
  write("self.svg", "<ui:include xlink:href='self.svg'/><ui:listbox><ui:item width='4' height='4'/></ui:listbox>");
  App_setMainThread();
  Direct3DSettings settings;
  settings.screenWidth = settings.backBufferWidth = 64;
  settings.screenHeight = settings.backBufferHeight = 48;
  Direct3D_setSettings(settings);
  SceneHooks scene{};
  scene.engineTime = [](void*) { return engineTime; };
  // The address of owner serves as a non-null window handle.
  scene.mainWindow = [](void*) { return reinterpret_cast<HWND>(&owner); };
  scene.getCursorPos = [](void*, int* x, int* y) { *x = cursorX, *y = cursorY; };
  Scene_setHooks(&scene);
  System_setCursorShown(true);
  WidgetsServices widgets;
  Widgets_fillServices(&widgets);
  WidgetsServices_set(&widgets);
  FrameLayer_init();
  FrameLayer_setupCameras();
  owner = SVGGroup_create(0, FrameLayer_getRoot());
  FrameLayer_setCamera(owner, 4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  int elements = 1 + r.number(10);
  // These are the targets that kRefs names: a transparent group, an image without a link and a
  // group with a running animation.
  std::string body = "<g id='s0' opacity='0'/><image id='s1'/><g id='s2'><animate attributeName='opacity' dur='1s'/></g>";
  for (int i = 0; i < elements; ++i) body += Element(r, i);
  SVGLayerState* state = SVGLayerState_new(owner);
  XmlDocument* doc = XmlDocument_parseUtf8("<svg width='64' height='48'>" + body + "</svg>", u"doc.svg");
  SVGLayerState_attach(state, doc);
  state->running = 1;
  XmlDocument_notifyAll(doc, SVG_EVENT_START, 0, 0);
  XmlDocument_notifyAll(doc, SVG_EVENT_BEGIN, 0, 0);
  for (int events = 0; r.more() && events < 400; ++events) {
    Drive(r, doc, elements);
    // Time wraps every 4000 units, so it also jumps backwards: clock 3992 gives 3.992 and the next
    // frame, 4008, gives 0.008.
    SVGLayerState_evaluate(state, float(engineTime % 4000) / 1000.0f);
  }
  XmlDocument_notifyAll(doc, SVG_EVENT_RESET, 0, 0);
  // Capture and focus are let go before the document is freed, while the layers that may hold them
  // still exist.
  FrameLayer_releaseCapture();
  FrameLayer_SetFocus(nullptr);
  // Detaching hands the document back to be freed here. The state is freed last because its node
  // count is read after that.
  XmlDocument_free(SVGLayerState_detach(state));
  if (state->nodeCount != 0 || FrameLayer_childCount(owner) != 0) __builtin_trap();
  SVGLayerState_free(state);
  // No frame is drawn here: let go of the layers that changed since the last one, as a frame would.
  FrameLayer_forgetFrameRecord();
  return 0;
}
