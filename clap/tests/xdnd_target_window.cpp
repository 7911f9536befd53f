/*
 * Plays the receiving side of an XDND drag on its own Xlib connection. The constructor marks the
 * window, or a hidden proxy, XdndAware at version 5 and waits until it is mapped. pump answers
 * each XdndPosition with XdndStatus. At XdndDrop it converts the selection, decodes the first file
 * URI, compares that file's bytes with expected_ and answers XdndFinished. Setting outcome_ at a
 * drop or XdndLeave stops further reading.
 */
#include "xdnd_target_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace sorto::testing {
namespace {

constexpr int SIZE = 300;

std::string read_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // An unreadable file yields a marker text in place of its contents.
  if (!file) return "<unreadable " + path + ">";
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The path of the first file:// URI of a text/uri-list, or empty.
std::string path_of_uri_list(const std::string& list) {
  // Only the first line counts, since lines end in CR LF; a list without one is taken whole.
  const std::string line = list.substr(0, list.find("\r\n"));
  const std::string prefix = "file://";
  if (line.compare(0, prefix.size(), prefix) != 0) return {};
  std::string rest = line.substr(prefix.size());
  if (rest.empty() || rest[0] != '/') rest = rest.substr(rest.find('/'));  // a host name before the path
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      path += static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

std::vector<unsigned char> property_bytes(Display* display, Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned char> bytes;
  // Reads up to 1 << 20 32-bit units and asks the server to delete the property once all of it is
  // read.
  if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                         &remaining, &data) == Success &&
      data != nullptr) {
    // Xlib returns format-32 data as longs, so each item takes sizeof(long) bytes. Formats 8 and
    // 16 take one and two bytes.
    const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    bytes.assign(data, data + count * unit);
  }
  if (data != nullptr) XFree(data);
  return bytes;
}

Atom intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

}  // namespace

XdndTargetWindow::XdndTargetWindow(const std::string& expected_file, int left, int top, Mode mode)
    : expected_(read_bytes(expected_file)), mode_(mode), display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) return;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // exactly where asked, with or without a window manager
  attributes.background_pixel = 0x336699;
  // StructureNotifyMask lets the MapNotify arrive that the loop below waits for.
  attributes.event_mask = StructureNotifyMask | PropertyChangeMask;
  window_ =
      XCreateWindow(display_, DefaultRootWindow(display_), left, top, SIZE, SIZE, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  const long version = 5;
  Window aware = window_;
  // Proxied, a 1x1 hidden window carries XdndAware, and both windows name it in XdndProxy, the
  // proxy naming itself. The visible window then has no XdndAware of its own.
  if (mode == Mode::Proxy) {
    aware = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);  // never mapped
    const long proxy = static_cast<long>(aware);
    const Atom proxy_atom = intern(display_, "XdndProxy");
    for (const Window window : {window_, aware}) {
      XChangeProperty(display_, window, proxy_atom, XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&proxy), 1);
    }
  }
  XChangeProperty(display_, aware, intern(display_, "XdndAware"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  XMapRaised(display_, window_);
  XSync(display_, False);
  // XWindowEvent blocks until a matching event, so the constructor returns only once the window is
  // mapped.
  for (XEvent event; XWindowEvent(display_, window_, StructureNotifyMask, &event), event.type != MapNotify;) {
  }
}

XdndTargetWindow::~XdndTargetWindow() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

int XdndTargetWindow::fd() const { return ConnectionNumber(display_); }

void send_xdnd_message(Display* display, unsigned long to, unsigned long from, unsigned long type, long l1,
                       long l2, long l3, long l4, unsigned long proxy) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = to;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(from);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  // With no propagation and an empty event mask, the server delivers to the client that created
  // the destination. With a proxy, the event goes there while its window field still names `to`.
  XSendEvent(display, proxy != 0 ? proxy : to, False, NoEventMask, &event);
  XFlush(display);
}

void XdndTargetWindow::send(unsigned long type, long l1, long l2, long l3, long l4) {
  send_xdnd_message(display_, source_, window_, type, l1, l2, l3, l4);
}

