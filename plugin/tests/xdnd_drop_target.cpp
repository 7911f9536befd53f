// A drop target of our own for the drag tests, in plain Xlib: a top-level XdndAware window that
// accepts text/uri-list (or, with --refuse, nothing), converts the selection at the drop, reads
// the file the URI names and compares its bytes with an expected file. With --proxy the window
// itself is not XdndAware but names a hidden XdndProxy window that is, as some toolkits do.
//   xdnd_drop_target EXPECTED LEFT TOP [--refuse | --proxy]
// Prints "ready" once its window is on the screen. Exit status: 0 the dropped file matched, 1 it
// did not (or could not be read), 2 nothing happened in time, 3 the drag left without a drop.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The side of the square target window, in pixels.
constexpr int SIZE = 300;
// The time limit for a drag that runs from "ready" to a drop; when it is reached, main exits with
// 2.
constexpr auto GIVE_UP = std::chrono::seconds(30);

// An unreadable file yields a marker naming the path instead of bytes, and main compares that
// marker like any other content.
std::string read_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "<unreadable " + path + ">";
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The value of one hexadecimal digit in either case, or -1 for any other character.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The path of the first file:// URI of a text/uri-list, or empty.
std::string path_of_uri_list(const std::string& list) {
  const std::string line = list.substr(0, list.find("\r\n"));
  const std::string prefix = "file://";
  if (line.compare(0, prefix.size(), prefix) != 0) return {};
  std::string rest = line.substr(prefix.size());
  if (rest.empty() || rest[0] != '/') rest = rest.substr(rest.find('/'));  // a host name before the path
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() + 0 && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      path += static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

// Reads a whole property and deletes it (the True argument). The length limit is counted in 32-bit
// units. Xlib returns format-32 data as an array of long, so each item takes sizeof(long) bytes
// rather than 4. The result is empty when the read fails or there is no data.
std::vector<unsigned char> property_bytes(Display* display, Window window, Atom property, Atom* type) {
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned char> bytes;
  if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, type, &format, &count,
                         &remaining, &data) == Success &&
      data != nullptr) {
    const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    bytes.assign(data, data + count * unit);
  }
  if (data != nullptr) XFree(data);
  return bytes;
}

// The state of one drag: the source window comes from XdndEnter and is the window every reply is
// sent to.
struct Target {
  Display* display = nullptr;
  Window window = 0;
  Atom uri_list = 0, status = 0, finished = 0, selection = 0, type_list = 0, copy = 0, drop_property = 0;
  bool refuse = false;
  bool offered_uri_list = false;
  Window source = 0;

