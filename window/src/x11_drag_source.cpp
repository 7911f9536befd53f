#include "x11_drag_source.hpp"

#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <utility>

#include "file_uri.hpp"

namespace sorto::window {
namespace {

constexpr int OUR_VERSION = 5;
constexpr int OLDEST_VERSION = 3;  // the first with XdndActionCopy and the enter's type list
constexpr int MAX_DEPTH = 64;      // of the window tree walked under the pointer
// A target may take a while to look at the data, never forever.
constexpr std::chrono::seconds STATUS_WAIT{2};
constexpr std::chrono::seconds FINISH_WAIT{10};

}  // namespace

X11DragSource::X11DragSource(Display* display, Window window)
    : display_(display), window_(window), root_(DefaultRootWindow(display)), atoms_(display) {}

X11DragSource::~X11DragSource() {
  if (stage_ == Stage::Dragging) ungrab();
  if (stage_ != Stage::Idle && stage_ != Stage::AwaitingFinish) leave();
  if (cursor_ != 0) XFreeCursor(display_, cursor_);
}

bool X11DragSource::start(const std::string& path, Time time) {
  if (stage_ == Stage::Dragging) return false;
  // A drop still waiting for its target's answer is given up: the person started anew.
  if (stage_ != Stage::Idle) finish();
  if (cursor_ == 0) cursor_ = XCreateFontCursor(display_, XC_hand2);
  constexpr unsigned int POINTER_EVENTS = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  if (XGrabPointer(display_, window_, False, POINTER_EVENTS, GrabModeAsync, GrabModeAsync, None, cursor_,
                   time) != GrabSuccess) {
    return false;
  }
  // The person may have let go while the file was written: then there is nothing to drag.
  Window root = 0;
  Window child = 0;
  int x_root = 0;
  int y_root = 0;
  int x = 0;
  int y = 0;
  unsigned int mask = 0;
  if (XQueryPointer(display_, window_, &root, &child, &x_root, &y_root, &x, &y, &mask) == False ||
      (mask & Button1Mask) == 0) {
    XUngrabPointer(display_, time);
    XFlush(display_);
    return false;
  }
  owner_ = own_selection(path, time);
  if (owner_ == nullptr) {
    XUngrabPointer(display_, time);
    XFlush(display_);
    return false;
  }
  // Escape cancels: the keys come to us while the drag lasts (a refusal leaves Escape unheard).
  XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, time);
  stage_ = Stage::Dragging;
  target_.reset();
  status_pending_ = position_pending_ = accepted_ = false;
  x_ = x;
  y_ = y;
  move_to(x_root, y_root, time);
  XFlush(display_);
  return true;
}

std::unique_ptr<X11SelectionOwner> X11DragSource::own_selection(const std::string& path, Time time) {
  X11SelectionOwner::Request request;
  request.display_name = DisplayString(display_);
  request.root = static_cast<std::uint32_t>(root_);
  request.selection = static_cast<std::uint32_t>(atoms_.selection);
  request.time = static_cast<std::uint32_t>(time);
  request.relay_to = static_cast<std::uint32_t>(window_);
  request.targets = static_cast<std::uint32_t>(atoms_.targets);
  request.type_list = static_cast<std::uint32_t>(atoms_.type_list);
  // The enter message names the first three; the type list all of them.
  for (const Atom type : {atoms_.uri_list, atoms_.plain_utf8, atoms_.plain, atoms_.utf8_string}) {
    request.offers.push_back(
        {static_cast<std::uint32_t>(type), type == atoms_.uri_list ? file_uri(path) + "\r\n" : path});
  }
  return X11SelectionOwner::start(std::move(request));
}

std::optional<int> X11DragSource::aware_version(Window window) {
  const std::optional<Window> version = window_property(display_, window, atoms_.aware);
  if (!version) return std::nullopt;
  return static_cast<int>(*version);
}

// Down from the root through the children under the pointer to the first XdndAware window.
std::optional<X11DragSource::Target> X11DragSource::target_at(int x_root, int y_root) {
  Window current = root_;
  for (int depth = 0; depth < MAX_DEPTH; ++depth) {
    // A proxy counts when it names itself as its proxy, as the protocol asks.
    const std::optional<Window> proxy = window_property(display_, current, atoms_.proxy);
    const bool proxied = proxy && *proxy != 0 && window_property(display_, *proxy, atoms_.proxy) == proxy;
    const Window receiver = proxied ? *proxy : current;
    // Not onto ourselves, nor the host's top-level we are the proxy of.
    if (receiver != window_) {
      if (const std::optional<int> version = aware_version(receiver)) {
        if (*version < OLDEST_VERSION) return std::nullopt;
        return Target{current, receiver, std::min(*version, OUR_VERSION)};
      }
    }
    Window child = 0;
    int x = 0;
    int y = 0;
    if (XTranslateCoordinates(display_, root_, current, x_root, y_root, &x, &y, &child) == False) {
      return std::nullopt;
    }
    if (child == 0) return std::nullopt;
    current = child;
  }
  return std::nullopt;
}

