#pragma once

#include <X11/Xlib.h>

#include <optional>

namespace sorto::window {

// The atoms of the XDND protocol and of the file lists both our drag source and our drop target
// speak.
struct XdndAtoms {
  explicit XdndAtoms(Display* display);

  Atom aware, proxy, enter, position, status, leave, drop, finished, selection, type_list, action_copy;
  Atom uri_list, plain, plain_utf8, utf8_string, targets;
};

// One XDND message: `from` (our window) in its first field, the other four as given; addressed
// to `window`, delivered to `receiver` (the window or its proxy).
void send_xdnd_message(Display* display, Window receiver, Window window, Atom type, Window from, long l1,
                       long l2, long l3, long l4);

// The first 32-bit value of a window property (a window, a version); none when it has none.
std::optional<Window> window_property(Display* display, Window window, Atom property);

}  // namespace sorto::window
