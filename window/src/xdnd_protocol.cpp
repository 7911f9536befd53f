/*
 * Interns the XDND and file-list atoms once per display, builds and sends XDND client messages,
 * and reads single-window properties such as a proxy or a version. Both drag directions use them.
 * send_xdnd_message always puts the sending window in the first data field and lets the caller
 * fill the other four. window_property gives back a value only when the property holds exactly one
 * 32-bit item.
 */
#include "xdnd_protocol.hpp"

namespace sorto::window {

XdndAtoms::XdndAtoms(Display* display) {
  // False makes the server create any atom not yet known, so every field holds a usable atom; each
  // call is a round trip to the server.
  const auto intern = [display](const char* name) { return XInternAtom(display, name, False); };
  aware = intern("XdndAware");
  proxy = intern("XdndProxy");
  enter = intern("XdndEnter");
  position = intern("XdndPosition");
  status = intern("XdndStatus");
  leave = intern("XdndLeave");
  drop = intern("XdndDrop");
  finished = intern("XdndFinished");
  selection = intern("XdndSelection");
  type_list = intern("XdndTypeList");
  action_copy = intern("XdndActionCopy");
  uri_list = intern("text/uri-list");
  plain = intern("text/plain");
  plain_utf8 = intern("text/plain;charset=utf-8");
  utf8_string = intern("UTF8_STRING");
  targets = intern("TARGETS");
}

void send_xdnd_message(Display* display, Window receiver, Window window, Atom type, Window from, long l1,
                       long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = window;
  event.xclient.message_type = type;
  // Format 32 makes data.l the five longs of the message.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(from);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  // `window` names the addressee inside the event, while `receiver` is where it is delivered, so a
  // proxy can take messages meant for the window behind it.
  XSendEvent(display, receiver, False, NoEventMask, &event);
}

std::optional<Window> window_property(Display* display, Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::optional<Window> value;
  // Asks for at most one 32-bit unit without deleting; a longer, shorter or differently formatted
  // property leaves `value` empty.
  if (XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count,
                         &remaining, &data) == Success &&
      data != nullptr && format == 32 && count == 1) {
    // Format 32 comes as longs, whatever their size.
    value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  }
  // Freed even when the checks fail, since the server may still have returned data.
  if (data != nullptr) XFree(data);
  return value;
}

}  // namespace sorto::window