void X11DragSource::send(Atom type, long l1, long l2, long l3, long l4) {
  send_xdnd_message(display_, target_->proxy, target_->window, type, owner_->window(), l1, l2, l3, l4);
}

void X11DragSource::leave() {
  if (target_) send(atoms_.leave, 0, 0, 0, 0);
  target_.reset();
  status_pending_ = position_pending_ = accepted_ = false;
}

void X11DragSource::send_position() {
  send(atoms_.position, 0, (static_cast<long>(x_root_) << 16) | (y_root_ & 0xFFFF), static_cast<long>(time_),
       static_cast<long>(atoms_.action_copy));
  status_pending_ = true;
  position_pending_ = false;
}

void X11DragSource::move_to(int x_root, int y_root, Time time) {
  x_root_ = x_root;
  y_root_ = y_root;
  if (time != CurrentTime) time_ = time;
  const std::optional<Target> found = target_at(x_root, y_root);
  const bool same = found && target_ && found->window == target_->window && found->proxy == target_->proxy;
  if (!same) {
    leave();
    target_ = found;
    if (!target_) return;
    // Four types, more than the message holds: bit 0 sends the target to XdndTypeList.
    send(atoms_.enter, (static_cast<long>(target_->version) << 24) | 1, static_cast<long>(atoms_.uri_list),
         static_cast<long>(atoms_.plain_utf8), static_cast<long>(atoms_.plain));
  }
  if (status_pending_) {
    position_pending_ = true;
  } else {
    send_position();
  }
}

void X11DragSource::ungrab() {
  XUngrabPointer(display_, time_);
  XUngrabKeyboard(display_, time_);
  XFlush(display_);
}

// The target accepted: it reads the file and says when it is done.
void X11DragSource::drop() {
  send(atoms_.drop, 0, static_cast<long>(time_), 0, 0);
  stage_ = Stage::AwaitingFinish;
  deadline_ = std::chrono::steady_clock::now() + FINISH_WAIT;
}

void X11DragSource::finish() {
  stage_ = Stage::Idle;
  owner_.reset();
  target_.reset();
  status_pending_ = position_pending_ = accepted_ = false;
}

X11DragSource::Step X11DragSource::release(const XButtonEvent& button) {
  time_ = button.time;
  x_ = button.x;
  y_ = button.y;
  ungrab();
  const Step released{true, Released{x_, y_}};
  if (!target_) {
    finish();
  } else if (status_pending_) {
    // The target has not answered the last position yet: its answer decides.
    stage_ = Stage::AwaitingStatus;
    deadline_ = std::chrono::steady_clock::now() + STATUS_WAIT;
  } else if (accepted_) {
    drop();
  } else {
    leave();
    finish();
  }
  XFlush(display_);
  return released;
}

X11DragSource::Step X11DragSource::cancel() {
  ungrab();
  leave();
  finish();
  XFlush(display_);
  return Step{true, Released{x_, y_}};
}

void X11DragSource::status(const XClientMessageEvent& message) {
  if (!target_ || static_cast<Window>(message.data.l[0]) != target_->window) return;
  status_pending_ = false;
  accepted_ = (message.data.l[1] & 1) != 0;
  if (stage_ == Stage::Dragging) {
    if (position_pending_) send_position();
  } else if (stage_ == Stage::AwaitingStatus) {
    if (accepted_) {
      drop();
    } else {
      leave();
      finish();
    }
  }
  XFlush(display_);
}

X11DragSource::Step X11DragSource::handle(const XEvent& event) {
  if (event.type == ClientMessage && event.xclient.window == window_) {
    if (event.xclient.message_type == atoms_.status) {
      status(event.xclient);
      return Step{true, std::nullopt};
    }
    if (event.xclient.message_type == atoms_.finished) {
      if (stage_ == Stage::AwaitingFinish && target_ &&
          static_cast<Window>(event.xclient.data.l[0]) == target_->window)
        finish();
      return Step{true, std::nullopt};
    }
    return {};
  }
  if (stage_ != Stage::Dragging) return {};
  switch (event.type) {
    case MotionNotify:
      x_ = event.xmotion.x;
      y_ = event.xmotion.y;
      move_to(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
      XFlush(display_);
      return Step{true, std::nullopt};
    case ButtonPress:
      return Step{true, std::nullopt};
    case ButtonRelease:
      if (event.xbutton.button != Button1) return Step{true, std::nullopt};
      return release(event.xbutton);
    case KeyPress: {
      XKeyEvent key = event.xkey;
      if (XLookupKeysym(&key, 0) == XK_Escape) return cancel();
      return Step{true, std::nullopt};
    }
    case KeyRelease:
      return Step{true, std::nullopt};
    default:
      return {};
  }
}

void X11DragSource::tick() {
  if (stage_ != Stage::AwaitingStatus && stage_ != Stage::AwaitingFinish) return;
  if (std::chrono::steady_clock::now() < deadline_) return;
  if (stage_ == Stage::AwaitingStatus) leave();
  finish();
  XFlush(display_);
}

}  // namespace sorto::window
