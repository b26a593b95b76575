// The message boxes and the award link screen. Sections: the box class; running a box; the
// input box; the award screen.
#include "screens/message_box.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adv/flow/varne_flows.h"
#include "effects/effects.h"
#include "format/translation.h"
#include "mixer/system_sound.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "scene/frame_layer.h"
#include "scene/layer_anim.h"
#include "scene/scene_hooks.h"
#include "shell/app.h"
#include "shell/process.h"
#include "svg/svg_layer2.h"
#include "system/config.h"
#include "system/setup.h"
#include "system/varne_system.h"
#include "widgets/button3d.h"

namespace {

constexpr int kDocument = 100;
// MessageBox_loadLayout binds these numbers to the layout's elements, and MessageBox_onCommand
// gets them back as its command. kEdit and kBase share their values with kAnswerYes and kAnswerNo
// by coincidence; one set names elements, the other modal results.
constexpr int kMessage = 2, kYes = 3, kNo = 4, kEdit = 6, kBase = 7;
constexpr int kTimer = 0;
constexpr uint32_t kAutoCloseMs = 2500;
constexpr int kAnswerYes = 6, kAnswerNo = 7;
constexpr int kLink = 102, kExit = 101;
constexpr const char16_t* kBoxClass = u"MESSAGEBOX";
constexpr const char16_t* kAwardClass = u"AWARD_SCREEN";
constexpr const char16_t* kAwardName = u"はなことりアワード";
constexpr const char16_t* kAwardUrl = u"https://example.org/award";

const FrameLayerAccel kBoxAccel[] = {{0, 'Y', kYes}, {0, 'N', kNo}};

struct BoxState {
  bool (*opener)(const std::u16string& url) = nullptr;
};

BoxState& state() {
  static BoxState s;  // main thread
  return s;
}

// The code passes through uint32_t on its way to WPARAM so that int(wparam) in
// MessageBox_onCommand gets the same value back: -1 travels as 0xFFFFFFFF and reads as -1 again.
int32_t BoxHandler(FrameLayer* box, int32_t number, int32_t code, intptr_t data) {
  return int32_t(MessageBox_onCommand(box, number, WPARAM(uint32_t(code)), LPARAM(data)));
}

FrameLayer* MakeDocument(FrameLayer* layer) {
  FrameLayer* doc = SVGLayer2_create(kDocument, layer);
  if (!doc) return nullptr;
  FrameLayer_SetEnable(doc, 1);
  FrameLayer_setAlpha(doc, 1.0f);
  FrameLayer_SetVisible(doc, 1);
  return doc;
}

int BoxCreate(FrameLayer* layer) {
  layer->flags |= FL_FOCUS_GROUP;
  FrameLayer_setCamera(layer, 0);
  return MakeDocument(layer) ? 1 : 0;
}

intptr_t BoxNotify(FrameLayer* layer, int childId, int, intptr_t) {
  if (childId == 1) FrameLayer_SendMessage(layer, kYes, 0, 0);
  else if (childId == 2) FrameLayer_SendMessage(layer, kNo, 0, 0);
  return 0;
}

// The auto-close of a timed box: once the engine clock stands 2.5 s after the timer's start.
void BoxTimer(FrameLayer* layer, FrameLayerTimer* timer) {
  if (timer->id != kTimer) return;
  // With a start at 10000 the box stays at 12499 (2499 is below 2500) and closes at the first tick
  // from 12500 on.
  if (Scene_now() - timer->startTime < kAutoCloseMs) return;
  // App_EndModal is told no box, so the timer has to stop first: another tick would end a loop a
  // second time.
  FrameLayer_killTimer(layer, kTimer);
  App_EndModal(kAnswerYes);
}

FrameLayer* Host(FrameLayer* fallback) {
  if (FrameLayer* host = VarneSystem_dialogLayer()) return host;
  return fallback ? fallback : FrameLayer_getRoot();
}

// A null text becomes an empty one. The muting is left to the callers, which bracket these calls
// and the focus change after them with SystemSound_Suppress.
void SetTextQuietly(FrameLayer* doc, int number, const char16_t* text) { SVGLayer2_setText(doc, uint32_t(number), text ? text : u""); }

// Starts the document, shows the box and lets it slide in.
void Present(FrameLayer* box) {
  SVGLayer2_play(MessageBox_document(box));
  FrameLayer_SetVisible(box, 1);
  LayerAnim_slideIn(box, 0.5f);
}

// Slides the box out, pops its level (which deletes it) and gives the focus back.
void Dismiss(FrameLayer* box, FrameLayer* focus) {
  LayerAnim_slideOutWait(box, 0.5f);
  FrameLayer_popModal(box);
  // The layer may have been deleted while the box ran, so its flag is tested first. RunBox passes
  // null here because its parent is still disabled at this point and is enabled before the focus
  // returns.
  if (focus && !(focus->flags & FL_DELETED)) VarneSystem_restoreFocus(focus);
}

// A restart of the main loop from inside a box's loop (the window menu's quick load or return to
// the title) pops the box's level at the restart point; the parent and the lock are given back
// on the way out.
template <typename Run>
int GivingBackOnExit(FrameLayer* parent, Run run) {
  try {
    return run();
  } catch (...) {
    if (parent) FrameLayer_SetEnable(parent, 1);
    VarneSystem_lockShortcuts(1);
    // Thrown on so that the restart reaches the main loop. The caller's own restoring lines are
    // skipped on this path, which is why the parent and the lock are handled here.
    throw;
  }
}

int RunBox(FrameLayer* parent, const char16_t* type, const char16_t* text, bool timed) {
  // 0 takes the shortcut lock and 1 gives it back, so each way out of this function needs one
  // matching 1: the last lines on a normal return, GivingBackOnExit on an exception.
  VarneSystem_lockShortcuts(0);
  // Read before the box exists, since the box moves the focus to its yes button.
  LayerRef focus(FrameLayer_getFocus());
  if (parent) FrameLayer_SetEnable(parent, 0);
  FrameLayer* box = MessageBox_create();
  int answer = kAnswerNo;
  // If the box can't be made the answer stays kAnswerNo, and the restoring lines below still run.
  if (box) answer = GivingBackOnExit(parent, [&] {
    LayerRef hold(box);
    MessageBox_loadLayout(box, type);
    FrameLayer_pushModal(box);
    FrameLayer_setAccelerators(box, kBoxAccel, int(std::size(kBoxAccel)));
    FrameLayer* doc = MessageBox_document(box);
    SystemSound_Suppress(true);
    SetTextQuietly(doc, kMessage, text);
    SVGLayer2_setFocus(doc, kYes);
    SystemSound_Suppress(false);
    Present(box);
    // Started after Present, so the time spent loading the layout does not count toward the 2.5 s.
    if (timed) FrameLayer_setTimer(box, kTimer);
    FrameLayer_SetEnable(box, 1);
    int result = App_ModalLoop();
    FrameLayer_SetEnable(box, 0);
    // An answer by button or by the timer has already killed it; this covers a loop ended in
    // another way, such as the program quitting.
    FrameLayer_killTimer(box, kTimer);
    Dismiss(box, nullptr);
    return result;
  });
  // The parent is enabled before the focus goes back, as the layer that had it may lie inside the
  // parent.
  if (parent) FrameLayer_SetEnable(parent, 1);
  if (focus.get() && !(focus.get()->flags & FL_DELETED)) VarneSystem_restoreFocus(focus.get());
  VarneSystem_lockShortcuts(1);
  return answer;
}

// ---------------------------------------------------------------------------------------------
// The award screen's class

int AwardCreate(FrameLayer* layer) {
  layer->flags |= FL_FOCUS_GROUP;
  return MakeDocument(layer) ? 1 : 0;
}

void AwardEvent(FrameLayer* layer, int code, intptr_t, void*) {
  if (code != 12) return;
  FrameLayer_SetEnable(layer, 1);
  SVGLayer2_play(FrameLayer_GetItem(layer, kDocument));
}

// Hiding drops the document, so AwardScreen_loadLayout would have to run again before the same
// screen could be shown a second time.
int AwardShow(FrameLayer* layer, int show) {
  if (!show) SVGLayer2_unload(FrameLayer_GetItem(layer, kDocument));
  return 1;
}

int32_t AwardHandler(FrameLayer* screen, int32_t number, int32_t code, intptr_t data) {
  return int32_t(AwardScreen_onCommand(screen, number, WPARAM(uint32_t(code)), LPARAM(data)));
}

void RegisterAward() {
  if (FrameLayer_findClass(kAwardClass)) return;
  FrameLayerClass cls{};
  // The size comes from the literal because kAwardClass is a pointer, whose sizeof would be the
  // pointer's. It counts the closing zero: 12 characters and the zero make 26 bytes. The literal
  // must stay the same text as the constant.
  std::memcpy(cls.name, kAwardClass, sizeof(u"AWARD_SCREEN"));
  cls.onCreate = AwardCreate;
  cls.onDestroy = [](FrameLayer*) {};
  cls.onEvent = AwardEvent;
  cls.onCommand = AwardScreen_onCommand;
  cls.onShow = AwardShow;
  FrameLayer_registerClass(&cls);
}

std::u16string IniText(const char16_t* key, const char16_t* def) {
  char16_t text[512] = {};
  // The capacity is given in characters, 512, not in bytes; the zeroed array reads as empty text
  // if nothing is written to it.
  Setup_getIniString(u"CONFIG", key, def, text, int(std::size(text)));
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The box class and its parts

void MessageBox_register() {
  if (FrameLayer_findClass(kBoxClass)) return;
  FrameLayerClass cls{};
  std::memcpy(cls.name, kBoxClass, sizeof(u"MESSAGEBOX"));
  cls.onCreate = BoxCreate;
  cls.onDestroy = [](FrameLayer*) {};
  cls.onCommand = MessageBox_onCommand;
  cls.onNotify = BoxNotify;
  cls.onTimer = BoxTimer;
  cls.onShow = [](FrameLayer*, int) { return 1; };
  FrameLayer_registerClass(&cls);
}

FrameLayer* MessageBox_create() {
  MessageBox_register();
  return FrameLayer_create(kBoxClass, 0, Host(nullptr));
}

FrameLayer* MessageBox_document(FrameLayer* box) { return FrameLayer_GetItem(box, kDocument); }

void MessageBox_loadLayout(FrameLayer* box, const char16_t* type) {
  FrameLayer* doc = MessageBox_document(box);
  if (!doc) return;
  std::u16string path;
  // A type of "mb_yes" asks for "messagebox\mb_yes.svg".
  VarneSystem_screenFileExists(Fmt_String(u"messagebox\\%s.svg", type ? type : u"").c_str(), &path);
  SVGLayer2_load(doc, path.c_str());
  FrameLayer_SetEnable(doc, 1);
  FrameLayer_SetVisible(doc, 1);
  // Two ids may share a number: a layout can name its confirming button "yes_btn" or "write_btn",
  // and both arrive as kYes. Of the numbers here, those other than kYes, kNo and kMessage have no
  // case in MessageBox_onCommand and end in its default.
  static const struct {
    const char16_t* id;
    int number;
  } kBindings[] = {{u"yes_btn", kYes},     {u"no_btn", kNo},        {u"message", kMessage},
                   {u"edit", kEdit},       {u"base", kBase},        {u"id", 8},
                   {u"password", 9},       {u"write_btn", kYes},    {u"close_btn", kNo}};
  for (const auto& b : kBindings) SVGLayer2_bind(doc, b.id, uint32_t(b.number), BoxHandler);
  SVGLayer2_setAnimValue(doc, kBase, float(Config_getMessageOpacity()) / 100.0f);
  SVGLayer2_play(doc);
  SVGLayer2_pause(doc);
}

intptr_t MessageBox_onCommand(FrameLayer* box, int number, WPARAM wparam, LPARAM) {
  int code = int(wparam);
  switch (number) {
    case 1:
      FrameLayer_SendMessage(box, kYes, 0, 0);
      break;
    case 2:
      FrameLayer_SendMessage(box, kNo, 0, 0);
      break;
    case kYes:
    case kNo:
      if (code == BUTTON3D_NOTIFY_CLICK) {
        // Stops a timed box from answering by itself after the player has.
        FrameLayer_killTimer(box, kTimer);
        VarneSystem_PlaySystemSE(number == kYes ? SYSTEM_SE_OK : SYSTEM_SE_CANCEL);
        App_EndModal(number == kYes ? kAnswerYes : kAnswerNo);
      } else if (code == BUTTON3D_NOTIFY_ENTERED) {
        VarneSystem_playUiSE(5);
      } else if (code != BUTTON3D_NOTIFY_LEFT) {
        // Any other code is itself the sound's number; leaving a button is silent.
        VarneSystem_playUiSE(code);
      }
      break;
    default:
      break;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Running a box

int MessageBox_show(FrameLayer* parent, const char16_t* type, const char16_t* text) { return RunBox(parent, type, text, false); }

int MessageBox_show2(FrameLayer* parent, const char16_t* type, const char16_t* text) { return RunBox(parent, type, text, true); }

// ---------------------------------------------------------------------------------------------
// The input box

int MessageBox_input(FrameLayer* parent, const char16_t* type, const char16_t* prompt, char16_t* buffer, int size) {
  VarneSystem_lockShortcuts(0);
  App_flushInput();
  LayerRef focus(FrameLayer_getFocus());
  FrameLayer* box = MessageBox_create();
  // So far the lock is all that has been taken, the parent not yet being disabled, so the lock is
  // all that is given back.
  if (!box) {
    VarneSystem_lockShortcuts(1);
    return kAnswerNo;
  }
  LayerRef hold(box);
  MessageBox_loadLayout(box, type);
  // Unlike RunBox, no accelerators are set here, so 'Y' and 'N' stay ordinary letters for the
  // field.
  FrameLayer_pushModal(box);
  FrameLayer* doc = MessageBox_document(box);
  SystemSound_Suppress(true);
  SetTextQuietly(doc, kEdit, buffer && size > 0 ? buffer : u"");
  SetTextQuietly(doc, kMessage, prompt);
  SVGLayer2_setFocus(doc, kEdit);
  SystemSound_Suppress(false);
  Present(box);
  // The parent is disabled for the length of one loop, which lets the same box run again after a
  // refused text.
  auto runOnce = [&] {
    if (parent) FrameLayer_SetEnable(parent, 0);
    FrameLayer_SetEnable(box, 1);
    int answer = App_ModalLoop();
    FrameLayer_SetEnable(box, 0);
    if (parent) FrameLayer_SetEnable(parent, 1);
    return answer;
  };
  int answer = GivingBackOnExit(parent, [&] { return runOnce(); });
  // An answer other than yes, including one that comes when the program quits, leaves without
  // writing to the buffer.
  while (answer == kAnswerYes) {
    int length = SVGLayer2_getEditTextLength(doc, kEdit);
    // One place is kept for the zero: with size 16 a text of 15 is copied, while one of 16 is
    // refused and the notice names 15. Without a usable buffer each yes is answered with the
    // notice.
    if (buffer && size > 0 && length < size) {
      SVGLayer2_copyEditText(doc, kEdit, buffer, size);
      buffer[size - 1] = 0;
      break;
    }
    std::u16string notice = Fmt_String(Translation_get(u"入力は%d文字までです。"), std::max(size - 1, 0));
    answer = GivingBackOnExit(parent, [&] {
      // The notice is a box of its own with its own lock. An exception inside it unwinds through
      // both GivingBackOnExit calls, so both locks are given back.
      MessageBox_show(nullptr, u"mb_yes", notice.c_str());
      return runOnce();
    });
  }
  Dismiss(box, focus.get());
  VarneSystem_lockShortcuts(1);
  return answer;
}

// ---------------------------------------------------------------------------------------------
// The award screen

FrameLayer* AwardScreen_create(FrameLayer* parent) {
  RegisterAward();
  return FrameLayer_create(kAwardClass, 0, parent);
}

void AwardScreen_loadLayout(FrameLayer* screen) {
  FrameLayer* doc = FrameLayer_GetItem(screen, kDocument);
  std::u16string path;
  VarneSystem_screenFileExists(u"award\\layout.svg", &path);
  SVGLayer2_load(doc, path.c_str());
  SVGLayer2_bind(doc, u"link_btn", kLink, AwardHandler);
  SVGLayer2_bind(doc, u"exit_btn", kExit, AwardHandler);
  SVGLayer2_setFocus(doc, kLink);
  SVGLayer2_seek(doc, 0);
  SVGLayer2_play(doc);
}

std::u16string AwardScreen_url() { return IniText(u"AwardURL", kAwardUrl); }

void AwardScreen_setOpener(bool (*opener)(const std::u16string& url)) { state().opener = opener; }

intptr_t AwardScreen_onCommand(FrameLayer* screen, int number, WPARAM wparam, LPARAM) {
  int code = int(wparam);
  if (number == 2) {
    FrameLayer_SendMessage(screen, kExit, 0, 0);
  } else if (number == kExit) {
    if (code != 0) {
      VarneSystem_playUiSE(code);
    } else {
      VarneSystem_PlaySystemSE(SYSTEM_SE_CANCEL);
      App_EndModal(0);
    }
  } else if (number == kLink) {
    if (code != 0) {
      VarneSystem_playUiSE(code);
    } else {
      VarneSystem_PlaySystemSE(SYSTEM_SE_OK);
      std::u16string text = u"「" + IniText(u"AwardName", kAwardName) + u"」\n" + u"のページを開きますか？";
      FrameLayer* parent = System_GetScreen(System_getCurrentScreenId());
      // The address is read from the ini after a yes, and the award screen stays open whichever
      // way the question is answered.
      if (MessageBox_show(parent, u"mb_yesno", text.c_str()) == kAnswerYes) {
        std::u16string url = AwardScreen_url();
        if (state().opener) state().opener(url);
        else Shell_OpenUrl(url);
      }
    }
  }
  return 0;
}

int AwardScreen_run(FrameLayer* parent) {
  if (!parent) parent = Host(nullptr);
  FrameLayer* screen = AwardScreen_create(parent);
  if (!screen) return 0;
  LayerRef hold(screen);
  FrameLayer_pushModal(screen);
  AwardScreen_loadLayout(screen);
  // The effect is started while the screen is still hidden, then the visibility changes, then
  // comes the wait, so the transition runs between the two pictures. The closing below keeps the
  // same order.
  Effect_start(u"<effect class='overlap' mask='center1' type='system' time='0.5'>");
  FrameLayer_SetVisible(screen, 1);
  Effect_wait();
  FrameLayer_SetEnable(screen, 1);
  int result = App_ModalLoop();
  Effect_start(u"<effect class='overlap' mask='center2' type='system' time='0.5'>");
  FrameLayer_SetVisible(screen, 0);
  Effect_wait();
  FrameLayer_popModal(screen);
  return result;
}
