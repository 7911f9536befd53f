#include "x11_error_scope.hpp"

namespace sorto::window {
namespace {

// The innermost scope of this thread; the host's main thread is the only one that opens them.
thread_local X11ErrorScope* innermost = nullptr;

}  // namespace

X11ErrorScope::X11ErrorScope(Display* display)
    : display_(display), previous_(XSetErrorHandler(handle)), outer_(innermost) {
  innermost = this;
}

X11ErrorScope::~X11ErrorScope() {
  innermost = outer_;
  XSetErrorHandler(previous_);
}

bool X11ErrorScope::synced_without_error() {
  XSync(display_, False);
  return error_code_ == 0;
}

int X11ErrorScope::handle(Display* display, XErrorEvent* event) {
  X11ErrorScope* outermost = nullptr;
  for (X11ErrorScope* scope = innermost; scope != nullptr; scope = scope->outer_) {
    if (scope->display_ == display) {
      if (scope->error_code_ == 0) scope->error_code_ = event->error_code;
      return 0;
    }
    outermost = scope;
  }
  // Not ours: the handler from before the first scope decides, as it would have without us.
  const XErrorHandler before = outermost != nullptr ? outermost->previous_ : nullptr;
  return before != nullptr ? before(display, event) : 0;
}

}  // namespace sorto::window
