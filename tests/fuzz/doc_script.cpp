// Fuzz target: a document script from the input (UTF-8) run against a small document with all
// the bindings (elements with and without layers, a button, a scroll bar, a created element's
// insertion, tweens with callbacks), under a small operation budget and memory cap: its body,
// onStart and onUpdate, a click on the button, a few tween steps, then the unload. It must never
// crash, hang or leave a layer behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "adv/tag/tag_parser.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "format/xml.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "scene/frame_layer.h"
#include "shell/adv_services.h"
#include "shell/app.h"
#include "svg/svg_element_layers.h"
#include "svg/svg_layer_state.h"
#include "svg/widgets_services.h"
#include "widgets/sq_bind.h"
#include "widgets/widgets.h"

namespace {

FrameLayer* owner = nullptr;
FakeClock fakeClock;

const char16_t kDocument[] =
    u"<svg width='64' height='48'><g id='g'><rect id='r' width='8' height='8' fill='#f00'/></g>"
    u"<defs><rect id='d' width='4' height='4'/></defs><ui:button id='b' width='16' height='16'/>"
    u"<ui:scrollbar id='s' width='8' height='40' max='10' align='vertical'/><text id='t'>x</text></svg>";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  App_setMainThread();
  Timer_SetSource(FakeClock_Source, &fakeClock);
  FrameLayer_init();
  Tweener_startup();
  WidgetsServices widgets;
  Widgets_fillServices(&widgets);
  WidgetsServices_set(&widgets);
  ScriptFunctionHooks hooks;
  SqBind_fillScriptFunctionHooks(&hooks);
  ScriptFunction_setHooks(&hooks);
  AdvServices adv{};
  adv.parseTag = [](void*, const char16_t* text) { return TagParser_parse(text); };
  AdvServices_set(&adv);
  owner = SVGGroup_create(0, FrameLayer_getRoot());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::u16string source = Text_FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  SVGLayerState* state = SVGLayerState_new(owner);
  SVGLayerState_attach(state, XmlDocument_parseText(kDocument, u"f.svg"));
  SqBind_Setup(state);
  HSQUIRRELVM v = SqBind_machine(state);
  sq_setoperationlimit(v, 20000);
  sq_setmemorylimit(v, 8 << 20);
  sq_setcalldepthlimit(v, 60);
  sq_setcompilernestinglimit(v, 80);
  sq_compilebuffer(v, source.data(), SQInteger(source.size()), u"fuzz", SQTrue);  // the body, or nothing
  SqBind_MakeDocument(state);
  SqBind_callGlobal(state, u"onStart");
  SqBind_callGlobal(state, u"onUpdate");
  if (XmlDocument* doc = state->document) SqBind_dispatchEvent(XmlDocument_findByUrl(doc, u"b"), u"onClick");
  for (int i = 0; i < 4; ++i) {
    fakeClock.now += 100;
    Tweener_tick();
  }
  XmlDocument* doc = SVGLayerState_detach(state);
  SqBind_closeVM(state);
  XmlDocument_free(doc);
  SVGLayerState_free(state);
  for (int i = 0; i < 3; ++i) {
    fakeClock.now += 1000;
    Tweener_tick();  // tweens of the freed layers end without calling the closed machine
  }
  if (FrameLayer_childCount(owner) != 0) __builtin_trap();
  return 0;
}
