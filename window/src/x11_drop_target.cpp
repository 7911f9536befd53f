#include "x11_drop_target.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <utility>

#include "file_uri.hpp"
#include "shell_core.hpp"

namespace sorto::window {
namespace {

constexpr long OUR_VERSION = 5;
constexpr long OLDEST_VERSION = 3;       // the first with XdndActionCopy
constexpr long LIST_LIMIT = 1 << 20;     // longs of a uri list we read: far more than any drop
constexpr unsigned long MORE_TYPES = 1;  // the enter's bit for "the types are in XdndTypeList"

bool has_property(Display* display, Window window, Atom property) {
  int count = 0;
  Atom* properties = XListProperties(display, window, &count);
  const bool found =
      properties != nullptr && std::find(properties, properties + count, property) != properties + count;
  if (properties != nullptr) XFree(properties);
  return found;
}

// The child of the root that holds `window`; None when the window is itself one.
Window top_level_of(Display* display, Window window) {
  Window top = None;
  for (Window current = window;;) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, current, &root, &parent, &children, &count) == 0) return None;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == None) return top;
    top = current = parent;
  }
}

}  // namespace

X11DropTarget::X11DropTarget(Display* display, Window window, ShellCore& core)
    : display_(display),
      window_(window),
      core_(core),
      atoms_(display),
      property_(XInternAtom(display, "SORTO_DROPPED_FILES", False)) {
  const long version = OUR_VERSION;
  XChangeProperty(display_, window_, atoms_.aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  proxy_for_top_level();
}

X11DropTarget::~X11DropTarget() { stop_proxying(); }

// A host whose top-level says XdndAware takes drops there itself: its toolkit gets the drags.
void X11DropTarget::proxy_for_top_level() {
  const Window top = top_level_of(display_, window_);
  if (top == None || has_property(display_, top, atoms_.aware) || has_property(display_, top, atoms_.proxy))
    return;
  const long version = OUR_VERSION;
  XChangeProperty(display_, top, atoms_.aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  XChangeProperty(display_, top, atoms_.proxy, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&window_), 1);
  // A proxy names itself, so sources know the top-level's XdndProxy is no leftover.
  XChangeProperty(display_, window_, atoms_.proxy, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&window_), 1);
  proxied_ = top;
}

// Takes back what we set on the top-level, unless someone has set it up for another since.
void X11DropTarget::stop_proxying() {
  if (proxied_ == None || window_property(display_, proxied_, atoms_.proxy) != window_) return;
  XDeleteProperty(display_, proxied_, atoms_.proxy);
  XDeleteProperty(display_, proxied_, atoms_.aware);
  XFlush(display_);
}

// Sources send to the proxy naming the window they found under the pointer (as the protocol has
// it) or naming the proxy (as GTK does).
bool X11DropTarget::addressed_to_us(Window window) const {
  return window == window_ || (proxied_ != None && window == proxied_);
}

bool X11DropTarget::handle(const XEvent& event) {
  if (event.type == SelectionNotify && event.xselection.requestor == window_ &&
      event.xselection.selection == atoms_.selection) {
    list_arrived(event.xselection);
    return true;
  }
  if (event.type != ClientMessage || !addressed_to_us(event.xclient.window) || event.xclient.format != 32)
    return false;
  const XClientMessageEvent& message = event.xclient;
  const Atom type = message.message_type;
  if (type == atoms_.enter) {
    enter(message);
  } else if (type == atoms_.position) {
    position(message);
  } else if (type == atoms_.leave) {
    leave();
  } else if (type == atoms_.drop) {
    drop(message);
  } else {
    return false;
  }
  return true;
}

void X11DropTarget::enter(const XClientMessageEvent& message) {
  leave();  // a drag we never heard leave is over
  const long version = static_cast<long>(static_cast<unsigned long>(message.data.l[1]) >> 24);
  if (version < OLDEST_VERSION) return;
  Drag drag;
  drag.source = static_cast<Window>(message.data.l[0]);
  drag.target = message.window;
  drag.version = static_cast<int>(std::min(version, OUR_VERSION));
  drag.offers_uri_list = offers(drag.source, message);
  drag_ = drag;
}