void XdndTargetWindow::enter(const void* event) {
  const auto& message = *static_cast<const XClientMessageEvent*>(event);
  source_ = static_cast<Window>(message.data.l[0]);
  std::vector<Atom> types;
  // Bit 0 of field 1 says the source lists more than three types in its XdndTypeList property, as
  // longs. Otherwise up to three types sit in fields 2 to 4.
  if ((message.data.l[1] & 1) != 0) {
    const std::vector<unsigned char> list =
        property_bytes(display_, source_, intern(display_, "XdndTypeList"));
    types.resize(list.size() / sizeof(long));
    for (std::size_t i = 0; i < types.size(); ++i) {
      long value = 0;
      std::memcpy(&value, list.data() + i * sizeof(long), sizeof(long));
      types[i] = static_cast<Atom>(value);
    }
  } else {
    for (int i = 2; i <= 4; ++i) types.push_back(static_cast<Atom>(message.data.l[i]));
  }
  offered_uri_list_ = false;
  for (const Atom type : types)
    offered_uri_list_ = offered_uri_list_ || type == intern(display_, "text/uri-list");
}

// The dragged text/uri-list from the selection's owner, waited for without handling anything else.
std::optional<std::string> XdndTargetWindow::convert(unsigned long time) {
  // Asks the XdndSelection owner for text/uri-list into this window's property at the drag's
  // timestamp. It then polls every 10 ms for SelectionNotify only, leaving other events queued for
  // pump. A refusal (property None) or no answer within SELECTION_WAIT gives nothing.
  const Atom property = intern(display_, "SORTO_TEST_DROP");
  XConvertSelection(display_, intern(display_, "XdndSelection"), intern(display_, "text/uri-list"), property,
                    window_, time);
  XFlush(display_);
  const auto give_up = std::chrono::steady_clock::now() + SELECTION_WAIT;
  for (XEvent event; std::chrono::steady_clock::now() < give_up;) {
    if (XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event) == True) {
      if (event.xselection.property == 0) return std::nullopt;
      const std::vector<unsigned char> bytes = property_bytes(display_, window_, property);
      return std::string(bytes.begin(), bytes.end());
    }
    pollfd watched{fd(), POLLIN, 0};
    poll(&watched, 1, 10);
  }
  return std::nullopt;
}

void XdndTargetWindow::pump() {
  while (!outcome_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type != ClientMessage) continue;
    const XClientMessageEvent& message = event.xclient;
    const Atom copy = intern(display_, "XdndActionCopy");
    if (message.message_type == intern(display_, "XdndEnter")) {
      enter(&message);
    } else if (message.message_type == intern(display_, "XdndPosition")) {
      // Position's timestamp is in field 3. The status sets bit 0 to accept and names
      // XdndActionCopy in field 4, both zero when refusing. ReadWhileDragging also converts at
      // every position and accepts only what it read.
      bool accept = offered_uri_list_ && mode_ != Mode::Refuse;
      if (accept && mode_ == Mode::ReadWhileDragging)
        accept = convert(static_cast<Time>(message.data.l[3])).has_value();
      send(intern(display_, "XdndStatus"), accept ? 1 : 0, 0, 0, accept ? static_cast<long>(copy) : 0);
    } else if (message.message_type == intern(display_, "XdndLeave")) {
      outcome_ = Outcome::Left;
    } else if (message.message_type == intern(display_, "XdndDrop")) {
      // The drop's timestamp is in field 2. A failed conversion becomes an empty path and so
      // Mismatched. XdndFinished reports success in bit 0 and the copy action only on a match.
      const std::string path = path_of_uri_list(convert(static_cast<Time>(message.data.l[2])).value_or(""));
      const bool same = !path.empty() && read_bytes(path) == expected_;
      send(intern(display_, "XdndFinished"), same ? 1 : 0, same ? static_cast<long>(copy) : 0, 0, 0);
      outcome_ = same ? Outcome::Matched : Outcome::Mismatched;
    }
  }
}

}  // namespace sorto::testing
