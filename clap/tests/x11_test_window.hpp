#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_probes.hpp"

// Xlib's connection type, without Xlib's macros in every test that includes this.
typedef struct _XDisplay Display;

namespace sorto::testing {

// Keeps GLX set up on a connection of the test's own for the process's life, so that Mesa's
// driver stays loaded between editors and leak reports can name its frames.
void keep_gl_driver_loaded();

// A host's top-level window on the test's own X connection, with real input through the XTest
// extension and pixels read back from the plug-in's window inside it.
class HostWindow {
 public:
  // At `left` on the screen, top edge at 0.
  HostWindow(int width, int height, int left = 0);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  bool ok() const { return window_ != 0; }
  unsigned long id() const { return window_; }
  void resize(int width, int height);
  // Destroys the window, and with it every window inside, as a host closing its own first.
  void destroy();
  // Handles the window's own events, as a host's event loop would.
  void pump();

  // The windows the plug-in placed inside ours.
  std::vector<unsigned long> children() const;
  // The first child's pixels; empty when there is none.
  Image capture() const;

  // Pointer and keys, in this window's coordinates; each call waits until the server has them.
  void move_pointer(int x, int y);
  void click(int x, int y, unsigned int button = 1);
  // A button's press and release apart, for drags.
  void press(unsigned int button = 1);
  void release(unsigned int button = 1);
  // Gives this window the keyboard focus, as another program or a host's other window holds it.
  void take_focus();
  // Lets the keyboard focus follow the pointer, as on a server without a window manager.
  void let_focus_follow_pointer();
  // True when this connection can grab the pointer, so no other client holds it; let go at once.
  bool pointer_is_free();
  // Presses and releases the key for an X key symbol name ("space", "eacute"), mapping a free
  // key code to it when the keyboard has none; `with_control` holds Control around it.
  void tap_key(const std::string& keysym_name, bool with_control = false);

  // The X resources of the screen (what xrdb loads, "Xft.dpi: 192"); empty removes them.
  void set_screen_resources(const std::string& resources);

  // A GL context of the host's own, current on this thread on this window, as hosts that
  // paint with GL leave it; and whether it is still the current one.
  bool make_host_gl_current();
  bool host_gl_is_current() const;

 private:
  Display* display_ = nullptr;
  unsigned long window_ = 0;
  void* gl_context_ = nullptr;
};

}  // namespace sorto::testing
