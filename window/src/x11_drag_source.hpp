#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "x11_selection_owner.hpp"
#include "xdnd_protocol.hpp"

namespace sorto::window {

// The drag of one file out of our window to another X client, by the XDND protocol (version 5,
// or the target's when older): the pointer is grabbed on our window, the target is the XdndAware
// window under the pointer found by walking down from the root (through its XdndProxy), and the
// file is offered as text/uri-list and as plain text through the XdndSelection. A thread of its
// own owns the selection and answers the target, which may block our thread, the host's main
// thread, while it waits for the data (a target in the host's own process does); the messages
// name that thread's window as the source. The shell feeds it every event while a drag lives;
// all calls come inside the shell's X11ErrorScope, so windows that vanish mid-drag only make
// requests fail.
class X11DragSource {
 public:
  X11DragSource(Display* display, Window window);
  ~X11DragSource();
  X11DragSource(const X11DragSource&) = delete;
  X11DragSource& operator=(const X11DragSource&) = delete;

  // Starts dragging `path` while the button of the press that began it is held; false, with
  // nothing held, when the pointer cannot be grabbed or the button is up already.
  bool start(const std::string& path, Time time);
  // The pointer is grabbed: the person is dragging.
  bool dragging() const { return stage_ == Stage::Dragging; }

  // The end of the person's part of a drag: the pointer is free again at x, y in our window.
  struct Released {
    int x = 0;
    int y = 0;
  };
  struct Step {
    bool taken = false;  // the event belonged to the drag: nobody else handles it
    std::optional<Released> released;
  };
  Step handle(const XEvent& event);
  // Gives up on a target that does not answer in time.
  void tick();

 private:
  enum class Stage { Idle, Dragging, AwaitingStatus, AwaitingFinish };
  struct Target {
    Window window = 0;  // the XdndAware window under the pointer
    Window proxy = 0;   // where its messages go: the window itself or its proxy
    int version = 0;
  };

  std::unique_ptr<X11SelectionOwner> own_selection(const std::string& path, Time time);
  std::optional<Target> target_at(int x_root, int y_root);
  std::optional<int> aware_version(Window window);
  void move_to(int x_root, int y_root, Time time);
  void send_position();
  void send(Atom type, long l1, long l2, long l3, long l4);
  void leave();
  Step release(const XButtonEvent& button);
  Step cancel();
  void ungrab();
  void drop();
  void finish();
  void status(const XClientMessageEvent& message);

  Display* display_;
  Window window_;
  Window root_;
  Cursor cursor_ = 0;
  XdndAtoms atoms_;

  Stage stage_ = Stage::Idle;
  std::unique_ptr<X11SelectionOwner> owner_;  // while a drag or its drop lasts
  std::optional<Target> target_;
  bool status_pending_ = false;  // one XdndPosition at a time
  bool position_pending_ = false;
  bool accepted_ = false;
  int x_root_ = 0;
  int y_root_ = 0;
  int x_ = 0;  // in our window
  int y_ = 0;
  Time time_ = CurrentTime;
  std::chrono::steady_clock::time_point deadline_{};
};

}  // namespace sorto::window