  // An XDND client message to the source. `data.l[0]` always carries this target's window, and
  // `l1`–`l4` fill the rest.
  void send(Atom type, long l1, long l2, long l3, long l4) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = source;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(window);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    // With no event mask, the event goes to the client that created the source window. The flush
    // sends it at once instead of waiting for the next request.
    XSendEvent(display, source, False, NoEventMask, &event);
    XFlush(display);
  }

  // Bit 0 of `l[1]` says the source offers more than three types, listed in its XdndTypeList
  // property; otherwise they are in `l[2]`–`l[4]`. The protocol version is in the top byte of
  // `l[1]`.
  void enter(const XClientMessageEvent& message) {
    source = static_cast<Window>(message.data.l[0]);
    std::vector<Atom> types;
    if ((message.data.l[1] & 1) != 0) {
      Atom type = 0;
      const std::vector<unsigned char> list = property_bytes(display, source, type_list, &type);
      types.resize(list.size() / sizeof(long));
      for (std::size_t i = 0; i < types.size(); ++i) {
        long value = 0;
        // The bytes are copied into a long because the vector's data need not be aligned for
        // reading a long directly.
        std::memcpy(&value, list.data() + i * sizeof(long), sizeof(long));
        types[i] = static_cast<Atom>(value);
      }
    } else {
      // Unused slots hold 0 (None), which never equals the uri-list atom.
      for (int i = 2; i <= 4; ++i) types.push_back(static_cast<Atom>(message.data.l[i]));
    }
    // Reset on every enter, so a later drag that does not offer text/uri-list is refused.
    offered_uri_list = false;
    for (const Atom type : types) offered_uri_list = offered_uri_list || type == uri_list;
    std::fprintf(stderr, "drop target: enter, version %ld, %zu types\n", message.data.l[1] >> 24,
                 types.size());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: xdnd_drop_target EXPECTED LEFT TOP [--refuse | --proxy]\n");
    return 64;
  }
  const std::string expected = read_bytes(argv[1]);
  Target target;
  // Only `--refuse` and `--proxy` are recognised in the fourth argument; any other value gives a
  // plain target.
  target.refuse = argc > 4 && std::strcmp(argv[4], "--refuse") == 0;
  const bool proxied = argc > 4 && std::strcmp(argv[4], "--proxy") == 0;
  target.display = XOpenDisplay(nullptr);
  if (target.display == nullptr) return 64;
  Display* display = target.display;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // exactly where asked, with or without a window manager
  attributes.background_pixel = 0x336699;
  // StructureNotifyMask is needed for the MapNotify wait below.
  attributes.event_mask = StructureNotifyMask | PropertyChangeMask;
  target.window = XCreateWindow(display, DefaultRootWindow(display), std::atoi(argv[2]), std::atoi(argv[3]),
                                SIZE, SIZE, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  const auto intern = [display](const char* name) { return XInternAtom(display, name, False); };
  target.uri_list = intern("text/uri-list");
  target.status = intern("XdndStatus");
  target.finished = intern("XdndFinished");
  target.selection = intern("XdndSelection");
  target.type_list = intern("XdndTypeList");
  target.copy = intern("XdndActionCopy");
  target.drop_property = intern("SORTO_TEST_DROP");
  const long version = 5;
  // The window that carries XdndAware: the target itself, or the hidden proxy when `--proxy` is
  // given.
  Window aware = target.window;
  if (proxied) {
    aware = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);  // never mapped
    const long proxy = static_cast<long>(aware);
    const Atom proxy_atom = intern("XdndProxy");
    // Both windows name the proxy: the visible one redirects to it, and the proxy names itself so
    // that a source can confirm the redirect.
    XChangeProperty(display, target.window, proxy_atom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&proxy), 1);
    XChangeProperty(display, aware, proxy_atom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&proxy), 1);
  }
  // This advertises XDND protocol version 5.
  XChangeProperty(display, aware, intern("XdndAware"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  XMapRaised(display, target.window);
  XSync(display, False);
  // The wait lasts until the window is really mapped, so "ready" is never printed before a drag
  // could find it.
  for (XEvent event;
       XWindowEvent(display, target.window, StructureNotifyMask, &event), event.type != MapNotify;) {
  }
  std::printf("ready\n");
  std::fflush(stdout);

  const Atom enter = intern("XdndEnter");
  const Atom position = intern("XdndPosition");
  const Atom leave = intern("XdndLeave");
  const Atom drop = intern("XdndDrop");
  const auto give_up = std::chrono::steady_clock::now() + GIVE_UP;
  while (std::chrono::steady_clock::now() < give_up) {
    // Xlib may already hold events read from the socket, which select would not see, so the queue
    // is checked first. The 100 ms select timeout lets the deadline be checked even when no events
    // arrive.
    if (XPending(display) == 0) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(ConnectionNumber(display), &readable);
      timeval wait{0, 100000};
      select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &wait);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    // This arrives after the XConvertSelection made at the drop. A property of 0 means the source
    // refused the conversion, which leaves the path empty and the result a mismatch.
    if (event.type == SelectionNotify) {
      Atom type = 0;
      const std::vector<unsigned char> bytes =
          event.xselection.property == 0
              ? std::vector<unsigned char>()
              : property_bytes(display, target.window, event.xselection.property, &type);
      const std::string list(bytes.begin(), bytes.end());
      const std::string path = path_of_uri_list(list);
      const bool same = !path.empty() && read_bytes(path) == expected;
      // In XdndFinished, bit 0 of `l[1]` reports success and `l[2]` the action performed. Both are
      // zero when the bytes differ.
      target.send(target.finished, same ? 1 : 0, same ? static_cast<long>(target.copy) : 0, 0, 0);
      std::fprintf(stderr, "drop target: got \"%s\", %s\n", list.c_str(),
                   same ? "the expected bytes" : "NOT the expected bytes");
      XCloseDisplay(display);
      return same ? 0 : 1;
    }
    if (event.type != ClientMessage) continue;
    const XClientMessageEvent& message = event.xclient;
    if (message.message_type == enter) {
      target.enter(message);
    } else if (message.message_type == position) {
      const bool accept = target.offered_uri_list && !target.refuse;
      // XdndStatus puts the accept bit in `l[1]` and the action in `l[4]`. The empty rectangle in
      // `l[2]` and `l[3]` asks for a position message on every move.
      target.send(target.status, accept ? 1 : 0, 0, 0, accept ? static_cast<long>(target.copy) : 0);
    } else if (message.message_type == leave) {
      std::fprintf(stderr, "drop target: the drag left without a drop\n");
      XCloseDisplay(display);
      return 3;
    } else if (message.message_type == drop) {
      // The source's selection is requested as text/uri-list into SORTO_TEST_DROP on this window,
      // using the drop's timestamp from `l[2]`. The answer comes back as SelectionNotify.
      XConvertSelection(display, target.selection, target.uri_list, target.drop_property, target.window,
                        static_cast<Time>(message.data.l[2]));
      XFlush(display);
    }
  }
  std::fprintf(stderr, "drop target: nothing happened in time\n");
  XCloseDisplay(display);
  return 2;
}
