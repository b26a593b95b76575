// A second client of a test's X server (through the Xlib the program under test has loaded),
// which sends events to a window through the server: the window manager's close request, a key
// and a click, each handed on by the server before the call returns.
#pragma once
#include <dlfcn.h>

#include <cstdlib>

#include <X11/Xlib.h>

class OtherClient {
public:
  explicit OtherClient(Window window) : window_(window) {
    xlib_ = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib_) return;
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib_, "XOpenDisplay"));
    atom_ = reinterpret_cast<Atom (*)(Display*, const char*, int)>(dlsym(xlib_, "XInternAtom"));
    send_ = reinterpret_cast<int (*)(Display*, Window, int, long, XEvent*)>(dlsym(xlib_, "XSendEvent"));
    sync_ = reinterpret_cast<int (*)(Display*, int)>(dlsym(xlib_, "XSync"));
    keycode_ = reinterpret_cast<KeyCode (*)(Display*, KeySym)>(dlsym(xlib_, "XKeysymToKeycode"));
    close_ = reinterpret_cast<int (*)(Display*)>(dlsym(xlib_, "XCloseDisplay"));
    if (open && atom_ && send_ && sync_ && keycode_ && close_) display_ = open(std::getenv("DISPLAY"));
  }
  ~OtherClient() {
    if (display_) close_(display_);
    if (xlib_) dlclose(xlib_);
  }
  bool ready() const { return display_ != nullptr; }

  // The window manager's close request.
  void closeRequest() {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = atom_(display_, "WM_PROTOCOLS", 0);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(atom_(display_, "WM_DELETE_WINDOW", 0));
    sendAndWait(&e);
  }
  // The key of the letter A pressed and let go.
  void keyA() {
    XEvent e[2]{};
    for (int i = 0; i < 2; ++i) {
      e[i].xkey.type = i == 0 ? KeyPress : KeyRelease;
      e[i].xkey.window = e[i].xkey.root = window_;
      e[i].xkey.keycode = keycode_(display_, 'a');
      e[i].xkey.same_screen = 1;
    }
    sendAndWait(e, 2);
  }
  // The left button pressed and let go at (10, 12).
  void leftClick() {
    XEvent e[2]{};
    for (int i = 0; i < 2; ++i) {
      e[i].xbutton.type = i == 0 ? ButtonPress : ButtonRelease;
      e[i].xbutton.window = e[i].xbutton.root = window_;
      e[i].xbutton.button = Button1;
      e[i].xbutton.x = 10;
      e[i].xbutton.y = 12;
      e[i].xbutton.same_screen = 1;
    }
    sendAndWait(e, 2);
  }

private:
  // Sent once the server has taken them (and passed them on to the window's client).
  void sendAndWait(XEvent* events, int count = 1) {
    for (int i = 0; i < count; ++i) send_(display_, window_, 0, 0, &events[i]);
    sync_(display_, 0);
  }

  Window window_;
  void* xlib_ = nullptr;
  Display* display_ = nullptr;
  Atom (*atom_)(Display*, const char*, int) = nullptr;
  int (*send_)(Display*, Window, int, long, XEvent*) = nullptr;
  int (*sync_)(Display*, int) = nullptr;
  KeyCode (*keycode_)(Display*, KeySym) = nullptr;
  int (*close_)(Display*) = nullptr;
};

