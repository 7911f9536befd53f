#pragma once

#include <X11/Xlib.h>

namespace sorto::window {

// Catches the X errors of one connection while it lives, and puts the previous handler back
// when it ends. Xlib's handler is process-wide and its default ends the process, so every use
// of our connection happens inside a scope; errors of other connections go to the handler
// that was installed before.
class X11ErrorScope {
 public:
  explicit X11ErrorScope(Display* display);
  ~X11ErrorScope();
  X11ErrorScope(const X11ErrorScope&) = delete;
  X11ErrorScope& operator=(const X11ErrorScope&) = delete;

  // Waits until the server has handled every request sent so far; true when none failed
  // since the scope began.
  bool synced_without_error();
  bool failed() const { return error_code_ != 0; }

 private:
  static int handle(Display* display, XErrorEvent* event);

  Display* display_;
  XErrorHandler previous_;
  X11ErrorScope* outer_;
  unsigned char error_code_ = 0;
};

}  // namespace sorto::window
