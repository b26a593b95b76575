#include "screens/message_box.h"

#include "platform/text.h"
#include "platform/window/window.h"
#include "shell/windows.h"

// STAND-IN(configuration screen: message boxes): the system's own box asks.
int MessageBox_show(FrameLayer*, const char16_t* type, const char16_t* text) {
  if (type && U16_IEquals(type, u"mb_yesno")) return AppWnd_messageBox(text, MB_YESNO) == IDYES ? 6 : 7;
  AppWnd_messageBox(text, MB_OK);
  return 6;
}

// STAND-IN(configuration screen: message boxes): no input box yet, as if closed without writing.
int MessageBox_input(FrameLayer*, const char16_t*, const char16_t*, char16_t*, int) { return 7; }
