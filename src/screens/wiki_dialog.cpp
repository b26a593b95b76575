// The wiki dialog. Sections: the text layer; the dialog; opening and closing.
#include "screens/wiki_dialog.h"

#include <cstring>
#include <string>
#include <thread>

#include "adv/flow/varne_flows.h"
#include "anim/tweener.h"
#include "anim/value.h"
#include "effects/effects.h"
#include "format/xml.h"
#include "mixer/system_sound.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "render/direct3d.h"
#include "scene/frame_layer.h"
#include "screens/screen_bind.h"
#include "screens/wiki_doc.h"
#include "screens/wiki_layout.h"
#include "shell/app.h"
#include "svg/svg_layer2.h"
#include "system/varne_system.h"
#include "widgets/button3d.h"
#include "widgets/scrollbar3d.h"

namespace {

// Shows a scrolling page in a modal dialog, with one static WikiState joining layers, tween and
// callbacks. Wiki_open calls Wiki_show, runs the modal loop and then calls Wiki_close. Keys, wheel
// and section buttons move the document's scroll bar first; the bar's value is then read back and
// tweened into the shared "vscroll", which TextDraw reads when it paints. The page text has to be
// parsed before it is laid out, and Wiki_close expects the dialog that Wiki_show returned.
constexpr int kDocument = 10;
// The section ids must stay contiguous and right after kClose: Build binds button n as kClose + n,
// so 1..7 become 13..19.
constexpr int kBar = 11, kClose = 12, kFirstSection = 13, kLastSection = 19, kRight = 20;
constexpr int kLineStep = 168;
// Indexed by command - kFirstSection, so the order must follow the buttons: "arms_03_opt" is
// command 15 and picks entry 2, "#sg".
const char16_t* const kAnchors[] = {u"#ac", u"#sa", u"#sg", u"#br", u"#ss", u"#bf", u"#aw"};

struct WikiState {
  FrameLayer* document = nullptr;
  FrameLayer* text = nullptr;
  SharedValueMap* scroll = nullptr;  // the text layer's "vscroll"
  FrameLayer* parent = nullptr;      // made invisible while the dialog is open (a reference)
  bool dialogRegistered = false;
  bool textRegistered = false;
};

WikiState& ws() {
  static WikiState s;  // main thread
  return s;
}

// Does nothing without a scroll map. The lock spans both filling and clearing the parameter map,
// so no keys are left in it for its next user.
void TweenScroll(float to, float time) {
  if (!ws().scroll) return;
  TweenLock lock;
  ValueMap& p = TweenParams();
  ValueMap_setNumber(&p, u"vscroll", to);
  ValueMap_setNumber(&p, u"time", time);
  Tweener_addTween(ws().scroll, &p);
  p.clear();
}

// ---------------------------------------------------------------------------------------------
// The text layer

int TextCreate(FrameLayer* layer) {
  WikiState& s = ws();
  if (s.scroll) SharedValueMap_release(s.scroll);
  s.scroll = SharedValueMap_new();
  // The map has to exist by now, since TweenScroll returns early without one. This puts a new page
  // at its top.
  TweenScroll(0, 0);
  layer->inputMode |= IM_ALL_KEYS;
  layer->flags |= FL_TAB_STOP;
  FrameLayer_setCamera(layer, 0);
  return 1;
}

void TextDestroy(FrameLayer* layer) {
  WikiState& s = ws();
  if (s.text == layer) s.text = nullptr;
  if (s.scroll) {
    {
      // The map's tweens are removed before its reference is dropped, so none is left driving a
      // map this layer has given up.
      TweenLock lock;
      Tweener_removeAll(s.scroll);
    }
    SharedValueMap_release(s.scroll);
    s.scroll = nullptr;
  }
}

void TextDraw(FrameLayer* layer, FrameLayerDrawContext* context) {
  float sx = 1, sy = 1;
  Layer_getScreenScale(layer, &sx, &sy);
  Wiki_drawPage(context, Wiki_scrollValue(), sy);
}

int32_t Handler(FrameLayer* screen, int32_t id, int32_t code, intptr_t data) {
  // The cast through uint32_t keeps a negative code from being sign-extended into a 64-bit WPARAM;
  // Wiki_onCommand gets it back with int(wparam).
  return int32_t(Wiki_onCommand(screen, id, WPARAM(uint32_t(code)), LPARAM(data)));
}

int DialogCreate(FrameLayer*) { return 1; }

// ---------------------------------------------------------------------------------------------
// The dialog

bool Bind(FrameLayer* doc, const char16_t* id, int number) { return ScreenBind_path(doc, id, uint32_t(number), Handler); }

int IntAttr(XmlNode* node, const char16_t* name) {
  const char16_t* v = XmlNode_getAttr(node, name);
  // Stays 0 when the scan stores nothing, so a missing number places or sizes the page with 0.
  int n = 0;
  Fmt_ScanS(v, u"%d", &n);
  return n;
}

// Parses the page on a thread of its own while the frames go on.
void LoadPage() {
  Event done(true);
  std::thread parse([&done] {
    Wiki_loadText();
    done.Set();
  });
  App_waitHandle(&done);
  // The event wakes this thread while the parser may still be inside Set(), and the lambda holds
  // the event by reference. Joining keeps the event alive until the parser is done with it.
  parse.join();
}

void Build(FrameLayer* dialog) {
  WikiState& s = ws();
  FrameLayer* doc = SVGLayer2_create(kDocument, dialog);
  s.document = doc;
  FrameLayer_SetEnable(doc, 1);
  FrameLayer_setCamera(doc, 0);
  SVGLayer2_loadDocument(doc, u".\\data\\screen\\wiki\\wiki.svg");
  Bind(doc, u"slider_sb", kBar);
  Bind(doc, u"close_btn", kClose);
  for (int n = 1; n <= 7; ++n) Bind(doc, Fmt_String(u"arms_%02d_opt", n).c_str(), kClose + n);
  XmlNode* right = SVGLayer2_find(doc, u"right");
  int x = 0, y = 0;
  if (right) {
    x = IntAttr(right, u"x");
    y = IntAttr(right, u"y");
    Wiki_setPageSize(IntAttr(right, u"width"), IntAttr(right, u"height"));
    // Binding gives the element a number by which its layer can be fetched as the text layer's
    // host. Wiki_onCommand has no branch for kRight, so its commands have no effect.
    SVGLayer2_bindElement(doc, right, kRight, Handler);
    if (FrameLayer* host = SVGLayer2_getElementLayer(doc, kRight)) {
      s.text = FrameLayer_create(u"vxWiki", 0, host);
      FrameLayer_SetEnable(s.text, 1);
    }
  }
  // The parse replaces the document root, so the layout must wait until LoadPage has returned.
  LoadPage();
  Wiki_layout(doc);
  if (s.text) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, float(x), float(y), 0);
    FrameLayer_setMatrix(s.text, &m);
  }
  SVGLayer2_play(doc);
  if (s.text) FrameLayer_SetVisible(s.text, 1);
  FrameLayer_SetVisible(doc, 1);
  // Focus goes to the text layer so that the scroll keys reach Wiki_onKey without a click first.
  if (s.text) FrameLayer_SetFocus(s.text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening and closing

void Wiki_register() {
  // The class can outlive the flag: WikiDialog_resetForTests clears the flags but unregisters
  // nothing. The lookup prevents a second registration.
  if (ws().textRegistered || FrameLayer_findClass(u"vxWiki")) {
    ws().textRegistered = true;
    return;
  }
  ws().textRegistered = true;
  FrameLayerClass cls{};
  std::memcpy(cls.name, u"vxWiki", sizeof(u"vxWiki"));
  cls.onCreate = TextCreate;
  cls.onDestroy = TextDestroy;
  cls.onDraw = TextDraw;
  cls.onKey = Wiki_onKey;
  cls.onMouse = Wiki_onMouse;
  FrameLayer_registerClass(&cls);
}

FrameLayer* Wiki_show(FrameLayer* parent) {
  Wiki_register();
  if (!ws().dialogRegistered && !FrameLayer_findClass(u"WIKIDIALOG")) {
    FrameLayerClass cls{};
    std::memcpy(cls.name, u"WIKIDIALOG", sizeof(u"WIKIDIALOG"));
    cls.onCreate = DialogCreate;
    cls.onCommand = Wiki_onCommand;
    FrameLayer_registerClass(&cls);
  }
  ws().dialogRegistered = true;
  FrameLayer* host = VarneSystem_dialogLayer() ? VarneSystem_dialogLayer() : FrameLayer_getRoot();
  FrameLayer* dialog = FrameLayer_create(u"WIKIDIALOG", 0, host);
  if (!dialog) return nullptr;
  dialog->flags |= FL_FOCUS_GROUP;
  Build(dialog);
  FrameLayer_pushModal(dialog);
  // Hiding the parent and showing the dialog both happen between Effect_start and Effect_wait, so
  // one transition covers both changes. The dialog is enabled only after the wait.
  Effect_start(u"<effect class='overlap' mask='center1' time='1.0'>");
  if (parent) {
    // The reference keeps the parent alive until Wiki_close has restored its alpha; Wiki_close
    // then releases it.
    FrameLayer_addRef(parent);
    ws().parent = parent;
    FrameLayer_setAlpha(parent, 0);
  }
  FrameLayer_SetVisible(dialog, 1);
  Effect_wait();
  FrameLayer_SetEnable(dialog, 1);
  return dialog;
}

void Wiki_close(FrameLayer* dialog) {
  Effect_start(u"<effect class='overlap' mask='center2' time='0.5'>");
  if (FrameLayer* parent = ws().parent) {
    ws().parent = nullptr;
    FrameLayer_setAlpha(parent, 1);
    FrameLayer_release(parent);
  }
  FrameLayer_SetVisible(dialog, 0);
  Effect_wait();
  // Cleared before the pop deletes the dialog, so a late Wiki_scroll finds no document and
  // returns. The text pointer is cleared by TextDestroy.
  ws().document = nullptr;
  FrameLayer_popModal(dialog);
}

// Gives 2 when the dialog could not be created, otherwise the value passed to App_EndModal.
int Wiki_open(FrameLayer* parent) {
  FrameLayer* dialog = Wiki_show(parent);
  if (!dialog) return 2;
  int result = App_ModalLoop();
  Wiki_close(dialog);
  return result;
}

// Sends the bar its position plus delta, then glides to the position read back from it, so page
// and bar agree even if the bar settles elsewhere. With the bar at 336, one Down key asks for 504.
// A delta of 0 just glides the page to where the bar stands.
void Wiki_scroll(FrameLayer*, int delta) {
  FrameLayer* doc = ws().document;
  if (!doc) return;
  ScrollMessage info;
  info.mask = SCROLL_MASK_POSITION;
  info.position = SVGLayer2_getScrollValue(doc, kBar) + delta;
  SVGLayer2_scrollMessage(doc, kBar, &info);
  TweenScroll(float(SVGLayer2_getScrollValue(doc, kBar)), 0.3f);
}

intptr_t Wiki_onKey(FrameLayer* layer, int kind, uint32_t key, LPARAM lparam) {
  if (kind != KEY_DOWN) return 0;
  switch (key) {
    case VK_PRIOR: Wiki_scroll(layer, -Wiki_viewHeight()); break;
    case VK_NEXT: Wiki_scroll(layer, Wiki_viewHeight()); break;
    case VK_UP: Wiki_scroll(layer, -kLineStep); break;
    case VK_DOWN: Wiki_scroll(layer, kLineStep); break;
    default: return FrameLayer_groupKeyHandler(layer, kind, key, lparam);
  }
  return 0;
}

intptr_t Wiki_onMouse(FrameLayer* layer, int kind, WPARAM wparam) {
  if (kind == MOUSE_HITTEST) {
    FrameLayerPoint p{0, 0};
    FrameLayer_screenToLayer(layer, &p);
    return p.x >= 0 && p.y >= 0 && p.x < Wiki_pageWidth() && p.y < Wiki_viewHeight() ? 1 : 0;
  }
  // The wheel delta is signed: one notch down is -120, stored as 0xFF88, which without the int16_t
  // cast would read as 65416. Only the sign counts, so a larger delta still moves one step.
  if (kind == MOUSE_WHEEL) Wiki_scroll(layer, int16_t(HiWord(wparam)) < 0 ? kLineStep : -kLineStep);
  return 0;
}

intptr_t Wiki_onCommand(FrameLayer* layer, int command, WPARAM wparam, LPARAM lparam) {
  int code = int(wparam);
  FrameLayer* doc = ws().document;
  if (command >= kFirstSection && command <= kLastSection) {
    int y = 0;
    if (code != 0) VarneSystem_playUiSE(code);
    else if (doc && Wiki_anchor(kAnchors[command - kFirstSection], &y)) {
      ScrollMessage info;
      info.mask = SCROLL_MASK_POSITION;
      info.position = y;
      SVGLayer2_scrollMessage(doc, kBar, &info);
      // The bar already holds the anchor's position; a zero delta makes the page glide to it.
      Wiki_scroll(layer, 0);
    }
  } else if (command == 2) {
    // Cancel is sent on as the close command with code 0, so both share one way out.
    FrameLayer_SendMessage(layer, kClose, 0, 0);
  } else if (command == kBar) {
    if (code == SCROLLBAR3D_NOTIFY_CHANGED) TweenScroll(float(SVGLayer2_getScrollValue(doc, kBar)), 0.3f);
    else VarneSystem_playUiNotifySE(code, int(lparam));
  } else if (command == kClose) {
    if (code == BUTTON3D_NOTIFY_CLICK) {
      VarneSystem_PlaySystemSE(SYSTEM_SE_CANCEL);
      App_EndModal(1);
    } else {
      VarneSystem_playUiSE(code);
    }
  }
  return 0;
}

FrameLayer* Wiki_document() { return ws().document; }
FrameLayer* Wiki_textLayer() { return ws().text; }

// Reads under the tween lock because a running tween may be changing the value; gives 0 when no
// text layer has made a map.
float Wiki_scrollValue() {
  if (!ws().scroll) return 0;
  TweenLock lock;
  return ValueMap_getNumber(ws().scroll, u"vscroll");
}

// Drops the references held here and returns all fields to their defaults, registration flags
// included. It neither destroys layers nor restores the parent's alpha.
void WikiDialog_resetForTests() {
  WikiState& s = ws();
  if (s.parent) FrameLayer_release(s.parent);
  if (s.scroll) {
    {
      TweenLock lock;
      Tweener_removeAll(s.scroll);
    }
    SharedValueMap_release(s.scroll);
  }
  s = WikiState{};
}