// Whether the source offers a uri list: in the enter message, or in its XdndTypeList when it has
// more than three types.
bool X11DropTarget::offers(Window source, const XClientMessageEvent& enter) const {
  for (int i = 2; i < 5; ++i)
    if (static_cast<Atom>(enter.data.l[i]) == atoms_.uri_list) return true;
  if ((static_cast<unsigned long>(enter.data.l[1]) & MORE_TYPES) == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display_, source, atoms_.type_list, 0, LIST_LIMIT, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    found = format == 32 && std::find(atoms, atoms + count, atoms_.uri_list) != atoms + count;
  }
  if (data != nullptr) XFree(data);
  return found;
}

void X11DropTarget::position(const XClientMessageEvent& message) {
  if (!drag_ || static_cast<Window>(message.data.l[0]) != drag_->source) return;
  const auto root_xy = static_cast<unsigned long>(message.data.l[2]);
  Window child = 0;
  XTranslateCoordinates(display_, DefaultRootWindow(display_), window_,
                        static_cast<int>((root_xy >> 16) & 0xFFFF), static_cast<int>(root_xy & 0xFFFF),
                        &drag_->x, &drag_->y, &child);
  if (drag_->offers_uri_list && !drag_->asked) {
    // The list is read at the first position, with its time, and answered when it comes.
    XConvertSelection(display_, atoms_.selection, atoms_.uri_list, property_, window_,
                      static_cast<Time>(message.data.l[3]));
    drag_->asked = true;
  }
  if (drag_->asked && !drag_->list_arrived) {
    drag_->answer_pending = true;
    return;
  }
  answer_position();
}

void X11DropTarget::list_arrived(const XSelectionEvent& selection) {
  if (!drag_ || !drag_->asked || drag_->list_arrived) return;
  drag_->list_arrived = true;
  if (selection.property == property_) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, property_, 0, LIST_LIMIT, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 8) {
      drag_->file = first_midi_file(std::string_view(reinterpret_cast<const char*>(data), count));
    }
    if (data != nullptr) XFree(data);
  }
  if (std::exchange(drag_->answer_pending, false)) answer_position();
}

// Accepts where the editor would take the file, refuses elsewhere and anything but a MIDI file;
// asks for every move (an empty rectangle), since the zones are small.
void X11DropTarget::answer_position() {
  drag_->accepted = false;
  if (drag_->file) {
    drag_->over_editor = true;
    drag_->accepted = core_.drag_over(static_cast<float>(drag_->x), static_cast<float>(drag_->y));
  }
  constexpr long WANT_POSITIONS = 2;
  send(atoms_.status, (drag_->accepted ? 1 : 0) | WANT_POSITIONS, 0, 0,
       drag_->accepted ? static_cast<long>(atoms_.action_copy) : 0);
}

void X11DropTarget::leave() {
  if (drag_ && drag_->over_editor) core_.drag_left();
  drag_.reset();
}

void X11DropTarget::drop(const XClientMessageEvent& message) {
  if (!drag_ || static_cast<Window>(message.data.l[0]) != drag_->source) return;
  const bool taken = drag_->accepted && drag_->file;
  if (taken) {
    core_.drop(static_cast<float>(drag_->x), static_cast<float>(drag_->y), *drag_->file);
  } else if (drag_->over_editor) {
    core_.drag_left();
  }
  // The file is read later, by the editor's import: the source's part is over.
  send(atoms_.finished, taken ? 1 : 0, taken ? static_cast<long>(atoms_.action_copy) : 0, 0, 0);
  drag_.reset();
}

void X11DropTarget::send(Atom type, long l1, long l2, long l3, long l4) {
  send_xdnd_message(display_, drag_->source, drag_->source, type, drag_->target, l1, l2, l3, l4);
  XFlush(display_);
}

}  // namespace sorto::window
